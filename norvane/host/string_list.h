// TStringList: a list of texts with the host's comma-text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "norvane/export.h"
#include "norvane/host/exception.h"
#include "norvane/host/object.h"

namespace norvane {

// Raised for an index outside the list.
class NORVANE_API EStringListError : public Exception {
 public:
  using Exception::Exception;
  ~EStringListError() override;
};

class NORVANE_API TStringList : public TObject {
 public:
  TStringList();
  ~TStringList() override;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Appends Item and returns its index.
  int32_t Add(std::string Item);
  void Clear();
  // The item at Index (0 to Count() - 1); EStringListError "List index out of bounds (%d)"
  // for any other index.
  const std::string& Strings(int32_t Index) const;
  const std::string& operator[](int32_t Index) const { return Strings(Index); }

  // Replaces the items by those of a comma text:
  //  - characters of code 1 to 32 and "," separate items; a run of blanks is one separator
  //    and blanks on either side of a comma belong to that comma;
  //  - blanks at the start and the end are skipped; a comma always has an item after it,
  //    so ",," and a trailing "," give empty items;
  //  - an item that starts with a double quote runs to the next lone double quote and may
  //    hold commas and blanks; "" inside it stands for one quote.
  // A character of code 0 is an ordinary character of an item.
  void SetCommaText(std::string_view Text);
  // The items joined by commas; items that hold blanks (codes 0 to 32), commas or quotes
  // are quoted, and so are empty items, so that SetCommaText gives the same items back.
  std::string CommaText() const;

 private:
  std::vector<std::string> FItems;
};

}  // namespace norvane
