// Hexadecimal text and bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace norvane::tool {

// Lower-case hex digits of Bytes.
std::string ToHex(std::string_view Bytes);
// The bytes of Text, two digits (either case) per byte; none for an odd count or a
// character that is not a hex digit.
std::optional<std::string> FromHex(std::string_view Text);

}  // namespace norvane::tool
