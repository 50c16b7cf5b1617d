// TComponent: the base of the package's components. A component may have an owner, which
// destroys it; it has a Name, an integer Tag and a table of published properties that
// WriteComponent and ReadComponent stream by name (format in docs/components.md).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "norvane/export.h"
#include "norvane/host/object.h"
#include "norvane/host/stream.h"

namespace norvane {

class TComponent;

// The type of a published property's value.
enum TPropertyKind : uint8_t { pkInteger = 0, pkText = 1 };

// One published property: its name, its type and its read and write access. An integer
// property uses GetInteger/SetInteger, a text property GetText/SetText; the other pair is
// null.
struct TPropertyInfo {
  const char* Name;
  TPropertyKind Kind;
  int32_t (*GetInteger)(const TComponent&);
  void (*SetInteger)(TComponent&, int32_t);
  std::string (*GetText)(const TComponent&);
  void (*SetText)(TComponent&, const std::string&);
};

// Published properties, in streaming order; the entries are static data of their classes.
using TPropertyList = std::vector<const TPropertyInfo*>;

class NORVANE_API TComponent : public TObject {
 public:
  // With an owner, the owner destroys this component (by delete) when it is destroyed
  // itself, so an owned component must be created with new. Destroying an owned component
  // earlier takes it off its owner's list.
  // Inline (like the destructor), so that creating and destroying a component without an
  // owner or owned components costs a few stores and tests in the caller.
  explicit TComponent(TComponent* AOwner = nullptr) {
    if (AOwner != nullptr) AOwner->InsertComponent(this);
  }
  // Destroys the owned components, the most recently added first, then leaves the owner.
  ~TComponent() override {
    if (!FComponents.empty()) DestroyComponents();
    if (FOwner != nullptr) FOwner->RemoveComponent(this);
  }
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
  // The owned component at Index (0 to ComponentCount() - 1), in the order they were added.
  TComponent* Components(int32_t Index) const;
  // Adds AComponent to the components this one owns, taking it from its previous owner.
  // Raises Exception, changing nothing, for this component itself ("A component cannot own
  // itself") and for any of its owners, direct or further up ("A component cannot own one
  // of its owners").
  void InsertComponent(TComponent* AComponent);
  // Takes AComponent off this component's list; the caller then destroys it.
  void RemoveComponent(TComponent* AComponent);

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  int32_t Tag() const { return FTag; }
  void SetTag(int32_t Value) { FTag = Value; }

  // The published properties in streaming order: Name and Tag first, then those of each
  // derived class, base classes before derived ones.
  TPropertyList PublishedProperties() const;
  // The published property called Name (names compare exactly), or null.
  const TPropertyInfo* FindProperty(std::string_view Name) const;

 protected:
  // Appends this class's published properties (static entries) to List. An override calls
  // its base's version first.
  virtual void GetProperties(TPropertyList& List) const;

 private:
  // The destructor's loop over owned components, out of line.
  void DestroyComponents();

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::string FName;
  int32_t FTag = 0;
};

// Writes every published property of Component, with its name and type, at the stream's
// position.
NORVANE_API void WriteComponent(TStream& Stream, const TComponent& Component);

// Reads a stream written by WriteComponent from the stream's position and assigns each
// property it holds to the component's property of that name. The whole record is read and
// checked before any property is assigned: a malformed record, an unknown property or one
// of another type raises EReadError and leaves the component and the stream position as
// they were.
NORVANE_API void ReadComponent(TStream& Stream, TComponent& Component);

}  // namespace norvane
