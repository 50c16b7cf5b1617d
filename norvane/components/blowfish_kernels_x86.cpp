// Blowfish's routines built for CPUs with BMI1 and BMI2 (BEXTR takes out a byte of a word in
// one instruction, SHRX shifts without a copy), chosen at run time by BlowfishUsesBmi. Only
// this file is built for those instructions.
#include "norvane/components/blowfish_kernels.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstring>

// Every header the kernels use comes in before the target switch below, so that no inline
// function shared with other files is built here for BMI.
#include "norvane/components/blowfish_tables.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/secure_wipe.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("bmi,bmi2")
#endif

#define NORVANE_BF_NAMESPACE bmi
#if defined(__x86_64__)
// The 64-bit form, so that the index needs no zero-extension before the load.
#define NORVANE_BF_BYTE(x, Shift) static_cast<size_t>(_bextr_u64((x), (Shift), 8))
#else
#define NORVANE_BF_BYTE(x, Shift) _bextr_u32((x), (Shift), 8)
#endif
#include "norvane/components/blowfish_kernels_impl.h"
#undef NORVANE_BF_BYTE
#undef NORVANE_BF_NAMESPACE

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

// Not built for BMI here: a second baseline build, which gives the same bytes if chosen.
#define NORVANE_BF_NAMESPACE bmi
#define NORVANE_BF_BYTE(x, Shift) (((x) >> (Shift)) & 0xFF)
#include "norvane/components/blowfish_kernels_impl.h"
#undef NORVANE_BF_BYTE
#undef NORVANE_BF_NAMESPACE

#endif
