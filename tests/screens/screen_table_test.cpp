// Every screen of the screen table, in every look, as the layout checker sees
// it: texts that fit, widgets inside their parents, text that reads.
#include "screen_table.h"
#include "layout_check.h"

#include <gtest/gtest.h>

namespace screen_table_test {

TEST(ScreenTable, EveryScreenIsSoundInEveryLook) {
  for (const screens::Look& look : screens::looks()) {
    auto window = screens::demoWindow(look);
    for (const screens::Screen& screen : screens::screenTable()) {
      const QString what = QLatin1String(screen.name) + QLatin1Char(' ') + look.name();
      SCOPED_TRACE(what.toStdString());
      QWidget* shown = screen.open(*window);
      EXPECT_NE(shown, nullptr) << "did not open";
      if (shown) testing_layout::expectSound(shown, what);
      screens::closeScreen(*window);
    }
  }
}

}  // namespace screen_table_test
