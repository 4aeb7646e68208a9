#include "appform/callers/last_page.h"

#include "appform/form_driver.h"

namespace callers {
namespace {

constexpr int kColumns = 80;
// The send line's last cells, the panel's rim and shading, keep their
// place; the panel's blank cells after "OR" take the shift (up to ".999").
constexpr int kRimColumns = 6;

// The cell at (column, row), both counted from 1: its character, then its
// attribute.
uint8_t* Cell(uint8_t* text, int column, int row) {
  return text + ((row - 1) * kColumns + (column - 1)) * 2;
}

bool Shows(uint8_t* text, int column, const uint8_t* chars, int length) {
  for (int i = 0; i < length; ++i) {
    if (Cell(text, column + i, kSendRow)[0] != chars[i]) return false;
  }
  return true;
}

}  // namespace

void AdjustLastPage(uint8_t* text, const uint8_t* address, const std::string& name_used) {
  if (!Shows(text, kAddressColumn, SubmissionAddress + 1, kSubmissionAddressLength)) return;
  if (address != nullptr) {
    for (int i = 0; i < kSubmissionAddressLength; ++i) {
      Cell(text, kAddressColumn + i, kSendRow)[0] = address[i];
    }
  }
  const size_t abbreviation = Abbreviation[0];
  const size_t asked = abbreviation + AppFileSuffix[0];
  if (name_used.size() < asked) return;
  bool same = name_used.size() == asked;
  for (size_t i = 0; same && i < asked; ++i) {
    const uint8_t c = i < abbreviation ? Abbreviation[1 + i] : AppFileSuffix[1 + i - abbreviation];
    same = static_cast<uint8_t>(name_used[i]) == c;
  }
  if (same) return;
  // Only once the form has written the name in white.
  if (!Shows(text, kSuffixColumn, AppFileSuffix + 1, AppFileSuffix[0])) return;
  const int shift = static_cast<int>(name_used.size() - asked);
  const int end = kSuffixColumn + AppFileSuffix[0];
  for (int column = kColumns - kRimColumns - shift; column >= end; --column) {
    uint8_t* from = Cell(text, column, kSendRow);
    uint8_t* to = Cell(text, column + shift, kSendRow);
    to[0] = from[0];
    to[1] = from[1];
  }
  const uint8_t attribute = Cell(text, kSuffixColumn, kSendRow)[1];
  for (size_t i = 0; i < name_used.size(); ++i) {
    const int column = i < abbreviation ? kAbbreviationColumn + static_cast<int>(i)
                                        : kSuffixColumn + static_cast<int>(i - abbreviation);
    uint8_t* cell = Cell(text, column, kSendRow);
    cell[0] = static_cast<uint8_t>(name_used[i]);
    cell[1] = attribute;
  }
}

}  // namespace callers
