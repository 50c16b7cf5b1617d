/*
 * Tests a list of strings and its comma-separated text form. Splitting is checked against a table
 * of inputs, joining by parsing the result back into an equal list, and bad indices by the
 * exception they raise.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "norvane/host/exception.h"
#include "norvane/host/string_list.h"

namespace norvane {
namespace {

std::vector<std::string> Items(const TStringList& l) {
  std::vector<std::string> v;
  for (int32_t i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}

TEST(StringList, CommaTextSplitting) {
  using V = std::vector<std::string>;
  struct Case {
    std::string Text;
    V Expected;
  };
  // In these rows the control characters 1 to 31 that occur separate items as a blank does, but a
  // zero byte stays in its item. Blanks around a comma vanish, while a comma at either end or next
  // to another yields an empty item. A doubled quote inside quotes stands for one.
  const Case Cases[] = {
      {"", {}},
      {"   \t\r\n", {}},
      {"EHeader: 0,1,1,20", {"EHeader:", "0", "1", "1", "20"}},
      {"a b\tc", {"a", "b", "c"}},
      {"a   b", {"a", "b"}},
      {"a , b", {"a", "b"}},
      {"  a,b  ", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a, ,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {std::string("a\x01z\x1F") + "y", {"a", "z", "y"}},
      {std::string("a\0b,c", 5), {std::string("a\0b", 3), "c"}},
      {"\x7F\xFF,x", {"\x7F\xFF", "x"}},
      {"\"a, b\",c", {"a, b", "c"}},
      {"\"say \"\"hi\"\"\" x", {"say \"hi\"", "x"}},
      {"\"open, quote", {"open, quote"}},
      {"\"a\"b", {"a", "b"}},
      {"\"\",x", {"", "x"}},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Text);
    TStringList l;
    // This item must be gone afterwards: setting the text replaces the list and does not append to
    // it.
    l.Add("old");
    l.SetCommaText(c.Text);
    EXPECT_EQ(Items(l), c.Expected);
  }
}

TEST(StringList, CommaTextRoundTrips) {
  // A list of one empty string needs text of its own, because empty text parses to no items at
  // all.
  const std::vector<std::vector<std::string>> Lists = {
      {"plain", "two words", "", "comma,inside", "quote\"d", "tab\there", std::string("z\0", 2)},
      {""},
      {"", ""},
      {"a"}};
  for (const auto& List : Lists) {
    TStringList l;
    for (const auto& s : List) l.Add(s);
    TStringList m;
    m.SetCommaText(l.CommaText());
    EXPECT_EQ(Items(m), List) << l.CommaText();
  }
  TStringList l;
  l.SetCommaText("a b,c");
  // The blank only separated items on input; the output joins them with commas.
  EXPECT_EQ(l.CommaText(), "a,b,c");
}

TEST(StringList, IndexOutOfBounds) {
  TStringList l;
  EXPECT_EQ(l.Add("x"), 0);
  EXPECT_EQ(l.Add("y"), 1);
  // With two items the valid indices are 0 and 1, so -1 and 2 are the nearest bad ones.
  for (const int32_t i : {-1, 2, 1000}) {
    try {
      (void)l[i];
      ADD_FAILURE() << i;
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(i) + ")");
    }
  }
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_THROW((void)l[0], Exception);
}

}  // namespace
}  // namespace norvane
