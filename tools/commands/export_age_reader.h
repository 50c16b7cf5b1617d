// The legacy side of export-age: a file in the byte form or the printable line, deciphered
// with its key by the library's streaming readers, piece by piece, in fixed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "commands/block_pieces.h"
#include "commands/key_check.h"

namespace norvane::tool {

class Input;
class Progress;
struct SpoolOptions;

// How a piped legacy input is spooled into Folder: a byte form no further than one byte
// beyond what its header announces.
SpoolOptions LegacySpool(const std::string& Folder);

// Deciphers In (of Form) with Key and hands the text to Out in order. Every check of the
// library's reader ends it with status 3 and its message after the input's name; the last
// checks (the size, the fill) come at the end, so the caller must not use what it got
// before this returns. Returns what the header said (the text's length, the fill).
FormFacts ReadLegacyText(Input& In, const std::string& Key, const TextSink& Out, Progress& Bar,
                         unsigned Jobs);

}  // namespace norvane::tool
