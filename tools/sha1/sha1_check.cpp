// sha1 --check: verifies lists of digests in the formats that sha1sum writes ("HASH  NAME",
// "HASH *NAME", "SHA1 (NAME) = HASH", and "HASH NAME"), with sha1sum's messages.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sha1/sha1_parallel.h"

#include "sha1/sha1_common.h"

namespace norvane::tool {
namespace {

constexpr size_t kHexDigits = 40;

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

// sha1sum reads a list line as a C string: a zero byte ends the name (and the digest), so a
// line of a list written with -z names the file before its zero byte.
std::string UpToZero(const std::string& Text, size_t From, size_t To) {
  size_t zero = Text.find('\0', From);
  return Text.substr(From, (zero < To ? zero : To) - From);
}

// 40 hex digits at From, then the end of the text or a zero byte.
bool IsDigest(const std::string& Text, size_t From) {
  if (Text.size() < From + kHexDigits) return false;
  for (size_t i = From; i < From + kHexDigits; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(Text[i]))) return false;
  }
  return Text.size() == From + kHexDigits || Text[From + kHexDigits] == '\0';
}

// An escaped name: a zero byte in it is refused, as a lone or unknown escape is.
std::optional<std::string> Unescaped(const std::string& Name) {
  if (Name.find('\0') != std::string::npos) return std::nullopt;
  return UnescapeName(Name);
}

struct ListEntry {
  std::string Digest;
  std::string Name;
};

// "NAME) = HASH", the rest of a tagged line after "SHA1 (": the name ends at the last ')'.
bool ParseTagged(const std::string& Rest, bool Escaped, ListEntry& Entry) {
  size_t close = Rest.rfind(')');
  if (close == std::string::npos) return false;
  std::string name;
  if (Escaped) {
    auto unescaped = Unescaped(Rest.substr(0, close));
    if (!unescaped) return false;
    name = *unescaped;
  } else {
    name = UpToZero(Rest, 0, close);
  }
  size_t i = close + 1;
  while (i < Rest.size() && IsBlank(Rest[i])) ++i;
  if (i >= Rest.size() || Rest[i] != '=') return false;
  ++i;
  while (i < Rest.size() && IsBlank(Rest[i])) ++i;
  if (!IsDigest(Rest, i)) return false;
  Entry.Digest = Rest.substr(i, kHexDigits);
  Entry.Name = name;
  return true;
}

// One line of a list, read as sha1sum reads it. Reversed tells whether the list uses
// "HASH NAME" with one blank: -1 undecided, 0 no, 1 yes (decided by the first line that
// shows it). A list read from standard input cannot name standard input.
bool ParseLine(const std::string& Line, bool ListIsStdin, int& Reversed, ListEntry& Entry) {
  auto at = [&Line](size_t I) { return I < Line.size() ? Line[I] : '\0'; };
  size_t i = 0;
  while (IsBlank(at(i))) ++i;
  bool escaped = false;
  if (at(i) == '\\') {
    escaped = true;
    ++i;
  }
  if (Line.compare(i, 4, "SHA1") == 0) {
    i += 4;
    if (at(i) == ' ') ++i;
    if (at(i) != '(') return false;
    if (!ParseTagged(Line.substr(i + 1), escaped, Entry)) return false;
    return !(ListIsStdin && Entry.Name == "-");
  }
  // The digest, a blank, and a name of at least one character (one more after a '\\').
  if (Line.size() - i < kHexDigits + 2 + (at(i) == '\\' ? 1 : 0)) return false;
  if (!IsBlank(at(i + kHexDigits))) return false;
  std::string digest = Line.substr(i, kHexDigits);
  if (!IsDigest(digest, 0)) return false;
  i += kHexDigits + 1;
  if (Line.size() - i == 1 || (at(i) != ' ' && at(i) != '*')) {
    if (Reversed == 0) return false;
    Reversed = 1;
  } else if (Reversed != 1) {
    Reversed = 0;
    ++i;  // the blank or "*" that tells text from binary mode
  }
  std::string name;
  if (escaped) {
    auto unescaped = Unescaped(Line.substr(i));
    if (!unescaped) return false;
    name = *unescaped;
  } else {
    name = UpToZero(Line, i, Line.size());
  }
  if (ListIsStdin && name == "-") return false;
  Entry.Digest = digest;
  Entry.Name = name;
  return true;
}

bool SameDigest(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(A[i])) !=
        std::tolower(static_cast<unsigned char>(B[i]))) {
      return false;
    }
  }
  return true;
}

// Result lines escape a name only when it holds a line feed (a backslash or a carriage
// return alone is shown as it is), as sha1sum does.
void PrintResult(const std::string& Name, const char* Result) {
  if (Name.find('\n') != std::string::npos) {
    std::cout << '\\' << EscapeName(Name);
  } else {
    std::cout << Name;
  }
  std::cout << ": " << Result << '\n';
}

std::string Counted(size_t Count, const char* One, const char* Many) {
  return "WARNING: " + std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

// The lines of a list, read from a descriptor in pieces; a read error ends them.
class LineReader {
 public:
  LineReader(int Fd, bool Owned) : FFd(Fd), FOwned(Owned), FBuffer(64 * 1024) {}
  ~LineReader() {
    int error;
    if (FOwned) platform::CloseFd(FFd, error);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool Next(std::string& Line) {
    Line.clear();
    for (;;) {
      if (FAt == FHeld) {
        if (FEnd) return !Line.empty();
        int error = 0;
        int64_t n = platform::ReadSome(FFd, FBuffer.data(), FBuffer.size(), error);
        if (n <= 0) {
          FEnd = true;
          FFailed = n < 0;
          return !FFailed && !Line.empty();
        }
        FAt = 0;
        FHeld = static_cast<size_t>(n);
      }
      const char* start = FBuffer.data() + FAt;
      const void* found = std::memchr(start, '\n', FHeld - FAt);
      if (found != nullptr) {
        size_t length = static_cast<size_t>(static_cast<const char*>(found) - start);
        Line.append(start, length);
        FAt += length + 1;
        return true;
      }
      Line.append(start, FHeld - FAt);
      FAt = FHeld;
    }
  }
  bool Failed() const { return FFailed; }

 private:
  int FFd;
  bool FOwned;
  std::vector<char> FBuffer;
  size_t FAt = 0, FHeld = 0;
  bool FEnd = false, FFailed = false;
};

}  // namespace

bool CheckSha1Lists(const std::string& ListPath, const Sha1CheckOptions& Options, int& Reversed) {
  bool isStdin = ListPath == "-";
  std::string listName = isStdin ? "standard input" : ListPath;
  int error = 0;
  int fd = isStdin ? 0 : platform::OpenRead(ListPath, error);
  if (fd < 0) {
    Warn(QuoteName(listName) + ": " + platform::ErrorText(error));
    return false;
  }
  LineReader list(fd, !isStdin);

  size_t lineNumber = 0, improper = 0, unreadable = 0, mismatched = 0;
  bool anyProper = false, anyMatched = false;
  // The lines are read in batches; the files of a batch are hashed in parallel and the
  // results, and the warnings about improper lines, given in the list's order.
  struct Item {
    size_t LineNumber = 0;
    bool Proper = false;
    ListEntry Entry;
  };
  constexpr size_t kBatch = 1024;
  std::vector<Item> batch;
  std::vector<std::string> names;
  std::vector<char> skip;
  auto checkBatch = [&] {
    names.clear();
    skip.clear();
    for (const Item& item : batch) {
      names.push_back(item.Proper ? item.Entry.Name : std::string());
      skip.push_back(item.Proper ? 0 : 1);
    }
    HashInOrder(
        names, Options.Jobs,
        [&](size_t Index, const Sha1Result& Result) {
          const Item& item = batch[Index];
          if (!item.Proper) {
            if (Options.Warn) {
              Warn(QuoteName(listName) + ": " + std::to_string(item.LineNumber) +
                   ": improperly formatted SHA1 checksum line");
            }
            return;
          }
          const ListEntry& entry = item.Entry;
          if (!Result.Digest) {
            if (Options.IgnoreMissing && Result.Error == platform::ErrorText(ENOENT)) return;
            Warn(QuoteName(entry.Name) + ": " + Result.Error);
            ++unreadable;
            if (!Options.Status) PrintResult(entry.Name, "FAILED open or read");
            return;
          }
          bool match = SameDigest(*Result.Digest, entry.Digest);
          if (match) {
            anyMatched = true;
          } else {
            ++mismatched;
          }
          if (!Options.Status && (!match || !Options.Quiet)) {
            PrintResult(entry.Name, match ? "OK" : "FAILED");
          }
        },
        &skip);
    batch.clear();
  };
  std::string line;
  while (list.Next(line)) {
    ++lineNumber;
    if (!line.empty() && line[0] == '#') continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    Item item;
    item.LineNumber = lineNumber;
    item.Proper = ParseLine(line, isStdin, Reversed, item.Entry);
    if (item.Proper) {
      anyProper = true;
    } else {
      ++improper;
    }
    batch.push_back(std::move(item));
    if (batch.size() == kBatch) checkBatch();
  }
  checkBatch();
  if (list.Failed()) {
    Warn(QuoteName(listName) + ": read error");
    return false;
  }

  if (!anyProper) {
    Warn(QuoteName(listName) + ": no properly formatted checksum lines found");
  } else if (!Options.Status) {
    if (improper != 0) {
      Warn(Counted(improper, "line is improperly formatted", "lines are improperly formatted"));
    }
    if (unreadable != 0) {
      Warn(Counted(unreadable, "listed file could not be read", "listed files could not be read"));
    }
    if (mismatched != 0) {
      Warn(Counted(mismatched, "computed checksum did NOT match",
                   "computed checksums did NOT match"));
    }
    if (Options.IgnoreMissing && !anyMatched) Warn(QuoteName(listName) + ": no file was verified");
  }
  std::cout.flush();
  return anyProper && anyMatched && mismatched == 0 && unreadable == 0 &&
         (!Options.Strict || improper == 0);
}

}  // namespace norvane::tool
