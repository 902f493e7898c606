// daybern-screens <folder>: writes every screen of the screen table in every
// look as <folder>/<screen>_<look>.png, for a person to look at. Not a test:
// the test ScreenTable checks the same screens.
#include "screen_table.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: daybern-screens <folder>\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(folder.path())) {
    std::fprintf(stderr, "daybern-screens: cannot make %s\n", argv[1]);
    return 1;
  }
  int written = 0;
  int failed = 0;
  for (const screens::Look& look : screens::looks()) {
    auto window = screens::demoWindow(look);
    for (const screens::Screen& screen : screens::screenTable()) {
      const QString name = QStringLiteral("%1_%2.png").arg(QLatin1String(screen.name), look.name());
      QWidget* shown = screen.open(*window);
      // The whole window, dialogs and all; a screen that did not open is named.
      if (!shown || !window->app->grab().toImage().save(folder.filePath(name))) {
        std::fprintf(stderr, "daybern-screens: %s did not open\n", qPrintable(name));
        ++failed;
      } else {
        ++written;
      }
      screens::closeScreen(*window);
    }
  }
  std::printf("%d pictures in %s\n", written, qPrintable(folder.absolutePath()));
  return failed == 0 ? 0 : 1;
}
