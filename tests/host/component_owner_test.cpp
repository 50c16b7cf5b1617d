// TComponent refuses an ownership that would make a component destroy itself: owning itself
// or one of its owners. Nothing changes, and everything is destroyed once (the sanitizer
// build reports a second destruction).
#include "norvane/host/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "norvane/host/exception.h"

namespace norvane {
namespace {

// Records its destruction in a shared log.
class TLogged : public TComponent {
 public:
  TLogged(TComponent* AOwner, std::string Id, std::vector<std::string>& Log)
      : TComponent(AOwner), FId(std::move(Id)), FLog(Log) {}
  ~TLogged() override { FLog.push_back(FId); }

 private:
  std::string FId;
  std::vector<std::string>& FLog;
};

std::string MessageOf(TComponent& Owner, TComponent* Owned) {
  try {
    Owner.InsertComponent(Owned);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

TEST(ComponentOwnership, AComponentCannotOwnItself) {
  std::vector<std::string> Log;
  for (bool WithOwner : {false, true}) {
    Log.clear();
    auto* Top = WithOwner ? new TLogged(nullptr, "top", Log) : nullptr;
    auto* C = new TLogged(Top, "c", Log);
    EXPECT_EQ(MessageOf(*C, C), "A component cannot own itself");
    EXPECT_EQ(C->Owner(), Top);
    EXPECT_EQ(C->ComponentCount(), 0);
    if (Top != nullptr) {
      EXPECT_EQ(Top->ComponentCount(), 1);
    }
    delete (Top != nullptr ? static_cast<TComponent*>(Top) : C);
    EXPECT_EQ(Log,
              WithOwner ? (std::vector<std::string>{"top", "c"}) : std::vector<std::string>{"c"});
  }
}

TEST(ComponentOwnership, AComponentCannotOwnAnyOfItsOwners) {
  // Top owns Middle, Middle owns Bottom; Bottom is asked to own each owner up the chain,
  // and Middle to own Top.
  struct Case {
    const char* Owner;
    const char* Owned;
  };
  const Case Cases[] = {{"bottom", "middle"}, {"bottom", "top"}, {"middle", "top"}};
  for (const Case& c : Cases) {
    std::vector<std::string> Log;
    auto* Top = new TLogged(nullptr, "top", Log);
    auto* Middle = new TLogged(Top, "middle", Log);
    auto* Bottom = new TLogged(Middle, "bottom", Log);
    auto Named = [&](const std::string& Name) -> TComponent* {
      return Name == "top"      ? static_cast<TComponent*>(Top)
             : Name == "middle" ? static_cast<TComponent*>(Middle)
                                : Bottom;
    };
    EXPECT_EQ(MessageOf(*Named(c.Owner), Named(c.Owned)),
              "A component cannot own one of its owners")
        << c.Owner << " " << c.Owned;
    // Nothing changed.
    EXPECT_EQ(Top->Owner(), nullptr);
    EXPECT_EQ(Middle->Owner(), Top);
    EXPECT_EQ(Bottom->Owner(), Middle);
    ASSERT_EQ(Top->ComponentCount(), 1);
    EXPECT_EQ(Top->Components(0), Middle);
    ASSERT_EQ(Middle->ComponentCount(), 1);
    EXPECT_EQ(Middle->Components(0), Bottom);
    EXPECT_EQ(Bottom->ComponentCount(), 0);
    delete Top;
    EXPECT_EQ(Log, (std::vector<std::string>{"top", "middle", "bottom"}));
  }
}

TEST(ComponentOwnership, OwningADescendantOrAnUnrelatedComponentStillMovesIt) {
  std::vector<std::string> Log;
  {
    TLogged Top(nullptr, "top", Log);
    auto* Middle = new TLogged(&Top, "middle", Log);
    auto* Bottom = new TLogged(Middle, "bottom", Log);
    Top.InsertComponent(Bottom);  // a grandchild moves up: no cycle
    EXPECT_EQ(Bottom->Owner(), &Top);
    EXPECT_EQ(Middle->ComponentCount(), 0);
    EXPECT_EQ(Top.ComponentCount(), 2);
    Top.InsertComponent(Bottom);  // already its own: nothing changes
    EXPECT_EQ(Top.ComponentCount(), 2);
    TLogged Other(nullptr, "other", Log);
    auto* Stray = new TLogged(&Other, "stray", Log);
    Bottom->InsertComponent(Stray);
    EXPECT_EQ(Stray->Owner(), Bottom);
    EXPECT_EQ(Other.ComponentCount(), 0);
    Log.clear();
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"other", "top", "bottom", "stray", "middle"}));
}

}  // namespace
}  // namespace norvane
