#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QtDebug>

namespace platform {

bool UrlOpener::isAllowed(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return !url.host().isEmpty();
  if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
    return !url.path().isEmpty();
  return false;
}

bool DesktopUrlOpener::open(const QUrl& url) {
  if (!isAllowed(url)) {
    // The link may come from another user: say which kind was refused, not the link.
    qWarning().noquote() << "Ссылка не открыта: схема" << url.scheme() << "не поддерживается";
    return false;
  }
  return QDesktopServices::openUrl(url);
}

bool RecordingUrlOpener::open(const QUrl& url) {
  if (!isAllowed(url)) return false;
  opened_.push_back(url);
  return result_;
}

}  // namespace platform
