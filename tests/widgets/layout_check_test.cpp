// The layout checker the screen tests share: each kind of fault it names,
// and a sound panel it leaves alone.
#include "layout_check.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace layout_check_test {

using testing_layout::layoutFaults;

// A button whose label goes on to a second line where it is narrower than
// its one line.
class WrappingButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;
  // The minimum width is kept at 10, so a button squeezed to 40 pixels is not at fault for its
  // width. Its missing height is then the one fault left to find.
  QSize minimumSizeHint() const override { return {10, QPushButton::sizeHint().height()}; }
  bool hasHeightForWidth() const override { return true; }
  // Any width below the one-line hint costs two lines' height. At 40 pixels wide the button needs
  // twice its hint.
  int heightForWidth(int width) const override {
    const QSize one = QPushButton::sizeHint();
    return width < one.width() ? 2 * one.height() : one.height();
  }
};

// A light panel with one label that the case spoils.
struct Panel {
  Panel() {
    // The panel paints its own white ground under black text, so the contrast found does not
    // depend on the desktop's palette.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    window.setPalette(palette);
    window.resize(300, 200);
    label = new QLabel(QStringLiteral("Купить хлеб"), &window);
    // The label is placed by hand, with no layout to undo what a case does to it. It starts well
    // inside the 300 by 200 window; moved to x 250, its 200 pixels would end at 450 and leave the
    // window.
    label->setGeometry(10, 10, 200, 30);
    window.show();
  }
  QWidget window;
  QLabel* label;
};

TEST(LayoutCheck, NamesEachFaultAndPassesASoundPanel) {
  const struct {
    const char* name;
    std::function<void(Panel&)> spoil;
    const char* fault;  // empty: sound
  } cases[] = {
      {"sound", [](Panel&) {}, ""},
      {"clipped", [](Panel& p) { p.label->resize(20, 30); }, "text clipped"},
      {"cut off below", [](Panel& p) { p.label->resize(200, 6); }, "text cut off"},
      {"wrapped text cut off",
       [](Panel& p) {
         p.label->setWordWrap(true);
         p.label->setText(QString(QStringLiteral("слово ")).repeated(30));
       },
       "text cut off"},
      {"outside its parent", [](Panel& p) { p.label->move(250, 10); }, "outside its parent"},
      {"zero size", [](Panel& p) { p.label->resize(0, 30); }, "zero size"},
      {"pale on white",
       [](Panel& p) {
         QPalette palette = p.label->palette();
         palette.setColor(QPalette::WindowText, QColor(0xDD, 0xDD, 0xDD));
         p.label->setPalette(palette);
       },
       "contrast"},
      {"a button narrower than its text",
       [](Panel& p) {
         auto* button = new QPushButton(QStringLiteral("Сохранить изменения"), &p.window);
         button->setGeometry(10, 100, 40, 30);
         button->show();
       },
       "smaller"},
      {"a wrapping button not as tall as its lines",
       [](Panel& p) {
         auto* button = new WrappingButton(QStringLiteral("Сохранить изменения"), &p.window);
         // The height is that of the one-line hint, while heightForWidth(40) asks for double, so
         // the second line has no room.
         button->setGeometry(10, 100, 40, button->sizeHint().height());
         button->show();
       },
       "smaller"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new panel for each case keeps one case's damage out of the next. It is already shown when
    // it is spoiled, so the checker sees the widgets as visible.
    Panel p;
    c.spoil(p);
    const QStringList faults = layoutFaults(&p.window);
    if (QByteArray(c.fault).isEmpty()) {
      EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    } else {
      // Exactly one fault is expected: a single flaw must not be reported under several names. The
      // assertion also guards the access to faults[0] below.
      ASSERT_EQ(faults.size(), 1) << faults.join('\n').toStdString();
      EXPECT_TRUE(faults[0].contains(QLatin1String(c.fault))) << faults[0].toStdString();
    }
  }
}

TEST(LayoutCheck, ContrastRatiosOfKnownPairs) {
  // Black on white is the top of the scale at 21, and equal colours give its bottom, 1. The grey
  // between them comes to 4.48, just under the 4.5 that WCAG asks of normal text, so a small error
  // in the formula would matter there.
  EXPECT_NEAR(testing_layout::contrastRatio(qRgb(0, 0, 0), qRgb(255, 255, 255)), 21.0, 0.01);
  EXPECT_NEAR(testing_layout::contrastRatio(qRgb(0x77, 0x77, 0x77), qRgb(255, 255, 255)), 4.48,
              0.01);
  EXPECT_DOUBLE_EQ(testing_layout::contrastRatio(qRgb(9, 99, 199), qRgb(9, 99, 199)), 1.0);
}

}  // namespace layout_check_test
