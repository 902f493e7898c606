#pragma once
// The interface speaks Russian; every visible text is a Russian literal passed
// through l10n::tr, which swaps in the English table's entry when English is on.
// Always call it qualified: inside a QObject a bare tr() is QObject::tr.

#include <QHash>
#include <QString>
#include <QVariant>

#include <concepts>
#include <initializer_list>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace l10n {

enum class AppLanguage { ru, en };

// "ru" or "en", the wire and settings form.
QString nameOf(AppLanguage language);
// The language's own label, shown untranslated in the language choice.
QString labelOf(AppLanguage language);
// The language named by a settings value; anything else (null included) is Russian.
AppLanguage languageOf(const QVariant& value);
AppLanguage languageOf(const QString& name);
inline constexpr AppLanguage allLanguages[] = {AppLanguage::ru, AppLanguage::en};

AppLanguage appLanguage();
// Switches the language and the default formatting locale, and drops every
// prepared date format. Setting the current language again changes nothing.
void setAppLanguage(AppLanguage language);
bool isEnglish();

// One placeholder value: tr("{n} дней", {{"n", 5}}).
struct TrArg {
  QString key;
  QString value;
  TrArg(QString k, QString v) : key(std::move(k)), value(std::move(v)) {}
  TrArg(QString k, const char* v) : key(std::move(k)), value(QString::fromUtf8(v)) {}
  template <std::integral N>
  requires(!std::same_as<N, bool> && !std::same_as<N, char>) TrArg(QString k, N n)
      : key(std::move(k)), value(QString::number(n)) {}
  TrArg(QString k, double d) : key(std::move(k)), value(QString::number(d, 'g', 15)) {}
  TrArg(QString k, std::nullptr_t) : key(std::move(k)), value(QStringLiteral("null")) {}
};
using TrArgs = std::vector<TrArg>;

// Translates the literal, then fills "{key}" placeholders in one pass over the
// template: a filled-in value is never scanned again, so a value that happens
// to contain "{name}" stays as the user wrote it. Unknown placeholders keep
// their braces. When a key is given twice, the first value is used.
QString tr(const QString& text, const TrArgs& values = {});
QString tr(const char* text, const TrArgs& values = {});

// The Russian text that tr() made `text` from, for console lines, which are
// Russian whatever the interface's language (their prefixes are): an English
// entry of the table goes back to its Russian literal, also one with its
// placeholders filled (the values stay as they are); any other text is
// returned unchanged. Where two literals share an English text, the first
// in the table is given.
QString russian(const QString& text);

// "n" days with the noun form of the language: 1 день, 2 дня, 5 дней / 1 day, 2 days.
QString plural(long long n);

// The English table: Russian source literal -> English text.
const QHash<QString, QString>& englishTable();

namespace detail {
// The English table as written, in source order (duplicates would be a fault).
struct EnglishEntry {
  const char16_t* russian;
  const char16_t* english;
};
std::span<const EnglishEntry> englishEntries();

// Prepared date formats of the current language; emptied on a language change.
// Owned here because the language owns their lifetime; filled by core/dates.
QHash<QString, QVariant>& dateFormatCache();
}  // namespace detail

}  // namespace l10n
