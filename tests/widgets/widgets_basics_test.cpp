#include "widgets/app_logo.h"
#include "widgets/divider.h"
#include "widgets/elided_label.h"
#include "widgets/flow_layout.h"
#include "widgets/max_width.h"
#include "widgets/screen_size_of.h"
#include "widgets/wrapped_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QSvgRenderer>

#include <vector>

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

// The kit's elision is Qt's own for every text that can be shown, and costs
// what the width can show for one of megabytes.
TEST(ElidedTextTest, MatchesQtForOrdinaryTexts) {
  const QFontMetrics fm(QApplication::font());
  const QFontMetricsF fmf(QApplication::font());
  const QString latin = QStringLiteral("Buy milk and bread on the way home ");
  const QString cyrillic = QStringLiteral("Купить молоко и хлеб по дороге домой, ёж ");
  const QString emoji =
      QStringLiteral("Отпуск 🏖️ 👨‍👩‍👧 🇷🇺 и ещё 😀 ");
  const QString accents = QStringLiteral("e\u0301a\u0300 ");
  struct Case {
    const char* name;
    QString text;
  };
  const std::vector<Case> cases = {
      {"empty", QString()},
      {"short latin", QStringLiteral("Milk")},
      {"short cyrillic", QStringLiteral("Молоко")},
      {"short emoji", QStringLiteral("😀👍")},
      {"long latin", latin.repeated(40)},
      {"long cyrillic", cyrillic.repeated(40)},
      {"long emoji", emoji.repeated(40)},
      {"long accents", accents.repeated(300)},
      {"narrow letters", QStringLiteral("il.|").repeated(400)},
      {"mixed", (latin + cyrillic + emoji).repeated(30)},
  };
  for (const Case& c : cases) {
    for (const Qt::TextElideMode mode :
         {Qt::ElideRight, Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideNone}) {
      for (const int width : {0, 1, 40, 200, 640}) {
        SCOPED_TRACE(testing::Message() << c.name << " mode " << mode << " width " << width);
        EXPECT_EQ(elidedText(fm, c.text, mode, width), fm.elidedText(c.text, mode, width));
        EXPECT_EQ(elidedText(fmf, c.text, mode, width), fmf.elidedText(c.text, mode, width));
      }
    }
  }
}

TEST(ElidedTextTest, ElidesATextOfMegabytesByItsStart) {
  const QFontMetrics fm(QApplication::font());
  // A surrogate pair at every cut a bound could fall on.
  const QString huge = QStringLiteral("Задача 😀 ").repeated(200'000);
  ASSERT_GE(huge.size(), 2'000'000);
  const QString reference = huge.left(4000);
  for (const Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideLeft, Qt::ElideMiddle}) {
    SCOPED_TRACE(mode);
    const QString shown = elidedText(fm, huge, mode, 300);
    EXPECT_LE(fm.horizontalAdvance(shown), 300);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LT(shown.size(), 200);
    for (qsizetype i = 0; i < shown.size(); ++i) {
      // Never half a pair.
      if (shown[i].isHighSurrogate()) {
        EXPECT_TRUE(i + 1 < shown.size() && shown[i + 1].isLowSurrogate());
      }
      if (shown[i].isLowSurrogate()) {
        EXPECT_TRUE(i > 0 && shown[i - 1].isHighSurrogate());
      }
    }
  }
  // The start shown is the start Qt shows of a text that long.
  EXPECT_EQ(elidedText(fm, huge, Qt::ElideRight, 300),
            fm.elidedText(reference, Qt::ElideRight, 300));
  const QStringList lines = wrappedText(huge, QApplication::font(), 300, 3);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
}
