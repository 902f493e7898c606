#pragma once
// The signed-in user's account: who the repository belongs to, the profiles
// it sees, the server's settings map and pictures, and the per-user services
// (voice parsing, places, data export, the assistant link).
//
// Modes and failures as in data/repository_contract.h; AppRepository is the
// sum of every facet.

#include "data/remote_settings.h"
#include "data/repository_contract.h"
#include "models/profile.h"
#include "models/voice.h"
#include "platform/stream.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace data {

// A background picture kept on the server: its version and bytes.
struct SettingImage {
  QString version;
  QByteArray bytes;
};

class AccountRepository {
 public:
  virtual ~AccountRepository() = default;

  // local: the id of the user the repository belongs to (the same for every
  // facet of one repository)
  virtual QString userId() const = 0;

  // ---- profiles ----
  virtual platform::Stream<TableRows<models::Profile>> watchProfiles() = 0;       // local
  virtual QCoro::Task<void> updateDisplayName(QString displayName) = 0;           // online
  virtual QCoro::Task<void> updateNickname(std::optional<QString> nickname) = 0;  // online
  virtual QCoro::Task<bool> isNicknameAvailable(QString nickname) = 0;            // online

  // ---- settings and pictures ----
  // local: a new listener gets the last value first
  virtual platform::Stream<RemoteSettings> watchSettings() = 0;
  // online: keys to values, a null value removes the key
  virtual QCoro::Task<void> patchSettings(nlohmann::ordered_json changes) = 0;
  virtual QCoro::Task<void> putSettingImage(QString slot, QString version,
                                            QByteArray bytes) = 0;  // online
  // online: nothing when the server has no picture in the slot
  virtual QCoro::Task<std::optional<SettingImage>> getSettingImage(QString slot) = 0;

  // ---- other services ----
  virtual QCoro::Task<models::VoiceDraft> parseVoice(
      QString text, models::VoiceKind prefer,
      std::optional<QString> timeZone) = 0;  // online
  // online: the place label, or nothing
  virtual QCoro::Task<std::optional<QString>> placeAt(double latitude, double longitude) = 0;
  virtual QCoro::Task<std::vector<models::PlaceSuggestion>> suggestPlaces(
      QString query) = 0;                                         // online
  virtual QCoro::Task<QUrl> exportUrl() = 0;                      // online
  virtual QCoro::Task<models::AliceStatus> getAliceStatus() = 0;  // online
  virtual QCoro::Task<void> unlinkAlice() = 0;                    // online
};

}  // namespace data
