// NORVANE_API marks the classes, routines and data that the two shared libraries export.
// Everything else is hidden: the compiler hides it by default, and on ELF platforms the
// linker version script package/norvane.map keeps only the listed families. NORVANE_STATIC
// (the internal static library of the tests) leaves it empty.
#pragma once

#if defined(NORVANE_STATIC)
#define NORVANE_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(NORVANE_BUILDING)
#define NORVANE_API __declspec(dllexport)
#else
#define NORVANE_API __declspec(dllimport)
#endif
#else
#define NORVANE_API __attribute__((visibility("default")))
#endif
