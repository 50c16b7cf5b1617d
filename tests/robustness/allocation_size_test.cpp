// Small bad inputs must not make the library ask for much memory: a size or count read from
// the input is checked against what the input holds before anything is allocated for it.
// The tests' operator new records the largest single request.
#include <gtest/gtest.h>

#include <string>

#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/component.h"
#include "norvane/host/exception.h"
#include "norvane/host/memory_stream.h"
#include "tests/support/allocation_hook.h"

namespace norvane {
namespace {

constexpr std::size_t kSmall = 64 * 1024;

template <class F>
std::string MessageAndLargest(F&& Call, std::size_t& Largest) {
  std::string Message = "(no exception)";
  test::ResetLargestAllocation();
  try {
    Call();
  } catch (const Exception& e) {
    Message = e.Message();
  }
  Largest = test::LargestAllocation();
  return Message;
}

// A record that claims 65535 properties and holds none.
TEST(AllocationSize, ComponentRecordCountIsCheckedAgainstTheStream) {
  for (const std::string& Count : {std::string("\xff\xff", 2), std::string("\x00\x80", 2)}) {
    TMemoryStream s;
    const std::string Record = std::string("NVCP\x01", 5) + Count + std::string(10, 'x');
    s.WriteBuffer(Record.data(), static_cast<int32_t>(Record.size()));
    s.SetPosition(0);
    TComponent c;
    std::size_t Largest = 0;
    EXPECT_EQ(MessageAndLargest([&] { ReadComponent(s, c); }, Largest),
              "Invalid component stream format");
    EXPECT_LT(Largest, kSmall);
    EXPECT_EQ(s.Position(), 0);
  }
}

// A size item far beyond the data, and a text length far beyond the record.
TEST(AllocationSize, SizesFromTheInputAreCheckedFirst) {
  TZavidizCipher z;
  std::size_t Largest = 0;
  EXPECT_EQ(
      MessageAndLargest(
          [&] { z.DecipherString("EHeader: 0,1,1,2147483647.<;;;", "key key", false); }, Largest),
      "Decoding string error: header error.");
  EXPECT_LT(Largest, kSmall);

  TMemoryStream s;
  const std::string Record = std::string("NVCP\x01\x01\x00\x04Name\x01\xff\xff\xff\x7f", 15) + "x";
  s.WriteBuffer(Record.data(), static_cast<int32_t>(Record.size()));
  s.SetPosition(0);
  TComponent c;
  EXPECT_EQ(MessageAndLargest([&] { ReadComponent(s, c); }, Largest),
            "Invalid component stream format");
  EXPECT_LT(Largest, kSmall);
}

}  // namespace
}  // namespace norvane
