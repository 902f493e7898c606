/*
 * Translates interface texts from their Russian literals to the current language and, for console
 * lines, back again. tr looks the literal up in englishTable and lets fill put the values in;
 * russian goes the other way through an index built once from detail::englishEntries, whose order
 * decides between equal texts. The current language is one variable for the whole program, changed
 * through setAppLanguage, which also resets what was prepared for the former language. The reverse
 * direction does not depend on that variable.
 */
#include "l10n/l10n.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace l10n {
namespace {

// Only setAppLanguage writes this, and there is no lock, so a switch must not overlap a tr or
// plural call on another thread.
AppLanguage currentLanguage = AppLanguage::ru;

}  // namespace

QString nameOf(AppLanguage language) {
  return language == AppLanguage::en ? QStringLiteral("en") : QStringLiteral("ru");
}

QString labelOf(AppLanguage language) {
  return language == AppLanguage::en ? QStringLiteral("English") : QStringLiteral("Русский");
}

AppLanguage languageOf(const QString& name) {
  return name == QLatin1String("en") ? AppLanguage::en : AppLanguage::ru;
}

AppLanguage languageOf(const QVariant& value) {
  // The type is checked before any conversion, so a number or a null value means Russian and is
  // never read as text.
  if (value.typeId() != QMetaType::QString) return AppLanguage::ru;
  return languageOf(value.toString());
}

AppLanguage appLanguage() { return currentLanguage; }

void setAppLanguage(AppLanguage language) {
  if (language == currentLanguage) return;
  currentLanguage = language;
  QLocale::setDefault(QLocale(nameOf(language)));
  // The cached formats carry no language of their own here, so they are dropped as a whole;
  // keeping them would leave dates in the former language.
  detail::dateFormatCache().clear();
}

bool isEnglish() { return currentLanguage == AppLanguage::en; }

namespace {

// Returns null for a missing key, which lets fill tell it from a key whose value is empty. The
// pointer leads into values and lasts only as long as they do.
const QString* valueFor(const TrArgs& values, QStringView key) {
  for (const TrArg& arg : values) {
    if (arg.key == key) return &arg.value;
  }
  return nullptr;
}

// Copies the template piece by piece. "{h} ч {m} мин" with h = 2 and m = 5 adds "2", then " ч "
// and "5"; the loop then finds no more braces and the tail " мин" is added after it. An unclosed
// "{" ends the loop the same way and stays as text.
QString fill(const QString& text, const TrArgs& values) {
  QString out;
  out.reserve(text.size() + 16);
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype open = text.indexOf(u'{', i);
    if (open < 0) break;
    const qsizetype close = text.indexOf(u'}', open + 1);
    if (close < 0) break;
    // A "{" inside the key means the earlier one was a plain brace.
    const qsizetype nestedOpen = text.indexOf(u'{', open + 1);
    // For "{a{n}" the piece "{a" is copied as it is and the scan resumes at the second brace, so
    // {n} is still filled.
    if (nestedOpen >= 0 && nestedOpen < close) {
      out += QStringView(text).mid(i, nestedOpen - i);
      i = nestedOpen;
      continue;
    }
    out += QStringView(text).mid(i, open - i);
    const QStringView key = QStringView(text).mid(open + 1, close - open - 1);
    if (const QString* value = valueFor(values, key)) {
      out += *value;
    } else {
      out += QStringView(text).mid(open, close - open + 1);
    }
    i = close + 1;
  }
  out += QStringView(text).mid(i);
  return out;
}

}  // namespace

QString tr(const QString& text, const TrArgs& values) {
  QString translated = text;
  if (currentLanguage == AppLanguage::en) {
    const auto& table = englishTable();
    // A literal without an entry is shown in Russian. The lookup is exact, so changing a literal
    // in the code without its table key loses the translation.
    if (auto it = table.constFind(text); it != table.constEnd()) translated = *it;
  }
  return values.empty() ? translated : fill(translated, values);
}

QString tr(const char* text, const TrArgs& values) { return tr(QString::fromUtf8(text), values); }

namespace {

// An English entry with placeholders, as an expression that reads their
// values back out of a filled text.
struct FilledForm {
  QRegularExpression english;
  // In the order of the expression's groups: keys[i] belongs to group i + 1.
  QStringList keys;
  QString russian;
  // Characters outside the placeholders; the sort puts the greatest first.
  qsizetype literalLength = 0;
  qsizetype letters = 0;
};

struct RussianOf {
  QHash<QString, QString> exact;
  std::vector<FilledForm> filled;  // the most specific (longest literal text) first
};

const RussianOf& russianOf() {
  // Built on first use and then only read; initialisation of a local static is thread-safe in C++.
  static const RussianOf built = [] {
    RussianOf out;
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]+)\\}"));
    for (const detail::EnglishEntry& entry : detail::englishEntries()) {
      const QString russian = QString::fromUtf16(entry.russian);
      const QString english = QString::fromUtf16(entry.english);
      // Keeps the first literal when several share an English text; a plain insert would keep the
      // last.
      if (!out.exact.contains(english)) out.exact.insert(english, russian);
      FilledForm form;
      form.russian = russian;
      QString pattern;
      qsizetype at = 0;
      // "{h} h {m} min" becomes in effect "(.*?) h (.*?) min" with the keys h and m. Its literal
      // parts, " h " and " min", give literalLength 7 and letters 4, so the form is kept; "{n} KB"
      // has only 2 letters and is dropped below. The literals are escaped so that a dot or bracket
      // in a text matches only itself.
      for (auto it = placeholder.globalMatch(english); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        const QString literal = english.mid(at, found.capturedStart() - at);
        pattern += QRegularExpression::escape(literal) + QStringLiteral("(.*?)");
        form.literalLength += literal.size();
        form.letters +=
            std::count_if(literal.begin(), literal.end(), [](QChar c) { return c.isLetter(); });
        form.keys << found.captured(1);
        at = found.capturedEnd();
      }
      // A text without placeholders needs no expression: the exact table already covers it.
      if (form.keys.isEmpty()) continue;
      pattern += QRegularExpression::escape(english.mid(at));
      const QString tail = english.mid(at);
      form.literalLength += tail.size();
      form.letters += std::count_if(tail.begin(), tail.end(), [](QChar c) { return c.isLetter(); });
      // A form of little more than placeholders ("{n} B") would read other
      // texts as filled in.
      if (form.letters < 3) continue;
      // Anchored, so the whole text must fit and not just a part of it; the option lets a
      // filled-in value contain line breaks.
      form.english = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                        QRegularExpression::DotMatchesEverythingOption);
      out.filled.push_back(std::move(form));
    }
    // The first form that matches wins in russian(), so forms with more fixed text must be tried
    // before looser ones. Forms of equal length keep their table order.
    std::stable_sort(
        out.filled.begin(), out.filled.end(),
        [](const FilledForm& a, const FilledForm& b) { return a.literalLength > b.literalLength; });
    return out;
  }();
  return built;
}

}  // namespace

QString russian(const QString& text) {
  const RussianOf& table = russianOf();
  if (auto it = table.exact.constFind(text); it != table.exact.constEnd()) return *it;
  // "2 h 5 min" matches the form above with h = 2 and m = 5, and fill puts them into the Russian
  // literal: "2 ч 5 мин".
  for (const FilledForm& form : table.filled) {
    const QRegularExpressionMatch match = form.english.match(text);
    if (!match.hasMatch()) continue;
    TrArgs values;
    // Group 0 is the whole match, hence i + 1.
    for (qsizetype i = 0; i < form.keys.size(); ++i)
      values.emplace_back(form.keys[i], match.captured(static_cast<int>(i + 1)));
    return fill(form.russian, values);
  }
  return text;
}

QString plural(long long n) {
  const QString number = QString::number(n);
  if (currentLanguage == AppLanguage::en) {
    return number + (n == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
  }
  // The last digit picks the noun unless the last two digits are 11 to 14: 21 gives "21 день" and
  // 22 "22 дня", but 11 and 112 give "11 дней" and "112 дней".
  const long long r10 = ((n % 10) + 10) % 10;
  const long long r100 = ((n % 100) + 100) % 100;
  if (r10 == 1 && r100 != 11) return number + QStringLiteral(" день");
  if (r10 >= 2 && r10 <= 4 && (r100 < 12 || r100 > 14)) return number + QStringLiteral(" дня");
  return number + QStringLiteral(" дней");
}

namespace detail {
QHash<QString, QVariant>& dateFormatCache() {
  // A local static exists from the first call on, whichever source file asks first during
  // start-up. Callers share this one object through the reference.
  static QHash<QString, QVariant> cache;
  return cache;
}
}  // namespace detail

}  // namespace l10n
