// The one main of every test program: a Qt application object first, so that
// tests may use the event loop, timers and QLocale as the app does.
#include "platform/providers.h"

#include <gtest/gtest.h>

#include <QEvent>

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
  // A provider shared with a scope that it no longer matches fails the test
  // that reaches it, as it would in a debug build.
  platform::setScopeLeakChecks(true);
  const int result = RUN_ALL_TESTS();
  // Work the last tests left queued (a coroutine whose owner is gone, waiting
  // for a later turn to end quietly) gets its turns, so that it frees its frame
  // and the leak check at exit reports only memory that nothing will free. A
  // turn runs only the calls queued before it: a chain of them needs a turn each.
  for (int turn = 0; turn < 1000; ++turn) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return result;
}
