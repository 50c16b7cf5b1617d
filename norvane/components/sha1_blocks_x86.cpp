// SHA-1 compression on the x86 SHA extensions (SHA1RNDS4, SHA1NEXTE, SHA1MSG1/2). The
// functions carry their own target attribute, so the rest of the library is built for the
// baseline CPU and this code runs only after the CPUID check of Sha1CpuHasShaNi.
#include "norvane/components/sha1_blocks.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <cpuid.h>
#include <immintrin.h>

namespace norvane::detail {

bool Sha1CpuHasShaNi() {
  unsigned Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
  if (!__get_cpuid(1, &Eax, &Ebx, &Ecx, &Edx)) return false;
  const bool Ssse3 = (Ecx & (1u << 9)) != 0, Sse41 = (Ecx & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &Eax, &Ebx, &Ecx, &Edx)) return false;
  const bool Sha = (Ebx & (1u << 29)) != 0;
  return Ssse3 && Sse41 && Sha;
}

// Four steps with round function F on the message group W: E for them comes from the
// A word of the state two groups back (SHA1NEXTE), or from E itself in the first group.
#define NORVANE_SHA1_GROUP(F, W)              \
  do {                                        \
    Ein = _mm_sha1nexte_epu32(Eprev, W);      \
    Eprev = Abcd;                             \
    Abcd = _mm_sha1rnds4_epu32(Abcd, Ein, F); \
  } while (0)
// W_i = msg2(msg1(W_{i-4}, W_{i-3}) ^ W_{i-2}, W_{i-1}), written over W_{i-4}.
#define NORVANE_SHA1_NEXT(M0, M1, M2, M3) \
  M0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(M0, M1), M2), M3)

__attribute__((target("sha,ssse3,sse4.1"))) void Sha1CompressBlocksShaNi(uint32_t ChainWords[5],
                                                                         const uint8_t* Data,
                                                                         size_t Blocks) {
  // Big-endian words: reverse the sixteen bytes of each group of four words.
  const __m128i ByteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // A in the top lane, D in the bottom one, as SHA1RNDS4 wants them.
  __m128i Abcd =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ChainWords)), 0x1B);
  __m128i E = _mm_set_epi32(static_cast<int>(ChainWords[4]), 0, 0, 0);
  for (; Blocks > 0; --Blocks, Data += 64) {
    const __m128i AbcdSaved = Abcd, ESaved = E;
    const __m128i* In = reinterpret_cast<const __m128i*>(Data);
    __m128i M0 = _mm_shuffle_epi8(_mm_loadu_si128(In), ByteSwap);
    __m128i M1 = _mm_shuffle_epi8(_mm_loadu_si128(In + 1), ByteSwap);
    __m128i M2 = _mm_shuffle_epi8(_mm_loadu_si128(In + 2), ByteSwap);
    __m128i M3 = _mm_shuffle_epi8(_mm_loadu_si128(In + 3), ByteSwap);

    __m128i Ein = _mm_add_epi32(E, M0);
    __m128i Eprev = Abcd;
    Abcd = _mm_sha1rnds4_epu32(Abcd, Ein, 0);
    NORVANE_SHA1_GROUP(0, M1);
    NORVANE_SHA1_GROUP(0, M2);
    NORVANE_SHA1_GROUP(0, M3);
    NORVANE_SHA1_NEXT(M0, M1, M2, M3);
    NORVANE_SHA1_GROUP(0, M0);  // steps 16-19
    NORVANE_SHA1_NEXT(M1, M2, M3, M0);
    NORVANE_SHA1_GROUP(1, M1);
    NORVANE_SHA1_NEXT(M2, M3, M0, M1);
    NORVANE_SHA1_GROUP(1, M2);
    NORVANE_SHA1_NEXT(M3, M0, M1, M2);
    NORVANE_SHA1_GROUP(1, M3);
    NORVANE_SHA1_NEXT(M0, M1, M2, M3);
    NORVANE_SHA1_GROUP(1, M0);
    NORVANE_SHA1_NEXT(M1, M2, M3, M0);
    NORVANE_SHA1_GROUP(1, M1);  // steps 36-39
    NORVANE_SHA1_NEXT(M2, M3, M0, M1);
    NORVANE_SHA1_GROUP(2, M2);
    NORVANE_SHA1_NEXT(M3, M0, M1, M2);
    NORVANE_SHA1_GROUP(2, M3);
    NORVANE_SHA1_NEXT(M0, M1, M2, M3);
    NORVANE_SHA1_GROUP(2, M0);
    NORVANE_SHA1_NEXT(M1, M2, M3, M0);
    NORVANE_SHA1_GROUP(2, M1);
    NORVANE_SHA1_NEXT(M2, M3, M0, M1);
    NORVANE_SHA1_GROUP(2, M2);  // steps 56-59
    NORVANE_SHA1_NEXT(M3, M0, M1, M2);
    NORVANE_SHA1_GROUP(3, M3);
    NORVANE_SHA1_NEXT(M0, M1, M2, M3);
    NORVANE_SHA1_GROUP(3, M0);
    NORVANE_SHA1_NEXT(M1, M2, M3, M0);
    NORVANE_SHA1_GROUP(3, M1);
    NORVANE_SHA1_NEXT(M2, M3, M0, M1);
    NORVANE_SHA1_GROUP(3, M2);
    NORVANE_SHA1_NEXT(M3, M0, M1, M2);
    NORVANE_SHA1_GROUP(3, M3);  // steps 76-79

    E = _mm_sha1nexte_epu32(Eprev, ESaved);
    Abcd = _mm_add_epi32(Abcd, AbcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(ChainWords), _mm_shuffle_epi32(Abcd, 0x1B));
  ChainWords[4] = static_cast<uint32_t>(_mm_extract_epi32(E, 3));
}

#undef NORVANE_SHA1_NEXT
#undef NORVANE_SHA1_GROUP

}  // namespace norvane::detail

#else

namespace norvane::detail {

bool Sha1CpuHasShaNi() {
  return false;
}

// Never called: Sha1CpuHasShaNi is false where the SHA extensions are not compiled in.
void Sha1CompressBlocksShaNi(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks) {
  Sha1CompressBlocksPortable(ChainWords, Data, Blocks);
}

}  // namespace norvane::detail

#endif
