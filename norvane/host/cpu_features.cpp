/*
 * Finds out once which instruction-set extensions the processor offers, drops those disabled by
 * name in the environment, and hands out the rest as a bit mask. The platform decides which
 * Probe() is compiled: CPUID on x86, the auxiliary vector on 64-bit ARM Linux, an empty result
 * elsewhere. CpuFeatures() joins that result with the parsed variable. Both are kept in
 * function-local statics, so callers need no set order, and changing the variable after the first
 * request has no effect.
 */
#include "norvane/host/cpu_features.h"

#include <cstdlib>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define NORVANE_CPUID_GNU 1
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <immintrin.h>
#include <intrin.h>
#define NORVANE_CPUID_MSVC 1
#elif defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#define NORVANE_HWCAP_LINUX 1
#endif

namespace norvane::detail {

namespace {

// Drives both the parsing and the listing of names: a feature left out here could still be
// detected, but its FeatureName() would be reported as unknown.
constexpr TCpuFeature kAllFeatures[] = {cfSSE2, cfSSSE3, cfSSE41,  cfAVX2,   cfBMI1,
                                        cfBMI2, cfSHA,   cfAVX512, cfARMSHA1};

#if defined(NORVANE_CPUID_GNU) || defined(NORVANE_CPUID_MSVC)

struct TRegs {
  uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
};

// False when the processor does not reach Leaf; R then keeps its earlier contents.
bool Query(uint32_t Leaf, uint32_t Sub, TRegs& R) {
#if defined(NORVANE_CPUID_GNU)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(Leaf, Sub, &a, &b, &c, &d)) return false;
  R = {a, b, c, d};
  return true;
#else
  int Max[4];
  // Leaf 0 (or 0x80000000 for extended leaves) gives the highest leaf of its range. CPUID does not
  // fail beyond that but returns unrelated data, hence the test.
  __cpuid(Max, static_cast<int>(Leaf & 0x80000000u));
  if (static_cast<uint32_t>(Max[0]) < Leaf) return false;
  int r[4];
  __cpuidex(r, static_cast<int>(Leaf), static_cast<int>(Sub));
  R = {static_cast<uint32_t>(r[0]), static_cast<uint32_t>(r[1]), static_cast<uint32_t>(r[2]),
       static_cast<uint32_t>(r[3])};
  return true;
#endif
}

// The register state the system saves on a task switch (XCR0).
uint64_t SavedState() {
#if defined(NORVANE_CPUID_GNU)
  uint32_t Lo = 0, Hi = 0;
  // XGETBV faults unless the system has enabled XSAVE, so Probe() tests that bit before calling.
  __asm__ volatile("xgetbv" : "=a"(Lo), "=d"(Hi) : "c"(0));
  return (uint64_t{Hi} << 32) | Lo;
#else
  return _xgetbv(0);
#endif
}

TCpuId Probe() {
  TCpuId Id;
  TRegs R;
  if (!Query(0, 0, R)) return Id;
  const uint32_t MaxLeaf = R.Eax;
  // CPUID spreads the vendor text over EBX, EDX, ECX in that order; the 13th byte stays zero and
  // ends it.
  std::memcpy(Id.Vendor + 0, &R.Ebx, 4);
  std::memcpy(Id.Vendor + 4, &R.Edx, 4);
  std::memcpy(Id.Vendor + 8, &R.Ecx, 4);
  if (MaxLeaf < 1 || !Query(1, 0, R)) return Id;
  const uint32_t BaseFamily = (R.Eax >> 8) & 0xF, BaseModel = (R.Eax >> 4) & 0xF;
  // The extended fields count only for certain base families. EAX = 0x906EA gives family 6 and
  // model 0xE + (9 << 4) = 0x9E.
  Id.Family = BaseFamily == 0xF ? BaseFamily + ((R.Eax >> 20) & 0xFF) : BaseFamily;
  Id.Model = (BaseFamily == 0x6 || BaseFamily == 0xF) ? BaseModel + (((R.Eax >> 16) & 0xF) << 4)
                                                      : BaseModel;
  if (R.Edx & (1u << 26)) Id.Detected |= cfSSE2;
  if (R.Ecx & (1u << 9)) Id.Detected |= cfSSSE3;
  if (R.Ecx & (1u << 19)) Id.Detected |= cfSSE41;
  const bool OsSaves = (R.Ecx & (1u << 27)) != 0, Avx = (R.Ecx & (1u << 28)) != 0;
  // Without both bits Saved stays 0, which rules out AVX2 and AVX-512 below.
  const uint64_t Saved = (OsSaves && Avx) ? SavedState() : 0;
  const bool YmmSaved = (Saved & 0x6) == 0x6;
  // The opmask registers and both halves of the ZMM registers too.
  const bool ZmmSaved = (Saved & 0xE6) == 0xE6;
  // This query overwrites R, so everything needed from leaf 1 must be read before it.
  if (MaxLeaf >= 7 && Query(7, 0, R)) {
    if ((R.Ebx & (1u << 5)) && YmmSaved) Id.Detected |= cfAVX2;
    if (R.Ebx & (1u << 3)) Id.Detected |= cfBMI1;
    if (R.Ebx & (1u << 8)) Id.Detected |= cfBMI2;
    if (R.Ebx & (1u << 29)) Id.Detected |= cfSHA;
    if ((R.Ebx & (1u << 16)) && (R.Ebx & (1u << 30)) && ZmmSaved) Id.Detected |= cfAVX512;
  }
  return Id;
}

#elif defined(NORVANE_HWCAP_LINUX)

// Linux on 64-bit ARM reports the instruction-set extensions that user code may run in the
// auxiliary vector; the ID registers are the kernel's to read.
TCpuId Probe() {
  TCpuId Id;
  if (getauxval(AT_HWCAP) & HWCAP_SHA1) Id.Detected |= cfARMSHA1;
  return Id;
}

#else

TCpuId Probe() {
  return {};
}

#endif

// The flags of /proc/cpuinfo that name a feature under another name than FeatureName's.
struct TKernelFlag {
  const char* Name;
  TCpuFeature Feature;
};
// Either AVX-512 flag clears the one shared bit, so naming just "avx512bw" disables both parts.
constexpr TKernelFlag kKernelFlags[] = {
    {"sse4_1", cfSSE41}, {"sha_ni", cfSHA}, {"avx512f", cfAVX512}, {"avx512bw", cfAVX512}};

struct TDisabled {
  uint32_t Bits = 0;
  std::string Unknown;
};

const TDisabled& DisabledByEnvironment() {
  static const TDisabled Disabled = [] {
    TDisabled D;
    if (const char* Names = std::getenv("NORVANE_CPU_DISABLE")) {
      D.Bits = FeaturesFromNames(Names, &D.Unknown);
    }
    return D;
  }();
  return Disabled;
}

}  // namespace

const TCpuId& CpuId() {
  static const TCpuId Id = Probe();
  return Id;
}

uint32_t CpuFeatures() {
  // "all" sets every bit, so its complement leaves no feature usable.
  static const uint32_t Usable = CpuId().Detected & ~DisabledByEnvironment().Bits;
  return Usable;
}

const std::string& UnknownDisabledFeatures() {
  return DisabledByEnvironment().Unknown;
}

std::string_view TrimBlanks(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return Text;
}

std::string_view FeatureName(TCpuFeature Feature) {
  switch (Feature) {
    case cfSSE2:
      return "sse2";
    case cfSSSE3:
      return "ssse3";
    case cfSSE41:
      return "sse4.1";
    case cfAVX2:
      return "avx2";
    case cfBMI1:
      return "bmi1";
    case cfBMI2:
      return "bmi2";
    case cfSHA:
      return "sha";
    case cfAVX512:
      return "avx512";
    case cfARMSHA1:
      return "sha1";
  }
  return {};
}

// For "sse4_1, foo" the first round sets cfSSE41 and the second appends "foo" and a newline to
// Unknown.
uint32_t FeaturesFromNames(std::string_view Names, std::string* Unknown) {
  uint32_t Bits = 0;
  while (!Names.empty()) {
    const size_t Comma = Names.find(',');
    const std::string_view Name = TrimBlanks(Names.substr(0, Comma));
    uint32_t Named = Name == "all" ? cfAll : 0;
    for (TCpuFeature F : kAllFeatures) {
      if (Name == FeatureName(F)) Named |= F;
    }
    for (const TKernelFlag& Flag : kKernelFlags) {
      if (Name == Flag.Name) Named |= Flag.Feature;
    }
    if (Named == 0 && !Name.empty() && Unknown != nullptr) {
      Unknown->append(Name).push_back('\n');
    }
    Bits |= Named;
    // Needed to end the loop: npos + 1 wraps to 0, so the last name would be parsed forever.
    if (Comma == std::string_view::npos) break;
    Names.remove_prefix(Comma + 1);
  }
  return Bits;
}

std::string AcceptedFeatureNames() {
  std::string Names;
  for (TCpuFeature F : kAllFeatures) Names.append(FeatureName(F)).append(", ");
  for (const TKernelFlag& Flag : kKernelFlags) Names.append(Flag.Name).append(", ");
  return Names + "all";
}

}  // namespace norvane::detail
