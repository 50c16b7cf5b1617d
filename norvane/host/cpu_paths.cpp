/*
 * Maps a public algorithm value to the kernel choice object that holds its current path, then
 * reads or forces the path through that object.
 */
#include "norvane/host/cpu_paths.h"

#include "norvane/host/kernel_choice.h"

namespace norvane {

namespace {

detail::TKernelChoice* ChoiceOf(TCpuAlgorithm Algorithm) {
  switch (Algorithm) {
    case caVesk:
      return &detail::VeskKernelChoice();
    case caSha1:
      return &detail::Sha1KernelChoice();
    case caBlowfish:
      return &detail::BlowfishKernelChoice();
  }
  // Reached for a value outside the enumeration; CpuPath turns the null into an empty name and
  // SetCpuPath into false.
  return nullptr;
}

}  // namespace

const char* CpuPath(TCpuAlgorithm Algorithm) {
  detail::TKernelChoice* Choice = ChoiceOf(Algorithm);
  return Choice ? Choice->Name() : "";
}

std::string CpuPaths() {
  return std::string("vesk=") + CpuPath(caVesk) + " sha1=" + CpuPath(caSha1) +
         " blowfish=" + CpuPath(caBlowfish);
}

bool SetCpuPath(TCpuAlgorithm Algorithm, const char* Path) {
  detail::TKernelChoice* Choice = ChoiceOf(Algorithm);
  return Choice && Choice->Force(Path ? Path : "");
}

}  // namespace norvane
