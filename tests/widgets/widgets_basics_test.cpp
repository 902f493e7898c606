#include "widgets/app_logo.h"
#include "widgets/divider.h"
#include "widgets/flow_layout.h"
#include "widgets/max_width.h"
#include "widgets/screen_size_of.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QSvgRenderer>

using namespace widgets;

// A tall translucent fill drawn in bands leaves the very pixels one fill
// leaves: at whole and fractional scales and offsets, with and without
// antialiasing, and an opaque colour or a short rect as one fill.
TEST(FillInBandsTest, PaintsWhatOneFillPaints) {
  struct Case {
    double scale, dy;
    QRectF rect;
    int alpha;
  };
  const Case cases[] = {
      {1, 0, QRectF(3, 0, 1, 700), 90},        {1, 7, QRectF(0, 0.4, 20, 333.3), 8},
      {1.5, 0, QRectF(2.25, 1.7, 1, 400), 90}, {2, -3.5, QRectF(0, 10, 5, 250), 200},
      {1.25, 0, QRectF(1, 5, 3, 40), 90},      {1, 0, QRectF(0, 0, 4, 500), 255},
  };
  for (const Case& c : cases) {
    for (bool antialiased : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.scale << " " << c.dy << " " << c.rect.top() << " " << antialiased);
      const QColor color(40, 90, 200, c.alpha);
      const auto paint = [&](bool banded) {
        QImage image(32, 1200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        painter.translate(0, c.dy);
        painter.scale(c.scale, c.scale);
        if (banded) {
          fillInBands(painter, c.rect, color);
        } else {
          painter.fillRect(c.rect, color);
        }
        return image;
      };
      EXPECT_TRUE(paint(true) == paint(false));
    }
  }
}

TEST(MaxWidthTest, LimitsAndCentresItsChild) {
  struct Case {
    int available;
    double maxWidth;
    int childX, childWidth;
  };
  const Case cases[] = {
      {500, 720, 0, 500},     // narrower space is used as it is
      {1000, 720, 140, 720},  // centred
      {720, 720, 0, 720},
      {901, 900, 0, 900},
  };
  for (const Case& c : cases) {
    auto* child = new QLabel("x");
    MaxWidth box(child, c.maxWidth);
    box.resize(c.available, 300);
    box.show();
    EXPECT_EQ(child->geometry(), QRect(c.childX, 0, c.childWidth, 300)) << c.available;
  }
}

TEST(MaxWidthTest, FollowsResizesAndNewLimits) {
  auto* child = new QWidget;
  MaxWidth box(child, 760);
  box.resize(1200, 400);
  box.show();
  EXPECT_EQ(child->width(), 760);
  box.resize(600, 400);
  EXPECT_EQ(child->geometry(), QRect(0, 0, 600, 400));
  box.setMaxWidth(400);
  EXPECT_EQ(child->geometry(), QRect(100, 0, 400, 400));
  EXPECT_EQ(child->parentWidget(), &box);
}

// Items of one row of a flow share the row's middle, whatever their heights
// (a button beside a heading); a wrapped row has its own.
TEST(FlowLayoutTest, ItemsOfARowShareItsMiddle) {
  QWidget box;
  auto* flow = new FlowLayout(&box, 10, 4);
  flow->setContentsMargins(0, 0, 0, 0);
  const auto item = [&](int width, int height) {
    auto* w = new QWidget;
    w->setFixedSize(width, height);
    flow->addWidget(w);
    return w;
  };
  QWidget* heading = item(100, 20);
  QWidget* button = item(80, 44);
  QWidget* wrapped = item(150, 10);  // no room beside them at 240
  box.resize(240, flow->heightForWidth(240));
  box.show();
  EXPECT_EQ(heading->geometry(), QRect(0, 12, 100, 20));
  EXPECT_EQ(button->geometry(), QRect(110, 0, 80, 44));
  EXPECT_EQ(wrapped->geometry(), QRect(0, 48, 150, 10));
  EXPECT_EQ(box.height(), 58);
}

TEST(ScreenSizeOfTest, UsesTheWindowWidth) {
  QWidget window;
  auto* inner = new QWidget(&window);
  inner->resize(100, 100);
  window.resize(599, 400);
  EXPECT_EQ(screenSizeOf(inner), core::ScreenSize::compact);
  EXPECT_TRUE(isCompact(inner));
  window.resize(600, 400);
  EXPECT_EQ(screenSizeOf(inner), core::ScreenSize::medium);
  window.resize(1100, 400);
  EXPECT_EQ(screenSizeOf(inner), core::ScreenSize::expanded);
  EXPECT_FALSE(isCompact(&window));
}

TEST(AppLogoTest, DrawsOurLogoAtItsSize) {
  QSvgRenderer renderer(AppLogo::svg());
  ASSERT_TRUE(renderer.isValid());
  AppLogo logo(48);
  EXPECT_EQ(logo.size(), QSize(48, 48));
  EXPECT_EQ(logo.sizeHint(), QSize(48, 48));
  const QImage image = logo.grab().toImage();
  ASSERT_FALSE(image.isNull());
  // The tile is brand indigo in its middle band, transparent in its corner.
  const QColor centreLeft = image.pixelColor(image.width() / 10, image.height() / 2);
  EXPECT_GT(centreLeft.blue(), centreLeft.red());
  EXPECT_GT(centreLeft.alpha(), 200);
}

// Without a font that has Cyrillic, Qt draws boxes and says nothing.
TEST(UiFont, HasCyrillicGlyphs) {
  const QFont font = QApplication::font();
  const QFontMetrics metrics(font);
  EXPECT_TRUE(metrics.inFontUcs4(U'Ж')) << font.family().toStdString();
  EXPECT_TRUE(metrics.inFontUcs4(U'ё')) << font.family().toStdString();
  const QRawFont raw = QRawFont::fromFont(font);
  ASSERT_TRUE(raw.isValid());
  EXPECT_TRUE(raw.supportsCharacter(QChar(u'Ж'))) << raw.familyName().toStdString();
}
