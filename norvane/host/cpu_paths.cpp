/*
 * Reports which kernel each algorithm runs, switches it on request and explains the environment
 * entries that had no effect. An enum value is turned into a key, the key into a registered
 * TKernelChoice, and that object does the choosing and holds the result, so nothing is stored
 * here. Asking for a name can therefore trigger the choice itself, with its measurement where one
 * is needed. The report on refused names only looks entries up and changes no choice.
 */
#include "norvane/host/cpu_paths.h"

#include <string_view>

#include "norvane/host/cpu_features.h"
#include "norvane/host/kernel_choice.h"

namespace norvane {

namespace {

// The algorithms by TCpuAlgorithm, under the keys their kernel files register.
constexpr const char* kKeys[] = {"vesk", "sha1", "blowfish"};

// Null for a value outside the enum, a negative one included since the cast makes it huge, and for
// a key under which no kernel was registered. Callers have to test for it.
detail::TKernelChoice* ChoiceOf(TCpuAlgorithm Algorithm) {
  const auto i = static_cast<size_t>(Algorithm);
  return i < sizeof kKeys / sizeof kKeys[0] ? detail::RegisteredKernelChoice(kKeys[i]) : nullptr;
}

std::string AcceptedKeys() {
  std::string Keys;
  for (const char* Key : kKeys) Keys.append(Keys.empty() ? "" : ", ").append(Key);
  return Keys;
}

// Lists every option of the choice, also those this processor cannot run, in the form the variable
// takes: "sha1=portable, sha1=ssse3".
std::string AcceptedPaths(const detail::TKernelChoice& Choice) {
  std::string Names;
  for (size_t i = 0; i < Choice.Count(); ++i) {
    Names.append(i ? ", " : "").append(Choice.Key()).append("=").append(Choice.Option(i).Name);
  }
  return Names;
}

// One line for an entry of NORVANE_CPU_PATH that was not taken, or nothing.
void CheckPathEntry(std::string_view Entry, std::string& Lines) {
  const std::string Quoted = "NORVANE_CPU_PATH: \"" + std::string(Entry) + "\"";
  const size_t Equals = Entry.find('=');
  // Without an equals sign Equals is npos and the key is the whole entry; the lookup is then
  // skipped, so a bare "sha1" is reported as naming no algorithm.
  const std::string_view Key = detail::TrimBlanks(Entry.substr(0, Equals));
  const detail::TKernelChoice* Choice =
      Equals == std::string_view::npos ? nullptr : detail::RegisteredKernelChoice(Key);
  if (Choice == nullptr) {
    Lines +=
        Quoted + " names no algorithm (accepted: " + AcceptedKeys() + ", each as algorithm=path)\n";
    return;
  }
  const std::string_view Name = detail::TrimBlanks(Entry.substr(Equals + 1));
  if (Name.empty()) return;  // the library's own choice, as without the entry
  const size_t i = Choice->Find(Name);
  // Find answers Count() for an unknown name, so this test has to come before Runnable, which uses
  // i as an index.
  if (i == Choice->Count()) {
    Lines += Quoted + " names no path (accepted: " + AcceptedPaths(*Choice) + ")\n";
  } else if (!Choice->Runnable(i)) {
    Lines += Quoted + " is a path this processor cannot run (or NORVANE_CPU_DISABLE turns off " +
             "what it needs); the library chooses instead\n";
  }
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
  // A null Path becomes "", which Force takes as the way back to the start choice; a string_view
  // must not be built from a null pointer.
  return Choice && Choice->Force(Path ? Path : "");
}

std::string CpuNamesRefused() {
  std::string Lines;
  detail::CpuFeatures();  // reads NORVANE_CPU_DISABLE
  std::string_view Unknown = detail::UnknownDisabledFeatures();
  while (!Unknown.empty()) {
    const size_t End = Unknown.find('\n');
    Lines += "NORVANE_CPU_DISABLE: \"" + std::string(Unknown.substr(0, End)) +
             "\" names no feature (accepted: " + detail::AcceptedFeatureNames() + ")\n";
    // Each name has to end in a line break, the last one too, because End + 1 is what moves the
    // loop past it.
    Unknown.remove_prefix(End + 1);
  }
  std::string_view Rest = detail::CpuPathSetting();
  while (!Rest.empty()) {
    const size_t Comma = Rest.find(',');
    const std::string_view Entry = detail::TrimBlanks(Rest.substr(0, Comma));
    // Blank entries, as in "sha1=avx2,,", are passed over without a line. Each remaining entry is
    // checked by itself, so one that a later entry for the same algorithm overrides can still be
    // reported.
    if (!Entry.empty()) CheckPathEntry(Entry, Lines);
    if (Comma == std::string_view::npos) break;
    Rest.remove_prefix(Comma + 1);
  }
  return Lines;
}

}  // namespace norvane
