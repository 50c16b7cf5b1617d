// The legacy side of export-age: a file in the byte form or the printable line, deciphered
// with its key by the library's streaming readers, piece by piece, in fixed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "commands/key_check.h"

namespace norvane::tool {

class Input;
class Progress;
struct SpoolOptions;

// How a piped legacy input is spooled into Folder: a byte form is refused as soon as more
// bytes come than its header announces.
SpoolOptions LegacySpool(const std::string& Folder);

// Which form an input is, from its first bytes: the byte form, a printable line, or
// neither (refused with status 3 before the key is asked for).
enum class LegacyForm { ByteForm, Line };
LegacyForm ClassifyLegacyInput(Input& In);

using TextSink = std::function<void(const uint8_t* Data, size_t Count)>;

// Deciphers In (of Form) with Key and hands the text to Out in order. Every check of the
// library's reader ends it with status 3 and its message after the input's name; the last
// checks (the size, the fill) come at the end, so the caller must not use what it got
// before this returns. Returns what the header said (the text's length, the fill).
FormFacts ReadLegacyText(Input& In, LegacyForm Form, const std::string& Key, const TextSink& Out,
                         Progress& Bar);

}  // namespace norvane::tool
