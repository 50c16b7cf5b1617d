// NORVANE_API marks the classes, routines and data that the two shared libraries export.
// Everything else is hidden: the compiler hides it by default, and on ELF platforms the
// linker version script package/norvane.map keeps only the listed families.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(NORVANE_BUILDING)
#define NORVANE_API __declspec(dllexport)
#else
#define NORVANE_API __declspec(dllimport)
#endif
#else
#define NORVANE_API __attribute__((visibility("default")))
#endif
