// One large file on several cores (-j): the byte form's data cut into pieces of whole
// blocks, enciphered or deciphered by a pool of threads that take the next piece from one
// shared queue (a thread on a free core takes more pieces than one on a busy core), through
// the library's buffer operations, and written in order by the calling thread (so with -j 1
// too the cipher works while the piece before is written). Only the modes whose blocks do not
// depend on the block before's result can be cut: ECB both ways, and CBC and CFB when deciphering
// (a block needs only the enciphered block before it, which is in the file). CBC and CFB
// enciphering and OFB either way carry a chaining value that exists only once the block before is
// done. Memory is fixed: four pieces in flight per thread and a spare, their size chosen by the
// thread count (and smaller for a small input). A regular file's pieces are read by the workers at
// once; with a worker for every core, each is held to a core of its own (pool/one_core_each.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "norvane/frontend/cipher_mode.h"

namespace norvane {
class TByteFormWriter;
}

namespace norvane::tool {

class Input;
class Output;
class Progress;

// Where deciphered text goes, in order: a file target, the age writer.
using TextSink = std::function<void(const uint8_t* Data, size_t Count)>;

// True when Mode's blocks can be worked on apart in that direction.
bool CanSplit(TCipherMode Mode, bool Deciphering);

// True when Size bytes make at least two pieces for Jobs threads (one included: its pieces
// are read and enciphered while the one before is written), so that splitting pays.
bool WorthSplitting(int64_t Size, unsigned Jobs);

// Deciphers the Size bytes (whole blocks) of In from Offset in Mode, Iv being the chaining
// value before the first block (unused in ECB), on Jobs threads, and writes the first
// TextLength bytes of the result to Out in order. Returns whether the bytes after them (the
// fill of the last block) came out as zero.
bool DecipherPieces(const std::string& Key, TCipherMode Mode, const uint8_t* Iv, Input& In,
                    int64_t Offset, int64_t Size, int64_t TextLength, const TextSink& Out,
                    unsigned Jobs, Progress& Shown);

// Enciphers all of In in ECB on Jobs threads: Writer, set up for In's size and not yet fed,
// writes the header and the first piece; the other pieces, the last filled with zero bytes
// to a whole block, follow in order. Writer is left unfinished.
void EncipherPieces(TByteFormWriter& Writer, const std::string& Key, Input& In, Output& Out,
                    unsigned Jobs, Progress& Shown);

// The message of a fill that did not decipher to zero, as the library's reader gives it.
std::string FillMessage();

}  // namespace norvane::tool
