#include "services/api_auth_service.h"

#include "data/app_exception.h"
#include "l10n/l10n.h"
#include "models/json.h"

#include <QRandomGenerator>
#include <QUrlQuery>
#include <QtDebug>
#include <utility>

namespace services {

namespace {

const QString kLoginCode = QStringLiteral("login_code");
const QString kLoginError = QStringLiteral("login_error");
const QString kState = QStringLiteral("state");

// 128 random bits from the system's source, as URL-safe text.
QString freshState() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(words), sizeof words)
          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::string utf8(const QString& text) { return text.toStdString(); }

// Not a coroutine, so that no temporary is handed to one inside co_await.
QCoro::Task<data::Json> sendWithoutAuth(data::ApiClient& client, const char* method,
                                        const char* path, std::optional<data::Json> body) {
  return client.send(QString::fromLatin1(method), QString::fromLatin1(path),
                     data::SendOptions::withoutAuth(std::move(body)));
}

}  // namespace

QString plainMessage(const QString& text, int limit) {
  QString out;
  out.reserve(std::min<qsizetype>(text.size(), limit));
  for (const QChar c : text) {
    if (out.size() >= limit) break;
    const auto category = c.category();
    const bool control = category == QChar::Other_Control || category == QChar::Other_Format ||
                         category == QChar::Separator_Line ||
                         category == QChar::Separator_Paragraph;
    out.append(control ? QChar(u' ') : c);
  }
  // A cut must not leave half a surrogate pair behind.
  if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
  return out;
}

ApiAuthService::ApiAuthService(data::ApiClient& client, platform::UrlOpener& browser,
                               platform::DeepLinkSource& links, const platform::Clock& clock)
    : client_(client), browser_(browser), links_(links), clock_(clock) {
  // Links that arrive while the program runs; the one it was started with
  // may come later than these, each is handled as it comes.
  linkSubscription_ = links_.links().listen([this](const QString& link) { handleReturn(link); });
  user_ = client_.userId();
  userSubscription_ = client_.userIdChanges().listen([this](const std::optional<QString>& user) {
    const std::optional<QString> previous = std::exchange(user_, user);
    if (user) {
      // Signed in: an earlier reason for the sign-in screen is over.
      if (loginError()) loginError_.add(std::optional<QString>());
      return;
    }
    if (!previous || !client_.sessionEndedByService()) return;
    // Signed out by the service, not by the user: the sign-in screen says why,
    // and that the queue waits for the same account.
    QString text = l10n::tr("Сеанс завершён, войдите снова");
    if (queuedChanges_ && queuedChanges_(*previous) > 0) {
      // The first text is a clause without its full stop: the sentence
      // that follows must not run on from it.
      text += QStringLiteral(". ") +
              l10n::tr(
                  "Неотправленные изменения сохранены и будут отправлены после входа в "
                  "тот же аккаунт.");
    }
    loginError_.add(std::make_optional(text));
  });
  platform::spawn(takeInitialLink(), QStringLiteral("Вход через Яндекс"));
}

ApiAuthService::~ApiAuthService() = default;

QUrl ApiAuthService::yandexStartAddress(const QString& state) const {
  return client_.uri(QStringLiteral("/auth/yandex/start"),
                     {{QStringLiteral("mode"), QStringLiteral("code")}, {kState, state}});
}

QCoro::Task<void> ApiAuthService::takeInitialLink() {
  return jobs_.call("auth.initial_link", [this]() -> platform::Work<void> {
    std::optional<QString> link = co_await links_.initialLink();
    if (link) handleReturn(*link);
  });
}

void ApiAuthService::handleReturn(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!platform::isReturnLink(url)) {
    // Never the link itself: it may carry a login code.
    qInfo().noquote() << "Вход через Яндекс: ссылка не для входа, пропущена";
    return;
  }
  const QUrlQuery query(url);
  const bool hasCode = query.hasQueryItem(kLoginCode);
  const bool hasError = query.hasQueryItem(kLoginError);
  if (!hasCode && !hasError) return;
  const QDateTime now = clock_.now();
  const bool pending = pendingSince_ && *pendingSince_ <= now &&
                       pendingSince_->secsTo(now) <= returnLinkWindowSeconds;
  if (!pending) {
    // Never the link itself: it may carry a login code.
    qInfo().noquote() << "Вход через Яндекс: ссылка входа пришла, когда вход не начат; пропущена";
    return;
  }
  // Any web page can open a return link while a sign-in waits; only the one
  // that carries this attempt's state comes from the page the browser was
  // sent to. Another leaves the attempt waiting for the user's own link.
  if (!pendingState_ || query.queryItemValue(kState, QUrl::FullyDecoded) != *pendingState_) {
    qInfo().noquote() << "Вход через Яндекс: ссылка входа не от этой попытки входа; пропущена";
    return;
  }
  // One answer per sign-in started: a second link cannot replace the first.
  pendingSince_.reset();
  pendingState_.reset();
  if (hasError) {
    const QString error = query.queryItemValue(kLoginError, QUrl::FullyDecoded);
    setLoginError(
        l10n::tr("Вход через Яндекс не выполнен: {error}", {{QStringLiteral("error"), error}}));
    return;
  }
  if (client_.userId()) {
    // A link someone else made could otherwise switch the signed-in account.
    qInfo().noquote() << "Вход через Яндекс: код входа пришёл, когда вход уже выполнен; пропущен";
    return;
  }
  platform::spawn(loginWithCode(query.queryItemValue(kLoginCode, QUrl::FullyDecoded)),
                  QStringLiteral("Вход через Яндекс"));
}

QCoro::Task<void> ApiAuthService::loginWithCode(QString code) {
  return jobs_.call("auth.login_code", [this, code = std::move(code)]() -> platform::Work<void> {
    std::optional<QString> failure;
    try {
      data::Json body = {{"login_code", utf8(code)}};
      co_await login("/auth/login-code", std::move(body));
    } catch (const data::AppException& e) {
      failure = e.message();
    }
    if (failure) setLoginError(*failure);
  });
}

void ApiAuthService::setLoginError(const QString& message) {
  loginError_.add(std::make_optional(plainMessage(message)));
}

QCoro::Task<void> ApiAuthService::login(const char* path, data::Json body) {
  return jobs_.call("auth.login", [this, path, body = std::move(body)]() -> platform::Work<void> {
    data::Json reply = co_await sendWithoutAuth(client_, "POST", path, body);
    const QString malformed = l10n::tr("Ошибка сервера ({code})", {{QStringLiteral("code"), 200}});
    if (!reply.is_object()) throw data::AppException(malformed);
    try {
      client_.setSession(reply);
    } catch (const models::JsonTypeError&) {
      throw data::AppException(malformed);
    }
  });
}

QCoro::Task<bool> ApiAuthService::phoneLoginEnabled() {
  QCoro::Task<PhoneLogin> asking = askPhoneLogin();
  co_return co_await std::move(asking) == PhoneLogin::offered;
}

QCoro::Task<PhoneLogin> ApiAuthService::askPhoneLogin() {
  try {
    data::Json reply = co_await sendWithoutAuth(client_, "GET", "/auth/config", std::nullopt);
    if (!reply.is_object()) co_return PhoneLogin::notOffered;
    auto it = reply.find("phone_login");
    const bool offered = it != reply.end() && it->is_boolean() && it->get<bool>();
    co_return offered ? PhoneLogin::offered : PhoneLogin::notOffered;
  } catch (const data::NetworkException&) {
    co_return PhoneLogin::unreachable;
  } catch (const data::AppException& e) {
    // A service that fails inside is down for the sign-in just the same.
    co_return e.status().value_or(0) >= 500 ? PhoneLogin::unreachable : PhoneLogin::notOffered;
  } catch (const std::exception&) {
    co_return PhoneLogin::notOffered;
  }
}

QCoro::Task<void> ApiAuthService::sendPhoneCode(QString phone) {
  data::Json body = {{"phone", utf8(phone)}};
  co_await sendWithoutAuth(client_, "POST", "/auth/phone/send", std::move(body));
}

QCoro::Task<void> ApiAuthService::verifyPhoneCode(QString phone, QString code) {
  data::Json body = {{"phone", utf8(phone)}, {"code", utf8(models::trimText(code))}};
  co_await login("/auth/phone/verify", std::move(body));
}

QCoro::Task<void> ApiAuthService::startYandexLogin() {
  loginError_.add(std::optional<QString>());
  pendingSince_ = clock_.now();
  pendingState_ = freshState();
  if (!browser_.open(yandexStartAddress(*pendingState_))) {
    pendingSince_.reset();
    pendingState_.reset();
    throw data::AppException(l10n::tr("Не удалось открыть страницу входа Яндекса"));
  }
  co_return;
}

QCoro::Task<void> ApiAuthService::completeYandexWithCode(QString code) {
  return jobs_.call("auth.yandex_code", [this, code = std::move(code)]() -> platform::Work<void> {
    data::Json body = {{"code", utf8(models::trimText(code))}};
    co_await login("/auth/yandex/exchange", std::move(body));
    // Signed in with the pasted code: the browser's return link is not awaited any more.
    pendingSince_.reset();
    pendingState_.reset();
  });
}

QCoro::Task<void> ApiAuthService::signOut() {
  const std::optional<QString> refreshToken = client_.refreshToken();
  client_.clearSession();
  if (!refreshToken) co_return;
  try {
    data::Json body = {{"refresh_token", utf8(*refreshToken)}};
    co_await sendWithoutAuth(client_, "POST", "/auth/logout", std::move(body));
  } catch (const std::exception&) {
    // The local sign-out has happened; the server forgets the token by itself.
  }
}

}  // namespace services
