// The processor features that the library's fast paths use, probed once per process. This is
// the only place that asks the processor: every algorithm's kernel choice reads CpuFeatures().
// Internal to the library and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norvane::detail {

// One bit per feature. A feature counts only when the processor has it and the system saves
// the state it needs (AVX2 needs the YMM registers enabled by the system).
enum TCpuFeature : uint32_t {
  cfSSE2 = 1u << 0,
  cfSSSE3 = 1u << 1,
  cfSSE41 = 1u << 2,
  cfAVX2 = 1u << 3,
  cfBMI1 = 1u << 4,
  cfBMI2 = 1u << 5,
  cfSHA = 1u << 6,      // the x86 SHA extensions (SHA1RNDS4 and friends)
  cfAVX512 = 1u << 7,   // AVX-512 F and BW, with the system saving the ZMM state
  cfARMSHA1 = 1u << 8,  // 64-bit ARM: the ARMv8 SHA-1 instructions (Linux's HWCAP_SHA1)
};
constexpr uint32_t cfAll = ~0u;

// What the processor reported, probed once (thread-safe) and never changed afterwards.
struct TCpuId {
  uint32_t Detected = 0;  // TCpuFeature bits found on this processor
  char Vendor[13] = {};   // "GenuineIntel", "AuthenticAMD", ... or empty
  uint32_t Family = 0;    // display family (base + extended)
  uint32_t Model = 0;     // display model (base + extended)
};
const TCpuId& CpuId();

// The features the fast paths may use: the detected ones, less those named in the
// environment variable NORVANE_CPU_DISABLE when the process first asked (a comma-separated
// list of the names FeaturesFromNames takes). Fixed for the life of the process; the kernels'
// choice (kernel_choice.h) reads it when it chooses, never per call.
uint32_t CpuFeatures();

inline bool CpuHas(uint32_t Features) {
  return (CpuFeatures() & Features) == Features;
}

// "sse2", "ssse3", "sse4.1", "avx2", "bmi1", "bmi2", "sha", "avx512", "sha1" (the ARM flag,
// as /proc/cpuinfo names it there); empty for anything else.
std::string_view FeatureName(TCpuFeature Feature);
// The bits named by a comma-separated list of names: FeatureName()s, "all" (every bit), or
// the flags that Linux lists in /proc/cpuinfo ("sse4_1", "sha_ni", "avx512f", "avx512bw").
// Blanks around a name and empty entries are passed over; a name that is none of these is
// added to *Unknown (when given), one per line, and otherwise ignored.
uint32_t FeaturesFromNames(std::string_view Names, std::string* Unknown = nullptr);
// The names FeaturesFromNames takes, for messages: "sse2, ssse3, ..., all".
std::string AcceptedFeatureNames();
// The names in NORVANE_CPU_DISABLE that FeaturesFromNames did not take, one per line; read
// when the process first asked for the features.
const std::string& UnknownDisabledFeatures();
// Blanks (spaces and tabs) off both ends.
std::string_view TrimBlanks(std::string_view Text);

}  // namespace norvane::detail
