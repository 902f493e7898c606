#pragma once
// Character classes shared by the Markdown recognisers. They follow the
// ECMAScript meaning the dialect was defined with, written out by hand so
// that every recogniser is one linear pass.

#include <QChar>
#include <QStringView>

namespace core::md {

// ECMAScript "\s": WhiteSpace (Zs, TAB, VT, FF, U+FEFF) and LineTerminator.
constexpr bool isSpace(char16_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// What ECMAScript "." refuses.
constexpr bool isLineTerminator(char16_t c) {
  return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029;
}

// Trimming removes Unicode White_Space and U+FEFF.
constexpr bool isTrimmable(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// One code unit of general category L or N; surrogate halves are neither.
inline bool isAlnum(char16_t c) {
  if (c < 0x80) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  }
  return QChar(c).isLetterOrNumber();
}

inline QStringView trimmed(QStringView s) {
  qsizetype a = 0;
  qsizetype b = s.size();
  while (a < b && isTrimmable(s[a].unicode())) ++a;
  while (b > a && isTrimmable(s[b - 1].unicode())) --b;
  return s.mid(a, b - a);
}

inline bool isBlank(QStringView s) { return trimmed(s).isEmpty(); }

inline bool hasLineTerminator(QStringView s) {
  for (QChar c : s) {
    if (isLineTerminator(c.unicode())) return true;
  }
  return false;
}

// Index of the first character at or after `from` that is not "\s".
inline qsizetype skipSpace(QStringView s, qsizetype from) {
  while (from < s.size() && isSpace(s[from].unicode())) ++from;
  return from;
}

}  // namespace core::md
