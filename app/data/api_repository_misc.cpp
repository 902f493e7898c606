// The user's settings and background pictures on the server, the profile,
// and the services the client only asks: voice commands, places, the data
// export and the link with the voice assistant.

#include "data/api_repository.h"
#include "data/api_repository_ops.h"
#include "models/json.h"

#include <QLocale>

#include <cmath>
#include <functional>

namespace data {

namespace {

// A record read from an answer; an answer the reader refuses fails the call
// like any other failure the user can read.
template <typename T>
T readAnswer(const std::function<T()>& read) {
  // An AppException passes through unchanged, so its own kind and status survive. Its handler has
  // to stand before the general one, which turns other standard exceptions, such as a JSON type
  // error, into UnreadableRecord.
  try {
    return read();
  } catch (const AppException&) {
    throw;
  } catch (const std::exception&) {
    throw AppException(ErrorKind::UnreadableRecord);
  }
}

// The switch has no default, so a compiler can warn when a new kind is added. Until it gets a
// case, such a kind is sent as "unknown".
QString voiceKindName(models::VoiceKind kind) {
  switch (kind) {
    case models::VoiceKind::task:
      return QStringLiteral("task");
    case models::VoiceKind::event:
      return QStringLiteral("event");
    case models::VoiceKind::note:
      return QStringLiteral("note");
    case models::VoiceKind::unknown:
      break;
  }
  return QStringLiteral("unknown");
}

}  // namespace

namespace ops {

// Uses the shortest text that reads back as the same double, then makes whole numbers look like
// decimals: 55 becomes "55.0", while 55.75 and 1e-07 stay as they are.
QString coordinateText(double value) {
  QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
  // Infinity and NaN are excluded, since their text has neither a point nor, in general, an
  // exponent and would otherwise gain a meaningless ".0".
  if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
    text += QStringLiteral(".0");
  return text;
}

}  // namespace ops

// ---- settings and pictures ----------------------------------------------------

QCoro::Task<void> ApiRepository::patchSettings(nlohmann::ordered_json changes) {
  return engine_.jobs().call("repository.patch_settings", patchSettingsJob(std::move(changes)));
}

platform::Work<void> ApiRepository::patchSettingsJob(nlohmann::ordered_json changes) {
  // The changes are wrapped under "data", the same key from which the answer is read below.
  QCoro::Task<Json> request =
      client_.patch(QStringLiteral("/settings"), Json{{"data", std::move(changes)}});
  const Json reply = co_await std::move(request);
  if (engine_.disposed()) co_return;
  RemoteSettings next{Json::object()};
  if (reply.is_object()) {
    auto data = reply.find("data");
    if (data != reply.end() && data->is_object()) next.data = *data;
  }
  // What gets stored is the settings object from the answer, not a local merge of the changes, so
  // the server decides the result.
  engine_.storeSettings(std::move(next));
}

QCoro::Task<void> ApiRepository::putSettingImage(QString slot, QString version, QByteArray bytes) {
  // JSON strings can't carry raw bytes, so the picture travels as base64, which turns every 3
  // bytes into 4 characters. getSettingImage reverses this.
  Json body = {{"version", version.toStdString()}, {"data", bytes.toBase64().toStdString()}};
  // The lambda is called on the spot to build the options, so its reference to body is no longer
  // in use when send() starts. The body is moved from and must not be read afterwards.
  QCoro::Task<Json> request = client_.send(
      QStringLiteral("PUT"), QStringLiteral("/settings/images/") + pathSegment(slot), [&body] {
        SendOptions options;
        options.body = std::move(body);
        return options;
      }());
  co_await std::move(request);
}

QCoro::Task<std::optional<SettingImage>> ApiRepository::getSettingImage(QString slot) {
  // Declared outside the try block because it is read after the handlers. An empty result covers
  // both an unreachable server and a picture the server doesn't have; other errors reach the
  // caller.
  Json reply;
  try {
    QCoro::Task<Json> request =
        client_.get(QStringLiteral("/settings/images/") + pathSegment(slot));
    reply = co_await std::move(request);
  } catch (const NetworkException&) {
    // No way to ask: the pictures keep what they have.
    co_return std::nullopt;
  } catch (const AppException& error) {
    // Decided by the status, never by the message, whose language varies.
    if (error.status() == 404) co_return std::nullopt;
    throw;
  }
  SettingImage image;
  image.version = ops::textOf(reply, "version");
  // Base64 uses only ASCII characters, so the conversion to Latin-1 loses nothing.
  image.bytes = QByteArray::fromBase64(ops::textOf(reply, "data").toLatin1());
  co_return image;
}

// ---- profile ------------------------------------------------------------------

QCoro::Task<void> ApiRepository::updateDisplayName(QString displayName) {
  return engine_.jobs().call("repository.update_display_name",
                             updateDisplayNameJob(std::move(displayName)));
}

platform::Work<void> ApiRepository::updateDisplayNameJob(QString displayName) {
  // The name is trimmed before it is sent, and the profile table takes the row from the answer, so
  // the shown name changes only once the server has accepted it.
  QCoro::Task<Json> request = client_.patch(
      QStringLiteral("/me"), Json{{"display_name", models::trimText(displayName).toStdString()}});
  const Json row = co_await std::move(request);
  if (engine_.disposed()) co_return;
  engine_.tables().profiles.putJson(ops::rowsOf(row));
}

QCoro::Task<void> ApiRepository::updateNickname(std::optional<QString> nickname) {
  return engine_.jobs().call("repository.update_nickname", updateNicknameJob(std::move(nickname)));
}

platform::Work<void> ApiRepository::updateNicknameJob(std::optional<QString> nickname) {
  // No nickname is sent as an explicit null rather than by leaving the key out, so the request
  // still names the field to be changed. Unlike the display name, the text is not trimmed here.
  QCoro::Task<Json> request =
      client_.patch(QStringLiteral("/me"),
                    Json{{"nickname", nickname ? Json(nickname->toStdString()) : Json(nullptr)}});
  const Json row = co_await std::move(request);
  if (engine_.disposed()) co_return;
  engine_.tables().profiles.putJson(ops::rowsOf(row));
}

QCoro::Task<bool> ApiRepository::isNicknameAvailable(QString nickname) {
  QCoro::Task<Json> request = client_.get(QStringLiteral("/nicknames/") + pathSegment(nickname));
  const Json reply = co_await std::move(request);
  // Anything other than a JSON true counts as taken, so an unexpected answer never presents a
  // nickname as free.
  co_return reply.is_object() && reply.value("available", Json(false)) == Json(true);
}

// ---- other services -----------------------------------------------------------

QCoro::Task<models::VoiceDraft> ApiRepository::parseVoice(QString text, models::VoiceKind prefer,
                                                          std::optional<QString> timeZone) {
  Json body = Json::object();
  body["text"] = text.toStdString();
  // The preferred kind is sent by name, so the numeric values of the enum can change without
  // affecting the request.
  body["prefer"] = voiceKindName(prefer).toStdString();
  // The zone name is optional, but the offset below is always sent. It is the device's offset at
  // this moment: at UTC+05:30, 19800 seconds give 330, and at UTC-03:30 the result is -210.
  if (timeZone) body["tz"] = timeZone->toStdString();
  // offsetFromUtc is whole seconds; the division truncates toward zero.
  body["utc_offset_min"] = engine_.clock().now().toLocalTime().offsetFromUtc() / 60;
  QCoro::Task<Json> request = client_.post(QStringLiteral("/voice/parse"), std::move(body));
  const Json reply = co_await std::move(request);
  // Capturing reply by reference is fine here, because readAnswer calls the reader before it
  // returns and reply lives until the coroutine ends.
  co_return readAnswer<models::VoiceDraft>(
      [&reply] { return models::VoiceDraft::fromJson(reply); });
}

QCoro::Task<std::optional<QString>> ApiRepository::placeAt(double latitude, double longitude) {
  // Both numbers go through coordinateText, so whole degrees are sent with a decimal part.
  QCoro::Task<Json> request = client_.get(
      QStringLiteral("/geo/reverse"), {{QStringLiteral("lat"), ops::coordinateText(latitude)},
                                       {QStringLiteral("lon"), ops::coordinateText(longitude)}});
  const Json reply = co_await std::move(request);
  co_return ops::optionalTextOf(reply, "value");
}

QCoro::Task<std::vector<models::PlaceSuggestion>> ApiRepository::suggestPlaces(QString query) {
  QCoro::Task<Json> request =
      client_.get(QStringLiteral("/geo/suggest"), {{QStringLiteral("q"), query}});
  const Json reply = co_await std::move(request);
  // Stays empty when the reply has no "items" array, so the caller sees no suggestions rather than
  // an error.
  std::vector<models::PlaceSuggestion> places;
  if (reply.is_object() && reply.contains("items") && reply["items"].is_array()) {
    // The order of the answer is kept. One item that can't be read throws out of the loop, and the
    // whole call fails instead of returning a partial list.
    for (const Json& item : reply["items"])
      places.push_back(readAnswer<models::PlaceSuggestion>(
          [&item] { return models::PlaceSuggestion::fromJson(item); }));
  }
  co_return places;
}

QCoro::Task<QUrl> ApiRepository::exportUrl() {
  // The request has no parameters, but an empty object is still sent as its body.
  QCoro::Task<Json> request = client_.post(QStringLiteral("/export"), Json::object());
  const Json reply = co_await std::move(request);
  co_return ops::addressOf(client_, reply);
}

QCoro::Task<models::AliceStatus> ApiRepository::getAliceStatus() {
  QCoro::Task<Json> request = client_.get(QStringLiteral("/alice/status"));
  const Json reply = co_await std::move(request);
  // A reply that can't be read as a status reaches the caller as UnreadableRecord, the same as for
  // a voice draft.
  co_return readAnswer<models::AliceStatus>(
      [&reply] { return models::AliceStatus::fromJson(reply); });
}

QCoro::Task<void> ApiRepository::unlinkAlice() {
  // The answer is awaited only for its failure; no local state changes, so a caller that shows the
  // link has to ask getAliceStatus again.
  QCoro::Task<Json> request = client_.del(QStringLiteral("/alice/link"));
  co_await std::move(request);
}

}  // namespace data
