#pragma once
// A user as others see them, and the display and wire forms of phone numbers
// and nicknames used by sign-in, invitations and the nickname dialog.

#include "models/json.h"

#include <QString>

#include <optional>

namespace models {

// Read only: the user's own name and nickname change through the repository.
struct Profile {
  QString id;
  std::optional<QString> nickname;  // without "@"
  QString displayName;
  std::optional<QString> phone;
  std::optional<QString> yandexId;  // set when linked with Yandex ID

  struct Patch {
    Clearable<QString> nickname{};
    std::optional<QString> displayName{};
  };

  static Profile fromJson(const Json& j);
  // The same reading of a row of a parsed document.
  static Profile fromRow(const Row& j);
  Profile copyWith(const Patch& patch) const;

  // The trimmed display name, else "@nickname", else the formatted phone,
  // else "Без имени".
  QString label() const;
};

// "+7 900 000-12-34" for an 11-digit number starting with 7, else "+" and the digits.
QString formatPhone(const QString& phone);
// "+" and 10 to 15 digits (a leading 8 of 11 digits becomes 7; 10 digits
// starting with 9 get a 7 in front), or nothing when it is no phone number.
std::optional<QString> normalizePhone(const QString& text);

// The nickname rule as the user reads it (translated).
QString nicknameRules();
// Trimmed, without leading "@", lower case; nothing unless 3 to 32 of a-z, 0-9, _.
std::optional<QString> normalizeNickname(const QString& text);
// A nickname proposed from a display name (Cyrillic transliterated), or the
// empty text when fewer than 3 characters remain.
QString suggestNickname(const QString& name);

}  // namespace models
