/*
 * Holds a list of strings and converts it to and from one comma-separated text. Parsing walks the
 * text with a single index, skipping blanks around items and commas, and writing quotes whatever
 * the parser would otherwise split or drop, so the two directions undo each other.
 */
#include "norvane/host/string_list.h"

#include <utility>

#include "norvane/host/format.h"

namespace norvane {

namespace {

bool IsBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// Reads a quoted item from Text[i] (the opening quote) and returns the index after its
// closing quote, or the end when it has none.
size_t ReadQuoted(std::string_view Text, size_t i, std::string& Item) {
  ++i;
  while (i < Text.size()) {
    if (Text[i] == '"') {
      // A doubled quote is one literal quote, so "a""b" in the text gives a"b.
      if (i + 1 < Text.size() && Text[i + 1] == '"') {
        Item += '"';
        i += 2;
        continue;
      }
      return i + 1;
    }
    Item += Text[i++];
  }
  return i;
}

}  // namespace

EStringListError::~EStringListError() = default;

TStringList::TStringList() = default;
TStringList::~TStringList() = default;

int32_t TStringList::Add(std::string Item) {
  FItems.push_back(std::move(Item));
  return Count() - 1;
}

void TStringList::Clear() {
  FItems.clear();
}

const std::string& TStringList::Strings(int32_t Index) const {
  if (Index < 0 || Index >= Count()) {
    throw EStringListError(Format("List index out of bounds (%d)", {Index}));
  }
  return FItems[static_cast<size_t>(Index)];
}

void TStringList::SetCommaText(std::string_view Text) {
  std::vector<std::string> Items;
  size_t i = 0;
  while (i < Text.size() && IsBlank(Text[i])) ++i;
  bool ItemDue = false;  // a comma was read, so an item (perhaps empty) follows
  // ItemDue allows one more pass at the end of the text: "a," gives "a" and then an empty item.
  while (i < Text.size() || ItemDue) {
    std::string Item;
    if (i < Text.size() && Text[i] == '"') {
      // No separator is needed after the closing quote; text that follows it directly starts a new
      // item.
      i = ReadQuoted(Text, i, Item);
    } else {
      const size_t Begin = i;
      while (i < Text.size() && !IsBlank(Text[i]) && Text[i] != ',') ++i;
      Item.assign(Text.substr(Begin, i - Begin));
    }
    Items.push_back(std::move(Item));
    ItemDue = false;
    while (i < Text.size() && IsBlank(Text[i])) ++i;
    if (i < Text.size() && Text[i] == ',') {
      ItemDue = true;
      ++i;
      while (i < Text.size() && IsBlank(Text[i])) ++i;
    }
  }
  // The old items live until parsing is done, so Text may view one of them.
  FItems.swap(Items);
}

std::string TStringList::CommaText() const {
  std::string Result;
  for (size_t k = 0; k < FItems.size(); ++k) {
    if (k > 0) Result += ',';
    const std::string& Item = FItems[k];
    // An empty item must be quoted: a list holding just one would otherwise give an empty text,
    // which reads back as no items.
    bool Quote = Item.empty();
    for (const char c : Item) {
      // Without the cast, bytes from 128 up would be negative where char is signed and would force
      // quotes.
      if (static_cast<unsigned char>(c) <= 32 || c == ',' || c == '"') Quote = true;
    }
    if (!Quote) {
      Result += Item;
      continue;
    }
    Result += '"';
    for (const char c : Item) {
      if (c == '"') Result += '"';
      Result += c;
    }
    Result += '"';
  }
  return Result;
}

}  // namespace norvane
