/*
 * Decides in one forward pass whether a text has a link's form, without looking the scheme up or
 * changing anything.
 */
#include "deep_links_link_form.h"

#include <cstring>

namespace {

bool isSchemeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

}  // namespace

extern "C" bool deep_links_is_link(const char* text) {
  if (text == nullptr) {
    return false;
  }
  // Counts UTF-8 bytes, 32769 at most, so an overlong text ends the scan early.
  const std::size_t length = ::strnlen(text, DEEP_LINKS_MAX_LENGTH * 4 + 1);
  if (length == 0 || length > DEEP_LINKS_MAX_LENGTH * 4) {
    return false;
  }
  const char first = text[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) {
    return false;
  }
  std::size_t i = 1;
  while (i < length && isSchemeCharacter(text[i])) {
    ++i;
  }
  // A one-letter scheme is a drive letter ("C:\..."), not a link.
  if (i >= length || text[i] != ':' || i < 2) {
    return false;
  }
  // Starts after the colon, so "ab:" alone passes. The unsigned cast lets bytes from 0x80 up pass;
  // as negative chars they would compare below 0x20.
  for (std::size_t j = i + 1; j < length; ++j) {
    const auto c = static_cast<unsigned char>(text[j]);
    if (c < 0x20 || c == 0x7F) {
      return false;
    }
  }
  return true;
}
