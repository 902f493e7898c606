// The one main of every test program: a Qt application object first, so that
// tests may use the event loop, timers and QLocale as the app does.
#include <gtest/gtest.h>

#ifdef DAYBERN_GUI_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  TestApplication app(argc, argv);
  // A folder's tests share one program; each ctest entry keeps the name of
  // its own test, and with it its own settings and data folders.
  const QString name = qEnvironmentVariable("DAYBERN_TEST_NAME");
  if (!name.isEmpty()) QCoreApplication::setApplicationName(name);
  return RUN_ALL_TESTS();
}
