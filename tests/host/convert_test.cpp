/*
 * Checks the conversions between integers and decimal text: exact output, the full 32-bit input
 * range, and the exception for text that is not wholly a number.
 */
#include "norvane/host/convert.h"

#include <gtest/gtest.h>

#include <limits>

#include "norvane/host/exception.h"

namespace norvane {
namespace {

TEST(IntToStr, WritesDecimal) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(20), "20");
  EXPECT_EQ(IntToStr(-7), "-7");
  // The minimum has no positive counterpart in int64_t, so code that negates first would overflow
  // here.
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

TEST(StrToInt, ReadsTheWholeRange) {
  struct Case {
    const char* Text;
    int32_t Value;
  };
  for (const Case& c :
       {Case{"0", 0}, Case{"28", 28}, Case{"+5", 5}, Case{"-1", -1}, Case{"2147483647", 2147483647},
        Case{"-2147483648", INT32_MIN}, Case{"000012", 12}}) {
    EXPECT_EQ(StrToInt(c.Text), c.Value) << c.Text;
  }
}

TEST(StrToInt, RefusesWhatIsNotAnInteger) {
  // 2147483648 and -2147483649 lie one past either end of int32_t; a blank on either side is
  // refused, not trimmed.
  for (const char* Text : {"", "-", "+", "1a", " 1", "1 ", "2147483648", "-2147483649",
                           "99999999999999999999", "0x10", "1.0"}) {
    try {
      StrToInt(Text);
      ADD_FAILURE() << "accepted '" << Text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + Text + "' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace norvane
