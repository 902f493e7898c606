// UTF-16 and UTF-8 conversions for the native plugins: strict, bounded, and
// empty on any invalid character.
#pragma once

#include <windows.h>

#include <string>

namespace dbe_plugins {

// Counted in UTF-16 units by utf8() and in bytes by wide(); it also keeps their casts to int
// lossless.
inline constexpr int maxTextLength = 32767;

// Converts in two passes, one to measure and one to write. The length is passed explicitly, so the
// input needs no terminator and the size counts none. An empty result can mean empty, overlong or
// invalid input; the caller cannot tell which.
inline std::string utf8(const wchar_t* text, std::size_t length) {
  if (text == nullptr || length == 0 || length > static_cast<std::size_t>(maxTextLength)) {
    return {};
  }
  const int count = static_cast<int>(length);
  const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, count, nullptr, 0,
                                         nullptr, nullptr);
  if (size <= 0) {
    return {};
  }
  std::string result(static_cast<std::size_t>(size), '\0');
  if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, count, result.data(), size,
                            nullptr, nullptr) != size) {
    return {};
  }
  return result;
}

inline std::wstring wide(const char* text) {
  if (text == nullptr) {
    return {};
  }
  // Stops one byte past the limit: 32768 already means too long, without walking the rest.
  const std::size_t length = ::strnlen(text, maxTextLength + 1);
  if (length == 0 || length > static_cast<std::size_t>(maxTextLength)) {
    return {};
  }
  const int count = static_cast<int>(length);
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, count, nullptr, 0);
  if (size <= 0) {
    return {};
  }
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, count, result.data(), size) !=
      size) {
    return {};
  }
  return result;
}

}  // namespace dbe_plugins
