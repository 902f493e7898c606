#pragma once
// Every screen of the organiser as a person reviews it: the real root view
// on the demo data, each screen reached the way a user gets there, in every
// look (light and dark, Russian and English, narrow and wide). The program
// daybern-screens (scripts/screens) saves them as pictures; the test
// ScreenTable checks each with the layout checker.

#include "ui_harness.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace screens {

struct Look {
  bool dark = false;
  bool english = false;
  int width = 1280;
  // "light_ru_wide"
  QString name() const;
};
// Both themes, both languages, 400 and 1280 pixels wide.
std::vector<Look> looks();

// The demo program in a window of the look: signed in as the demo user, on
// the demo data, in virtual time. One window goes through every screen.
std::unique_ptr<shell::testing::UiHarness> demoWindow(const Look& look);

struct Screen {
  const char* name;
  // Opens the screen in the window; returns the widget to look at (the
  // window, or a dialog's card), null when the screen did not open.
  std::function<QWidget*(shell::testing::UiHarness&)> open;
};
// In the order a window goes through them: the sign-in screen (which signs
// out) comes last.
const std::vector<Screen>& screenTable();
// Back to the shell's first section: every dialog and pushed page closed, no
// project open.
void closeScreen(shell::testing::UiHarness& h);

}  // namespace screens
