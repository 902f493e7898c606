// The look: metrics, icons, the theme's palette and style sheet, the
// desktop's colour-scheme preference, and the backdrops painted under pages.
#include "widgets/theme.h"
#include "layout_check.h"
#include "platform/system_color_scheme.h"
#include "widgets/backdrop.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/screen_size_of.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <cmath>

using namespace widgets;
using state::Appearance;
using state::BackgroundKind;
using state::BackgroundStyle;

namespace {

// Alpha FF makes it opaque; the backdrop cases use it both as the stored colour and as the layer
// beneath the veil when they compute the expected result.
constexpr QRgb kWhite = 0xFFFFFFFF;

// Within 3 of each channel: JPEG and blending round.
bool near(QColor a, QColor b, int tolerance = 3) {
  // Alpha is not compared, so a transparent pixel could pass by its colour channels alone; the
  // icon test therefore checks alpha separately.
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colour of top laid at alpha over bottom, channel by channel: bottom + (top - bottom) ×
// alpha, rounded. A channel of 255 under one of 20 at 0.75 gives 78.75, so 79. The alpha bytes of
// both inputs are ignored and the result is opaque; alpha 0 gives bottom, 1 gives top.
QColor over(QRgb bottom, QRgb top, double alpha) {
  const auto mix = [&](int b, int t) { return static_cast<int>(std::lround(b + (t - b) * alpha)); };
  return QColor(mix(qRed(bottom), qRed(top)), mix(qGreen(bottom), qGreen(top)),
                mix(qBlue(bottom), qBlue(top)));
}

// One flat colour, so scaling or cropping the picture cannot change which colour the sampled pixel
// should have. The bytes live in memory only; quality 95 keeps the loss small enough for near().
QByteArray jpegOf(QColor color) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "jpeg", 95);
  return bytes;
}

// A theme changes state of the whole application (palette, font, style sheet, metrics), so each
// test gets a fresh Theme and hands the application back afterwards. Tests read the result through
// QApplication, Metrics::application() and Theme::scheme(), which hold the values of the latest
// use().
struct ThemeTest : ::testing::Test {
  // The fake desktop setting must exist before the Theme that is given it. Animations are off
  // because the tests grab pixels right after a change and compare them with the final colours.
  void SetUp() override {
    system = std::make_shared<platform::FakeSystemColorScheme>();
    theme = std::make_unique<Theme>(system);
    theme->setAnimationsEnabled(false);
  }
  // The theme goes first, then what it left on the application. Scaled metrics left behind would
  // reach later tests: MetricsTest, for one, expects a window without metrics of its own to report
  // the defaults.
  void TearDown() override {
    theme.reset();
    qApp->setStyleSheet(QString());
    Metrics::setApplication(Metrics());
  }
  // Themes the application only. A Backdrop takes its Appearance through its constructor, so tests
  // with backdrops pass the same object to both.
  void use(const Appearance& appearance) { theme->apply(Theme::settingsOf(appearance)); }

  // Shared with the theme, so a test can change the desktop's preference through set() while the
  // theme is listening.
  std::shared_ptr<platform::FakeSystemColorScheme> system;
  std::unique_ptr<Theme> theme;
};

}  // namespace

TEST(MetricsTest, ScalesSizesFontsAndTheLayoutWidth) {
  struct Case {
    double ui, text, platform;
    double logical;
    int px, fontPx;
    double windowWidth;
    core::ScreenSize size;
  };
  // Pixels are logical × ui: 40 × 1.25 = 50. Font pixels also take both text factors: 100 × 1.2 ×
  // 1.1 = 132, while px stays 100. The window's width is divided by ui before it is classed: 1375
  // / 1.25 = 1100 is expanded, 479 / 0.8 = 598.75 is compact. The rows of 599 and 600 stand on
  // both sides of the compact limit.
  const Case cases[] = {
      {1.0, 1.0, 1.0, 40, 40, 40, 599, core::ScreenSize::compact},
      {1.25, 1.0, 1.0, 40, 50, 50, 1250, core::ScreenSize::medium},  // lays out as 1000
      {1.25, 1.0, 1.0, 40, 50, 50, 1375, core::ScreenSize::expanded},
      {1.0, 1.2, 1.1, 100, 100, 132, 600, core::ScreenSize::medium},  // text × 1.32
      {0.8, 1.0, 1.0, 10, 8, 8, 479, core::ScreenSize::compact},
      {0.0, -1.0, NAN, 14, 14, 14, 1100, core::ScreenSize::expanded},  // nonsense counts as 1
  };
  for (const Case& c : cases) {
    const Metrics m(c.ui, c.text, c.platform);
    EXPECT_EQ(m.px(c.logical), c.px) << c.ui;
    EXPECT_EQ(m.fontPx(c.logical), c.fontPx) << c.ui;
    EXPECT_EQ(m.font(c.logical).pixelSize(), c.fontPx);
    EXPECT_EQ(m.screenSize(c.windowWidth), c.size) << c.ui << " " << c.windowWidth;
  }
}

TEST(MetricsTest, AWidgetFindsItsWindowsMetrics) {
  QWidget window;
  auto* inner = new QWidget(&window);
  window.resize(1250, 400);
  EXPECT_EQ(Metrics::of(inner), Metrics());
  EXPECT_EQ(screenSizeOf(inner), core::ScreenSize::expanded);
  // The width stays 1250, but at scale 1.25 it lays out as 1000, so the size class drops from
  // expanded to medium without a resize.
  Metrics::install(&window, Metrics(1.25, 1.0));
  EXPECT_EQ(Metrics::of(inner).uiScale(), 1.25);
  EXPECT_EQ(screenSizeOf(inner), core::ScreenSize::medium);
  Metrics::setApplication(Metrics(1.4, 1.0));
  // With no widget to start from, the lookup falls back to the application's metrics.
  EXPECT_EQ(Metrics::of(nullptr).uiScale(), 1.4);
  EXPECT_EQ(Metrics::of(inner).uiScale(), 1.25);  // the window's own wins
  // This test has no ThemeTest fixture to clean up after it, and the check on the widget made last
  // expects the default metrics as its fallback.
  Metrics::setApplication(Metrics());

  Metrics::install(&window, Metrics(1.5, 1.0));  // installed again: replaced
  EXPECT_EQ(Metrics::of(inner).uiScale(), 1.5);
  {
    QWidget panel;
    Metrics::install(&panel, Metrics(2.0, 1.0));
    // The lookup follows the current parent: once moved, inner answers with the panel's 2.0, not
    // with the 1.5 of the window it came from.
    inner->setParent(&panel);
    EXPECT_EQ(Metrics::of(inner).uiScale(), 2.0);
    // inner has to leave the panel before the scope ends. A QWidget deletes its children, so the
    // later checks would otherwise read a destroyed widget.
    inner->setParent(&window);
  }
  // A widget made where the gone panel was is not taken for it.
  QWidget later;
  EXPECT_EQ(Metrics::of(&later), Metrics());
  EXPECT_EQ(Metrics::of(inner).uiScale(), 1.5);
}

TEST(IconsTest, TheFontHasTheLigaturesInUse) {
  ASSERT_FALSE(iconFontFamily().isEmpty());
  for (const char* name :
       {"cloud_off",      "close",           "check",      "arrow_back", "chevron_right",
        "undo",           "delete",          "edit",       "add",        "settings",
        "image",          "wallpaper",       "palette",    "opacity",    "zoom_in",
        "format_size",    "brightness_auto", "light_mode", "dark_mode",  "restart_alt",
        "calendar_today", "check_circle",    "folder",     "notes",      "error_outline",
        "info_outline",   "more_vert",       "search"}) {
    EXPECT_TRUE(hasIconGlyph(QString::fromLatin1(name))) << name;
  }
  // The counter-check: without it, a hasIconGlyph that always said true would pass the whole list
  // above.
  EXPECT_FALSE(hasIconGlyph(QStringLiteral("no_such_icon_here")));
}

TEST(IconsTest, DrawsTintedAtTheDevicePixelRatio) {
  const QPixmap pixmap =
      iconPixmap(QStringLiteral("check_circle"), QColor(0xE5, 0x39, 0x35), 24, 2.0);
  // 24 logical pixels at ratio 2.0 make 48 device pixels. The image taken from the pixmap is
  // addressed in device pixels, so x = 24 below is its horizontal middle.
  EXPECT_EQ(pixmap.size(), QSize(48, 48));
  EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
  const QImage image = pixmap.toImage();
  const QColor middle = image.pixelColor(24, 10);  // the circle's top, not the tick
  EXPECT_GT(middle.alpha(), 200);
  EXPECT_TRUE(near(middle, QColor(0xE5, 0x39, 0x35), 8));
  // The corner lies outside the circle, so it must stay fully transparent: the tint colours the
  // glyph, not its square.
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  // The cache hands out the same pixmap.
  EXPECT_EQ(
      iconPixmap(QStringLiteral("check_circle"), QColor(0xE5, 0x39, 0x35), 24, 2.0).cacheKey(),
      pixmap.cacheKey());
  const QIcon themed = icon(QStringLiteral("close"), Qt::black);
  EXPECT_EQ(themed.pixmap(QSize(32, 32), 1.0).size(), QSize(32, 32));
  const QImage disabled = themed.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).toImage();
  // Edge pixels are partly covered and weaker, so the highest alpha stands for a fully covered
  // one. At 38 % that is 0.38 × 255, about 97, which the bounds of 80 and 100 enclose; an undimmed
  // icon would reach about 255.
  int strongest = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) strongest = std::max(strongest, disabled.pixelColor(x, y).alpha());
  }
  EXPECT_LE(strongest, 100);  // 38 %
  EXPECT_GT(strongest, 80);
}

TEST(SystemColorSchemeTest, PortalValues) {
  EXPECT_EQ(platform::colorSchemeFromPortal(0), platform::ColorSchemePreference::none);
  EXPECT_EQ(platform::colorSchemeFromPortal(1), platform::ColorSchemePreference::dark);
  EXPECT_EQ(platform::colorSchemeFromPortal(2), platform::ColorSchemePreference::light);
  // A number outside the known ones is treated as no preference, the same as 0, and not as an
  // error.
  EXPECT_EQ(platform::colorSchemeFromPortal(7), platform::ColorSchemePreference::none);
}

TEST_F(ThemeTest, SystemModeFollowsTheDesktop) {
  use(Appearance());
  EXPECT_EQ(theme->brightness(), core::Brightness::light);  // no preference: light
  // Connected after the first use(), so that one is not counted. The desktop's switch to dark
  // makes 1 and the change to a fixed light mode makes 2; the two desktop changes after that must
  // add nothing.
  int changes = 0;
  QObject::connect(theme.get(), &Theme::changed, [&] { ++changes; });
  system->set(platform::ColorSchemePreference::dark);
  EXPECT_EQ(theme->brightness(), core::Brightness::dark);
  EXPECT_EQ(
      QApplication::palette().color(QPalette::Window),
      QColor::fromRgba(core::appColorScheme(core::kBrandSeed, core::Brightness::dark).surface));
  EXPECT_EQ(changes, 1);
  use(Appearance().copyWith({.themeMode = state::ThemeMode::light}));
  EXPECT_EQ(theme->brightness(), core::Brightness::light);
  // The fake already stands at dark, so it goes to light first; that makes the following dark a
  // real change which the fixed mode has to ignore.
  system->set(platform::ColorSchemePreference::light);
  system->set(platform::ColorSchemePreference::dark);
  EXPECT_EQ(theme->brightness(), core::Brightness::light);  // a fixed mode ignores it
  EXPECT_EQ(changes, 2);
}

TEST_F(ThemeTest, PaletteFontsAndDisabledText) {
  use(Appearance().copyWith({.textScale = 1.5, .uiScale = 1.2}));
  const core::ColorScheme& s = Theme::scheme();
  const QPalette p = QApplication::palette();
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), QColor::fromRgba(s.primary));
  const QColor disabled = p.color(QPalette::Disabled, QPalette::Text);
  // rgb() drops the alpha, so this line checks the colour alone and the next one its 38 % opacity.
  EXPECT_EQ(disabled.rgb(), QColor::fromRgba(s.onSurface).rgb());
  EXPECT_NEAR(disabled.alphaF(), 0.38, 0.01);
  // 14 × 1.5 × 1.2 = 25.2, rounded to 25.
  EXPECT_EQ(QApplication::font().pixelSize(), 25);  // 14 × 1.5 × 1.2
  EXPECT_EQ(Metrics::application().uiScale(), 1.2);
  QLabel title(QStringLiteral("Ж"));
  setTextRole(&title, TextRole::titleLarge);
  // The label is never shown, and Qt polishes a widget only when it is first shown. Without this
  // call the font set for its role might not be on it yet.
  title.ensurePolished();
  EXPECT_EQ(title.font().pixelSize(), 40);  // 22 × 1.8
}

TEST_F(ThemeTest, AnInvalidSeedDoesNotPaintBlack) {
  // Seeds that are no opaque colour: zero, a negative number, one far beyond 64 bits, and
  // 16777215, which is 0x00FFFFFF and so has an alpha of 0. They go through fromJson, the way a
  // stored setting would.
  for (const char* seed : {"0", "-5", "1e300", "16777215"}) {
    use(Appearance::fromJson(models::Json::parse(std::string(R"({"seed": )") + seed + "}")));
    QPushButton button(QStringLiteral("Сохранить"));
    setVariant(&button, ButtonVariant::filled);
    button.resize(160, 40);
    // Horizontally centred but only 4 pixels from the top, which keeps the sample on the fill and
    // above the label.
    const QColor fill = button.grab().toImage().pixelColor(80, 4);
    EXPECT_GT(fill.lightness(), 40) << seed;
    EXPECT_TRUE(near(fill, QColor::fromRgba(Theme::scheme().primary))) << seed;
    EXPECT_NE(QApplication::palette().color(QPalette::Window), QColor(Qt::black)) << seed;
  }
}

TEST_F(ThemeTest, ButtonVariantsTakeTheirColours) {
  use(Appearance());
  const core::ColorScheme& s = Theme::scheme();
  // For text and outlined the expected fill is the page's surface: these variants paint none of
  // their own.
  struct Case {
    ButtonVariant variant;
    QRgb fill;
  };
  const Case cases[] = {{ButtonVariant::filled, s.primary},
                        {ButtonVariant::tonal, s.secondaryContainer},
                        {ButtonVariant::destructive, s.error},
                        {ButtonVariant::text, s.surface},
                        {ButtonVariant::outlined, s.surface}};
  for (const Case& c : cases) {
    QWidget page;
    page.resize(200, 60);
    auto* button = new QPushButton(QStringLiteral("Удалить"), &page);
    setVariant(button, c.variant);
    EXPECT_EQ(button->property("variant").toString(), QString::fromLatin1(variantName(c.variant)));
    button->setGeometry(10, 10, 180, 40);
    // The page is grabbed, not the button, so that a variant without a fill shows what lies
    // beneath it. The button starts at y = 10, so y = 13 is just inside its top edge and above the
    // label.
    EXPECT_TRUE(near(page.grab().toImage().pixelColor(100, 13), QColor::fromRgba(c.fill)))
        << variantName(c.variant);
  }
}

// A focused button shows its focus as its own rounded border: nothing is
// drawn inside it (a rectangle inside a pill would cut through its label).
TEST_F(ThemeTest, AButtonsFocusFollowsItsShape) {
  use(Appearance());
  for (const ButtonVariant variant :
       {ButtonVariant::text, ButtonVariant::outlined, ButtonVariant::filled}) {
    QWidget page;
    page.resize(400, 60);
    auto* before = new QPushButton(QStringLiteral("Вперёд"), &page);
    auto* button = new QPushButton(QStringLiteral("Отмена"), &page);
    setVariant(button, variant);
    before->setGeometry(10, 10, 150, 40);
    button->setGeometry(200, 10, 150, 40);
    page.show();
    QApplication::setActiveWindow(&page);
    // Focus rests on the other button while the plain image is taken. The page has to be shown and
    // active first, or no widget in it would hold the focus.
    before->setFocus(Qt::TabFocusReason);
    const QImage plain = button->grab().toImage();
    // A real Tab key press moves the focus along the tab chain, which by default follows the order
    // of creation: before, then button. Creating them the other way round would break the step.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(before, &tab);
    ASSERT_TRUE(button->hasFocus()) << variantName(variant);
    const QImage focused = button->grab().toImage();
    int differing = 0;
    // Inside the border, away from the rounded ends.
    const int inset = Metrics::application().px(4);
    // At scale 1 the button is 150 × 40, so 20 pixels cover the half-circle of a pill's end. The
    // comparison then runs over x from 20 to 129 and y from 4 to 35, the area that holds the
    // label.
    const int ends = Metrics::application().px(20);
    for (int y = inset; y < plain.height() - inset; ++y) {
      for (int x = ends; x < plain.width() - ends; ++x) {
        if (plain.pixel(x, y) != focused.pixel(x, y)) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << variantName(variant);
  }
}

// A drop-down in both brightnesses and at the largest interface scale: the
// text fields' fill, the indicator line along its bottom (primary while
// focused), a chevron in the muted role, and a text too long for it that
// ends before the chevron instead of running under it.
TEST_F(ThemeTest, ADropDownIsFilledLikeATextFieldWithAChevron) {
  // The pixel in r that differs most from the colour given, by the sum of its channel differences;
  // that colour itself comes back if nothing differs. It serves two ends: to find the chevron's
  // colour and to prove that an area holds nothing but fill.
  const auto strongestIn = [](const QImage& image, const QRect& r, QColor from) {
    QColor best = from;
    int bestDistance = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        const int d = std::abs(c.red() - from.red()) + std::abs(c.green() - from.green()) +
                      std::abs(c.blue() - from.blue());
        if (d > bestDistance) best = c, bestDistance = d;
      }
    }
    return best;
  };
  for (const auto mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    Appearance appearance;
    appearance.themeMode = mode;
    appearance.uiScale = Appearance::kMaxUiScale;
    use(appearance);
    const core::ColorScheme& s = Theme::scheme();
    SCOPED_TRACE(mode == state::ThemeMode::dark ? "dark" : "light");
    QWidget page;
    page.resize(300, 120);
    auto* before = new QPushButton(QStringLiteral("Вперёд"), &page);
    auto* box = new QComboBox(&page);
    box->addItem(QStringLiteral("В календаре «Очень длинное название календаря» (по умолчанию)"));
    before->setGeometry(0, 0, 100, 40);
    box->setGeometry(10, 50, 280, box->sizeHint().height());
    page.show();
    QApplication::setActiveWindow(&page);
    before->setFocus(Qt::TabFocusReason);
    const QImage plain = box->grab().toImage();
    const QColor fill = plain.pixelColor(box->width() / 2, 3);
    EXPECT_TRUE(near(fill, QColor::fromRgba(s.surfaceContainerHighest)));
    // The bottom row of pixels is the indicator line. Unfocused it has the muted role; the same
    // pixel is read again at the end, once the box has focus.
    EXPECT_TRUE(near(plain.pixelColor(box->width() / 2, box->height() - 1),
                     QColor::fromRgba(s.onSurfaceVariant)));

    QStyleOptionComboBox option;
    option.initFrom(box);
    const QRect arrow =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, box);
    // Covers rows 2 to height - 5. The indicator line at the bottom has the same colour as the
    // chevron, so including it would let the check pass with no chevron drawn.
    const QRect inner(arrow.left(), 2, arrow.width(), box->height() - 6);
    const QColor chevron = strongestIn(plain, inner, fill);
    // The wide tolerance allows for thin strokes, whose smoothed edges may never reach the full
    // colour. The contrast check after it makes sure that what is drawn still stands out from the
    // fill.
    EXPECT_TRUE(near(chevron, QColor::fromRgba(s.onSurfaceVariant), 40));
    EXPECT_GE(testing_layout::contrastRatio(chevron.rgba(), fill.rgba()), 3.0);
    // Between the end of the text's field and the chevron: only the fill.
    const QRect gap(field.right() + 1, 2,
                    std::max(1, arrow.left() + arrow.width() / 4 - field.right() - 1),
                    box->height() - 6);
    // The gap runs from just after the text field to a quarter into the arrow's area. With the
    // field ending at 230 and an arrow 40 wide at 236 it covers x 231 to 245. It is at least 1
    // wide, because an empty rectangle would pass without a pixel being read.
    EXPECT_TRUE(near(strongestIn(plain, gap, fill), fill, 12));

    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(before, &tab);
    ASSERT_TRUE(box->hasFocus());
    const QImage focused = box->grab().toImage();
    EXPECT_TRUE(
        near(focused.pixelColor(box->width() / 2, box->height() - 1), QColor::fromRgba(s.primary)));
  }
}

TEST(EffectiveVeilTest, Table) {
  struct Case {
    BackgroundKind kind;
    qint64 c1, c2;
    double veil;
    core::Brightness brightness;
    double painted;
  };
  using B = core::Brightness;
  // In the dark, a light colour or gradient raises the veil to at least 0.75: 0.35 becomes 0.75,
  // but 0.9 stays. Dark colours keep their own veil, as does everything in the light. Pictures and
  // no background ignore the colours, even white ones. The result is held between 0 and 1.
  const Case cases[] = {
      {BackgroundKind::color, 0xFFFFFFFF, 0, 0.35, B::dark, 0.75},
      {BackgroundKind::color, 0xFF263238, 0, 0.35, B::dark, 0.35},
      {BackgroundKind::color, 0xFFFFFFFF, 0, 0.9, B::dark, 0.9},
      {BackgroundKind::color, 0xFFFFFFFF, 0, 0.35, B::light, 0.35},
      {BackgroundKind::gradient, 0xFFE8EAF6, 0xFFFCE4EC, 0.35, B::dark, 0.75},
      {BackgroundKind::gradient, 0xFF0F2027, 0xFF2C5364, 0.2, B::dark, 0.2},
      {BackgroundKind::image, 0xFFFFFFFF, 0xFFFFFFFF, 0.35, B::dark, 0.35},
      {BackgroundKind::none, 0xFFFFFFFF, 0xFFFFFFFF, 0.35, B::dark, 0.35},
      {BackgroundKind::color, 0xFF000000, 0, 5.0, B::light, 1.0},  // stored 5 paints 1
      {BackgroundKind::color, 0xFFFFFFFF, 0, 5.0, B::dark, 1.0},
      {BackgroundKind::color, 0xFF000000, 0, -0.5, B::light, 0.0},
      {BackgroundKind::color, std::numeric_limits<qint64>::max(), 0, 0.1, B::light, 0.1},
  };
  for (const Case& c : cases) {
    const BackgroundStyle style{c.kind, c.c1, c.c2, c.veil};
    EXPECT_DOUBLE_EQ(effectiveVeil(style, c.brightness), c.painted)
        << state::backgroundKindName(c.kind) << " " << c.veil;
  }
  // Black and white are the two ends of the luminance scale.
  EXPECT_NEAR(relativeLuminance(0xFFFFFFFF), 1.0, 1e-9);
  EXPECT_NEAR(relativeLuminance(0xFF000000), 0.0, 1e-9);
}

// The root view's "app" backdrop around a section's "tasks" backdrop around
// a page, as the shell nests them.
TEST_F(ThemeTest, AppAndTasksBackdropsPaintTheirLayers) {
  const QRgb green = 0xFF43A047;
  const QRgb navy = 0xFF1A237E;
  const QByteArray orangePicture = jpegOf(QColor(0xFB, 0x8C, 0x00));
  struct Case {
    const char* name;
    std::map<QString, BackgroundStyle> backgrounds;
    std::map<QString, QByteArray> pictures;
    core::Brightness brightness;
    bool appPaints, tasksPaints;
    // A function, not a colour: the scheme it reads is in place only once the loop has applied the
    // case's appearance.
    std::function<QColor(const core::ColorScheme&)> expected;  // the page's middle
  };
  const BackgroundStyle color{.kind = BackgroundKind::color, .color1 = green, .veil = 0};
  // With only "app" set, the inner backdrop paints nothing and lets the outer one through. With
  // only "tasks" set, both paint, the outer one as plain surface. A picture without usable bytes
  // leaves a placeholder colour, not a hole. Most veils are 0, so that the bare layer is what gets
  // measured.
  const Case cases[] = {
      {"nothing anywhere",
       {},
       {},
       core::Brightness::light,
       false,
       false,
       [](const core::ColorScheme& s) { return QColor::fromRgba(s.surface); }},
      {"app colour shows through tasks",
       {{"app", color}},
       {},
       core::Brightness::light,
       true,
       false,
       [&](const core::ColorScheme&) { return QColor::fromRgba(green); }},
      {"only tasks: app is the plain surface under it",
       {{"tasks", color.copyWith({.color1 = navy})}},
       {},
       core::Brightness::light,
       true,
       true,
       [&](const core::ColorScheme&) { return QColor::fromRgba(navy); }},
      {"a veil over the colour",
       {{"app", color.copyWith({.veil = 0.35})}},
       {},
       core::Brightness::light,
       true,
       false,
       [&](const core::ColorScheme& s) { return over(green, s.surface, 0.35); }},
      {"a light colour is dimmed in the dark",
       {{"app", color.copyWith({.color1 = kWhite})}},
       {},
       core::Brightness::dark,
       true,
       false,
       [&](const core::ColorScheme& s) { return over(kWhite, s.surface, 0.75); }},
      {"a stored veil of 5 paints the surface",
       {{"app", color.copyWith({.veil = 5})}},
       {},
       core::Brightness::light,
       true,
       false,
       [](const core::ColorScheme& s) { return QColor::fromRgba(s.surface); }},
      {"a picture that has not arrived",
       {{"tasks", {.kind = BackgroundKind::image, .veil = 0}}},
       {},
       core::Brightness::light,
       true,
       true,
       [](const core::ColorScheme& s) { return QColor::fromRgba(s.surfaceContainerHighest); }},
      {"a picture that does not decode",
       {{"tasks", {.kind = BackgroundKind::image, .veil = 0}}},
       {{"tasks", QByteArray("not a jpeg")}},
       core::Brightness::light,
       true,
       true,
       [](const core::ColorScheme& s) { return QColor::fromRgba(s.surfaceContainerHighest); }},
      {"a picture",
       {{"tasks", {.kind = BackgroundKind::image, .veil = 0}}},
       {{"tasks", orangePicture}},
       core::Brightness::dark,
       true,
       true,
       [](const core::ColorScheme&) { return QColor(0xFB, 0x8C, 0x00); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Appearance a;
    a.themeMode =
        c.brightness == core::Brightness::dark ? state::ThemeMode::dark : state::ThemeMode::light;
    a.backgrounds = c.backgrounds;
    a.imageBytes = c.pictures;
    // Only areas that have bytes get a version, so the picture that has not arrived has neither.
    for (const auto& [area, bytes] : c.pictures) a.imageVersions[area] = "v1";
    use(a);
    auto* page = new QWidget;
    setStyleProperty(page, "surface", "page");
    auto* tasks = new Backdrop(QStringLiteral("tasks"), page, a);
    Backdrop app(QStringLiteral("app"), tasks, a);
    app.resize(320, 240);
    EXPECT_EQ(app.paintsBackground(), c.appPaints);
    EXPECT_EQ(tasks->paintsBackground(), c.tasksPaints);
    // The middle of 320 × 240, seen through page, tasks and app together. Grabbing the outermost
    // widget is what puts all the layers into the image.
    const QColor middle = app.grab().toImage().pixelColor(160, 120);
    const QColor want = c.expected(Theme::scheme());
    EXPECT_TRUE(near(middle, want, 4))
        << middle.name().toStdString() << " vs " << want.name().toStdString();
  }
}

TEST_F(ThemeTest, AppBarsFillOnlyWhileContentScrollsUnderThem) {
  const QRgb green = 0xFF43A047;
  Appearance a;
  a.themeMode = state::ThemeMode::light;
  a.backgrounds["app"] = BackgroundStyle{.kind = BackgroundKind::color, .color1 = green, .veil = 0};
  use(a);
  const core::ColorScheme& s = Theme::scheme();
  auto* page = new QWidget;
  setStyleProperty(page, "surface", "page");
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget;
  bar->setFixedHeight(56);
  setStyleProperty(bar, "surface", "appBar");
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAttribute(Qt::WA_TranslucentBackground);
  // Much taller than the 400 pixel window, so there is something to scroll. A scroll bar clamps
  // its value to its range; with short content, setValue(100) would stay at 0 and the bar would
  // never change.
  content->setMinimumHeight(2000);
  scroll->setWidget(content);
  column->addWidget(bar);
  column->addWidget(scroll);
  trackScrolledUnder(bar, scroll);
  Backdrop app(QStringLiteral("app"), page, a);
  app.resize(300, 400);
  app.show();
  EXPECT_TRUE(near(app.grab().toImage().pixelColor(150, 20), QColor::fromRgba(green)));
  scroll->verticalScrollBar()->setValue(100);
  // Scrolled, the bar is filled at 92 %, so a trace of the backdrop remains: a channel of 67 under
  // one of 235 gives 67 + 168 × 0.92, about 222.
  EXPECT_EQ(bar->property("scrolledUnder"), true);
  EXPECT_TRUE(
      near(app.grab().toImage().pixelColor(150, 20), over(green, s.surfaceContainer, 0.92)));
  // Back at the top the fill must go again; the state follows the scroll position and does not
  // stick after the first scroll.
  scroll->verticalScrollBar()->setValue(0);
  EXPECT_TRUE(near(app.grab().toImage().pixelColor(150, 20), QColor::fromRgba(green)));

  // Without any background pages and bars are the surface.
  use(Appearance().copyWith({.themeMode = state::ThemeMode::light}));
  QWidget plain;
  setStyleProperty(&plain, "surface", "page");
  plain.resize(50, 50);
  EXPECT_TRUE(near(plain.grab().toImage().pixelColor(25, 25), QColor::fromRgba(s.surface)));
}

// Every button variant, a title and a muted note over a veiled gradient.
TEST_F(ThemeTest, TheKitOverABackgroundIsSoundInBothBrightnesses) {
  for (const auto brightness : {core::Brightness::light, core::Brightness::dark}) {
    Appearance a;
    a.themeMode =
        brightness == core::Brightness::dark ? state::ThemeMode::dark : state::ThemeMode::light;
    a.backgrounds["app"] = BackgroundStyle{
        .kind = BackgroundKind::gradient, .color1 = 0xFF89F7FE, .color2 = 0xFF66A6FF, .veil = 0.35};
    // Applied before the widgets are built, because the icons below are painted at once in the
    // current scheme's primary and would keep the colours of the previous brightness.
    use(a);
    auto* page = new QWidget;
    setStyleProperty(page, "surface", "page");
    auto* column = new QVBoxLayout(page);
    auto* title = new QLabel(QStringLiteral("Оформление"));
    setTextRole(title, TextRole::titleLarge);
    column->addWidget(title);
    auto* note = new QLabel(QStringLiteral("Так будет выглядеть текст"));
    setStyleProperty(note, "muted", true);
    column->addWidget(note);
    auto* row = new QHBoxLayout;
    for (const auto variant : {ButtonVariant::filled, ButtonVariant::tonal, ButtonVariant::outlined,
                               ButtonVariant::text, ButtonVariant::destructive}) {
      auto* button = new QPushButton(QString::fromLatin1(variantName(variant)));
      setVariant(button, variant);
      row->addWidget(button);
    }
    auto* disabled = new QPushButton(QStringLiteral("Выкл."));
    setVariant(disabled, ButtonVariant::filled);
    disabled->setEnabled(false);
    row->addWidget(disabled);
    column->addLayout(row);
    auto* icons = new QLabel;
    // One 32 pixel cell for each of the five names below; another icon needs a wider strip, or it
    // is cut off. A new pixmap's content is undefined, so it is cleared to transparent, which also
    // lets the gradient show between the icons.
    QPixmap strip(5 * 32, 32);
    strip.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the label takes the pixmap: a pixmap should not be
      // copied while it is still being painted on.
      QPainter painter(&strip);
      int x = 0;
      for (const char* name : {"calendar_today", "check_circle", "notes", "folder", "settings"}) {
        paintIcon(painter, QRectF(x, 0, 32, 32), QString::fromLatin1(name),
                  QColor::fromRgba(Theme::scheme().primary));
        x += 32;
      }
    }
    icons->setPixmap(strip);
    column->addWidget(icons);
    column->addStretch();
    Backdrop app(QStringLiteral("app"), page, a);
    app.resize(720, 300);
    app.show();
    // Sized and shown first, so that the check sees the final layout. The label tells which of the
    // two brightnesses a failure belongs to.
    testing_layout::expectSound(&app, brightness == core::Brightness::dark ? "dark" : "light");
  }
}
