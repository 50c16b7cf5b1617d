// Conversions between integers and decimal text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "norvane/export.h"

namespace norvane {

// The decimal form of Value: an optional "-" and digits, no blanks.
NORVANE_API std::string IntToStr(int64_t Value);

// Reads a 32-bit signed integer: an optional "+" or "-" followed by one or more decimal
// digits and nothing else. Anything else, or a value outside the 32-bit range, raises
// EConvertError with the message "'<text>' is not a valid integer value".
NORVANE_API int32_t StrToInt(std::string_view Text);

}  // namespace norvane
