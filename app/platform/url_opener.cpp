/*
 * Checks a link by its scheme and target, cuts a mail link down to the known fields, and only then
 * hands it on. Both open() methods go through the same two static steps, so the recording one
 * stores the form the desktop one would pass to the system.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QUrlQuery>
#include <QtDebug>

namespace platform {

bool UrlOpener::isAllowed(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return !url.host().isEmpty();
  // These schemes carry their target in the path, not the host, so "mailto:?subject=x" is refused.
  if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
    return !url.path().isEmpty();
  return false;
}

QUrl UrlOpener::openedForm(const QUrl& url) {
  if (url.scheme().toLower() != QLatin1String("mailto") || !url.hasQuery()) return url;
  static const QStringList kept = {QStringLiteral("subject"), QStringLiteral("body"),
                                   QStringLiteral("cc"), QStringLiteral("bcc")};
  const QUrlQuery query(url);
  QList<std::pair<QString, QString>> fields;
  // Values stay percent-encoded from here to the rejoined query, so "Subject=A%26B&attach=x"
  // becomes "Subject=A%26B"; decoded, the %26 would split the field in two.
  for (const auto& [key, value] : query.queryItems(QUrl::FullyEncoded)) {
    if (kept.contains(key, Qt::CaseInsensitive)) fields.push_back({key, value});
  }
  QUrl safe = url;
  if (fields.isEmpty()) {
    // A null query removes the "?" as well.
    safe.setQuery(QString());
  } else {
    QUrlQuery cleaned;
    cleaned.setQueryItems(fields);
    safe.setQuery(cleaned.query(QUrl::FullyEncoded), QUrl::StrictMode);
  }
  return safe;
}

bool DesktopUrlOpener::open(const QUrl& url) {
  if (!isAllowed(url)) {
    // The link may come from another user: say which kind was refused, not the link.
    qWarning().noquote() << "Ссылка не открыта: схема" << url.scheme() << "не поддерживается";
    return false;
  }
  return QDesktopServices::openUrl(openedForm(url));
}

bool RecordingUrlOpener::open(const QUrl& url) {
  if (!isAllowed(url)) return false;
  opened_.push_back(openedForm(url));
  return result_;
}

}  // namespace platform
