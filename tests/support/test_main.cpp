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
  return RUN_ALL_TESTS();
}
