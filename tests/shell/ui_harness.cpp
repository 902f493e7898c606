#include "ui_harness.h"

#include <QDir>
#include <QPixmap>

namespace shell::testing {

QString screenshotPath(const QString& name) {
  const QString folder = QStringLiteral(DAYBERN_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

void saveGrab(QWidget* widget, const QString& name) { widget->grab().save(screenshotPath(name)); }

}  // namespace shell::testing
