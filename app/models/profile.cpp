/*
 * Reads user profiles and turns phone numbers and nicknames into their stored and displayed forms.
 * Phone functions first reduce their input to digits, so punctuation and spacing never matter. A
 * nickname is either checked as typed by normalizeNickname or built from a name by
 * suggestNickname, whose non-empty results keep to the same rule of 3 to 32 characters.
 */
#include "models/profile.h"

#include "l10n/l10n.h"

#include <QRegularExpression>

namespace models {

namespace {

// Compares with ASCII digits on purpose: QChar::isDigit would also let digits of other scripts
// through.
QString digitsOf(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    if (c >= u'0' && c <= u'9') out.append(c);
  }
  return out;
}

// Latin letters of the lower-case Cyrillic alphabet, а (U+0430) to я (U+044F).
constexpr const char* cyrillicToLatin[32] = {
    "a", "b", "v", "g", "d", "e", "zh", "z",  "i",  "y",   "k", "l", "m", "n", "o",  "p",
    "r", "s", "t", "u", "f", "h", "ts", "ch", "sh", "sch", "",  "y", "",  "e", "yu", "ya"};

}  // namespace

namespace {

template <class J>
Profile readProfile(const J& j) {
  requireObject(j, "profile");
  Profile p;
  p.id = readRequiredText(j, "id");
  p.displayName = readTextOrEmpty(j, "display_name");
  p.nickname = readOptionalText(j, "nickname");
  p.phone = readOptionalText(j, "phone");
  p.yandexId = readOptionalText(j, "yandex_id");
  return p;
}

}  // namespace

Profile Profile::fromJson(const Json& j) { return readProfile(j); }

Profile Profile::fromRow(const Row& j) { return readProfile(j); }

// Only the name and nickname can change; id, phone and yandexId carry over.
Profile Profile::copyWith(const Patch& patch) const {
  Profile p = *this;
  applyPatch(p.displayName, patch.displayName);
  applyPatch(p.nickname, patch.nickname);
  return p;
}

QString Profile::label() const {
  const QString name = trimText(displayName);
  if (!name.isEmpty()) return name;
  // An empty nickname or phone counts as absent, so the label is never a bare "@" or "+" because
  // of one.
  if (nickname && !nickname->isEmpty()) return QStringLiteral("@") + *nickname;
  if (!phone || phone->isEmpty()) return l10n::tr("Без имени");
  return formatPhone(*phone);
}

QString formatPhone(const QString& phone) {
  const QString d = digitsOf(phone);
  if (d.size() == 11 && d[0] == u'7') {
    return QStringLiteral("+7 %1 %2-%3-%4").arg(d.mid(1, 3), d.mid(4, 3), d.mid(7, 2), d.mid(9, 2));
  }
  return QStringLiteral("+") + d;
}

// The length is checked after the rewriting. "8 (900) 000-12-34" and "900 000-12-34" both give
// "+79000001234", and a number already in that form comes back unchanged.
std::optional<QString> normalizePhone(const QString& text) {
  QString d = digitsOf(text);
  if (d.size() == 11 && d[0] == u'8') {
    d[0] = u'7';
  } else if (d.size() == 10 && d[0] == u'9') {
    d.prepend(u'7');
  }
  if (d.size() < 10 || d.size() > 15) return std::nullopt;
  return QStringLiteral("+") + d;
}

QString nicknameRules() { return l10n::tr("От 3 до 32 латинских букв, цифр или _"); }

std::optional<QString> normalizeNickname(const QString& text) {
  // \A and \z tie the match to the whole text; a $ would also accept a trailing line break.
  static const QRegularExpression valid(QStringLiteral("\\A[a-z0-9_]{3,32}\\z"));
  QString s = trimText(text);
  qsizetype at = 0;
  while (at < s.size() && s[at] == u'@') ++at;
  // Lower-casing comes before the match, since the pattern has no capitals: " @Anna_1" gives
  // "anna_1". A space after the "@" stays and fails the match.
  s = s.mid(at).toLower();
  if (!valid.match(s).hasMatch()) return std::nullopt;
  return s;
}

QString suggestNickname(const QString& name) {
  // Lower-casing first lets the 32-entry table serve capitals too; ё lies outside its range and
  // has its own branch below.
  const QString lower = name.toLower();
  QString out;
  out.reserve(lower.size());
  for (QChar c : lower) {
    const char16_t u = c.unicode();
    if (u >= 0x0430 && u <= 0x044F) {
      out.append(QLatin1String(cyrillicToLatin[u - 0x0430]));
    } else if (u == 0x0451) {  // ё
      out.append(u'e');
    } else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_') {
      out.append(c);
    } else {
      out.append(u'_');
    }
  }
  // Runs of "_" shrink to one, so removing a single one at each end is enough: "Анна-Мария!"
  // becomes "anna_mariya_" and then "anna_mariya".
  QString collapsed;
  collapsed.reserve(out.size());
  for (QChar c : out) {
    if (c == u'_' && collapsed.endsWith(u'_')) continue;
    collapsed.append(c);
  }
  if (collapsed.startsWith(u'_')) collapsed.remove(0, 1);
  if (collapsed.endsWith(u'_')) collapsed.chop(1);
  collapsed.truncate(32);
  return collapsed.size() >= 3 ? collapsed : QString();
}

}  // namespace models
