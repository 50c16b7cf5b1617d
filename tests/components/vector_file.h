// Reads the known-answer files of tests/data: records of "NAME = value" lines separated by
// blank lines, '#' starting a comment line. Values are hex unless a field says otherwise.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/hex.h"

namespace norvane::test {

using TVectorRecord = std::map<std::string, std::string>;

inline std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

inline std::vector<TVectorRecord> ReadVectorFile(const std::string& FileName) {
  // Runs while the parameterised suites are set up; a missing file gives no records, which
  // each suite's record-count test reports.
  std::ifstream In(std::string(NORVANE_TEST_DATA_DIR) + "/" + FileName);
  std::vector<TVectorRecord> Records;
  TVectorRecord Current;
  std::string Line;
  while (std::getline(In, Line)) {
    Line = Trim(Line);
    if (!Line.empty() && Line[0] == '#') continue;
    if (Line.empty()) {
      if (!Current.empty()) Records.push_back(std::move(Current));
      Current.clear();
      continue;
    }
    const size_t Eq = Line.find('=');
    if (Eq == std::string::npos) continue;
    Current[Trim(Line.substr(0, Eq))] = Trim(Line.substr(Eq + 1));
  }
  if (!Current.empty()) Records.push_back(std::move(Current));
  return Records;
}

}  // namespace norvane::test
