#include "widgets/theme.h"

#include "platform/provider_binding.h"
#include "platform/system_color_scheme.h"
#include "state/appearance_notifier.h"
#include "widgets/button_access.h"
#include "widgets/emoji_font.h"
#include "widgets/focus_stops.h"
#include "widgets/kit_style.h"
#include "widgets/menu_placement.h"
#include "widgets/press_clock.h"
#include "widgets/restyle.h"
#include "widgets/tooltip_access.h"
#include "widgets/wheel_guard.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

namespace widgets {

namespace {

Theme* currentTheme = nullptr;

QString rgba(QRgb argb, double alpha = 1.0) {
  const QColor c = roleColor(argb, alpha);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(QString::number(c.alphaF(), 'f', 3));
}

// A state layer: over laid on base at opacity, as one opaque colour.
QString layered(QRgb base, QRgb over, double opacity) {
  const auto mix = [&](int b, int o) { return static_cast<int>(b + (o - b) * opacity + 0.5); };
  return QStringLiteral("rgb(%1, %2, %3)")
      .arg(mix(qRed(base), qRed(over)))
      .arg(mix(qGreen(base), qGreen(over)))
      .arg(mix(qBlue(base), qBlue(over)));
}

const core::ColorScheme& fallbackScheme() {
  static const core::ColorScheme scheme =
      core::appColorScheme(core::kBrandSeed, core::Brightness::light);
  return scheme;
}

// The desktop's text size as a factor: its default font against the
// standard 9 points (the desktop font of Windows at 100 % text size, and
// Qt's own default).
constexpr double kStandardPointSize = 9.0;

// How far a thin scroll bar stays from its area's ends: enough for a bar at
// the right edge of a dialog to stay inside the card's 28 px rounded corner.
constexpr double kThinScrollBarInset = 20;

double textFactorOf(const QFont& font) {
  double points = font.pointSizeF();
  if (points <= 0 && font.pixelSize() > 0) points = font.pixelSize() * 72.0 / 96.0;
  const double factor = points / kStandardPointSize;
  return std::isfinite(factor) && factor > 0 ? std::clamp(factor, 0.5, 4.0) : 1.0;
}

void repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

}  // namespace

const char* variantName(ButtonVariant variant) {
  switch (variant) {
    case ButtonVariant::filled:
      return "filled";
    case ButtonVariant::tonal:
      return "tonal";
    case ButtonVariant::outlined:
      return "outlined";
    case ButtonVariant::text:
      return "text";
    case ButtonVariant::destructive:
      return "destructive";
  }
  return "text";
}

void setVariant(QAbstractButton* button, ButtonVariant variant) {
  setStyleProperty(button, kVariantProperty, QString::fromLatin1(variantName(variant)));
}

void setFixedButtonSize(QPushButton* button, QSize size, int radius) {
  button->setFixedSize(size);
  button->setStyleSheet(QStringLiteral("min-width: %1px; max-width: %1px; min-height: %2px; "
                                       "max-height: %2px; padding: 0; border-radius: %3px;")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius));
}

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
  if (widget->property(name) == value) return;
  widget->setProperty(name, value);
  repolish(widget);
}

QColor roleColor(QRgb argb, double alpha) {
  QColor color = QColor::fromRgba(argb);
  color.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(alpha, 0.0, 1.0)));
  return color;
}

QColor schemeColor(const QWidget* widget, QRgb core::ColorScheme::*role, double alpha) {
  return roleColor(Theme::scheme(widget).*role, alpha);
}

QPalette paletteFor(const core::ColorScheme& s) {
  QPalette p;
  const auto set = [&](QPalette::ColorRole role, QRgb argb, double alpha = 1.0) {
    p.setColor(QPalette::All, role, roleColor(argb, alpha));
  };
  set(QPalette::Window, s.surface);
  set(QPalette::WindowText, s.onSurface);
  set(QPalette::Base, s.surfaceContainerLowest);
  set(QPalette::AlternateBase, s.surfaceContainerLow);
  set(QPalette::Text, s.onSurface);
  set(QPalette::PlaceholderText, s.onSurfaceVariant);
  set(QPalette::Button, s.surfaceContainerLow);
  set(QPalette::ButtonText, s.onSurface);
  set(QPalette::BrightText, s.error);
  set(QPalette::Highlight, s.primary);
  set(QPalette::HighlightedText, s.onPrimary);
  set(QPalette::Link, s.primary);
  set(QPalette::LinkVisited, s.tertiary);
  set(QPalette::ToolTipBase, s.inverseSurface);
  set(QPalette::ToolTipText, s.onInverseSurface);
  set(QPalette::Light, s.surfaceBright);
  set(QPalette::Midlight, s.surfaceContainerHigh);
  set(QPalette::Mid, s.outlineVariant);
  set(QPalette::Dark, s.outline);
  set(QPalette::Shadow, s.shadow);
  // Disabled content is the on-surface colour at 38 %, its containers at 12 %.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                   QPalette::PlaceholderText, QPalette::HighlightedText}) {
    p.setColor(QPalette::Disabled, role, roleColor(s.onSurface, 0.38));
  }
  p.setColor(QPalette::Disabled, QPalette::Button, roleColor(s.onSurface, 0.12));
  p.setColor(QPalette::Disabled, QPalette::Highlight, roleColor(s.onSurface, 0.12));
  return p;
}

QString styleSheetFor(const core::ColorScheme& s, const Metrics& m, bool hasAnyBackground) {
  const auto px = [&](double logical) { return QString::number(m.px(logical)) + "px"; };
  const auto fontPx = [&](double logical) { return QString::number(m.fontPx(logical)) + "px"; };
  const int focusRing = std::max(1, m.px(2));  // the kit's ring, as the style draws it
  const QString page = hasAnyBackground ? QStringLiteral("transparent") : rgba(s.surface);
  // Without any background the bar takes the surface-container colour
  // when content scrolls under it; with one it stays see-through otherwise.
  const QString scrolled =
      hasAnyBackground ? rgba(s.surfaceContainer, 0.92) : rgba(s.surfaceContainer);
  QString css;
  css += QStringLiteral(
             "QWidget[surface=\"page\"], QWidget[surface=\"appBar\"] { background: %1; }\n"
             "QWidget[surface=\"appBar\"][scrolledUnder=\"true\"] { background: %2; }\n")
             .arg(page, scrolled);
  // Pages and editors that lie over other content hide it, whatever the
  // background.
  css += QStringLiteral("QWidget[surface=\"editor\"] { background: %1; }\n").arg(rgba(s.surface));
  css += QStringLiteral("QWidget[surface=\"card\"] { background: %1; border-radius: %2; }\n")
             .arg(rgba(s.surfaceContainerLow), px(12));
  css += QStringLiteral("QWidget[surface=\"dialog\"] { background: %1; border-radius: %2; }\n")
             .arg(rgba(s.surfaceContainerHigh), px(28));
  css += QStringLiteral(
             "QWidget[surface=\"sheet\"] { background: %1; border-top-left-radius: %2; "
             "border-top-right-radius: %2; }\n")
             .arg(rgba(s.surfaceContainerLow), px(28));
  css += QStringLiteral("QLabel[muted=\"true\"] { color: %1; }\n").arg(rgba(s.onSurfaceVariant));
  for (TextRole role :
       {TextRole::bodyLarge, TextRole::body, TextRole::bodySmall, TextRole::labelLarge,
        TextRole::labelSmall, TextRole::titleSmall, TextRole::titleMedium, TextRole::titleLarge,
        TextRole::headlineSmall, TextRole::headlineMedium}) {
    css += QStringLiteral("*[textRole=\"%1\"] { font-size: %2; font-weight: %3; }\n")
               .arg(QString::fromLatin1(textRoleName(role)), fontPx(textRoleSize(role)))
               .arg(textRoleWeight(role) == QFont::Medium ? 500 : 400);
  }

  // Buttons: the common shape, then each variant's colours and states.
  css += QStringLiteral(
             "QPushButton { min-height: %1; padding: 0 %2; border-radius: %3; "
             "font-size: %4; font-weight: 500; border: 1px solid %5; background: transparent; "
             "color: %6; }\n"
             "QPushButton:hover { background: %7; }\n"
             "QPushButton:pressed { background: %8; }\n"
             "QPushButton[keyboardFocus=\"true\"]:focus { border: 2px solid %9; }\n")
             .arg(px(40), px(24), px(20), fontPx(14), rgba(s.outline), rgba(s.primary),
                  rgba(s.primary, 0.08), rgba(s.primary, 0.12), rgba(s.secondary));
  struct Variant {
    const char* name;
    QRgb background;
    QRgb content;
    bool insetRing;
  };
  const Variant filledVariants[] = {
      {"filled", s.primary, s.onPrimary, true},
      {"tonal", s.secondaryContainer, s.onSecondaryContainer, false},
      {"destructive", s.error, s.onError, true},
  };
  for (const Variant& v : filledVariants) {
    css += QStringLiteral(
               "QPushButton[variant=\"%1\"] { background: %2; color: %3; border: none; }\n"
               "QPushButton[variant=\"%1\"]:hover { background: %4; }\n"
               "QPushButton[variant=\"%1\"]:pressed { background: %5; }\n"
               "QPushButton[variant=\"%1\"][keyboardFocus=\"true\"]:focus { border: %6; }\n")
               .arg(QString::fromLatin1(v.name), rgba(v.background), rgba(v.content),
                    layered(v.background, v.content, 0.08), layered(v.background, v.content, 0.12),
                    // A filled button's ring lies inside its edge (the kit's
                    // ButtonAccess draws it); a tonal one's edge ring stands
                    // out from the page.
                    v.insetRing ? QStringLiteral("none")
                                : QStringLiteral("2px solid ") + rgba(v.content));
  }
  css +=
      QStringLiteral(
          "QPushButton[variant=\"outlined\"] { border: 1px solid %1; }\n"
          "QPushButton[variant=\"outlined\"][keyboardFocus=\"true\"]:focus { border: 2px solid %3; "
          "}\n"
          "QPushButton[variant=\"text\"] { border: none; padding: 0 %2; }\n"
          "QPushButton[variant=\"text\"][keyboardFocus=\"true\"]:focus { border: 2px solid %3; }\n")
          .arg(rgba(s.outline), px(12), rgba(s.secondary));
  css += QStringLiteral(
             "QPushButton:disabled, QPushButton[variant]:disabled { color: %1; }\n"
             "QPushButton[variant=\"filled\"]:disabled, QPushButton[variant=\"tonal\"]:disabled, "
             "QPushButton[variant=\"destructive\"]:disabled { background: %2; }\n"
             "QPushButton[variant=\"outlined\"]:disabled { border-color: %2; }\n")
             .arg(rgba(s.onSurface, 0.38), rgba(s.onSurface, 0.12));
  // Choices (segments, chips): on-surface labels in an outline; the
  // selected one filled with the primary colour and its on-colour, so that
  // it is the stronger of its neighbours (3:1 to them in either theme; the
  // secondary container read as a disabled option).
  css += QStringLiteral(
             "QPushButton[choice], QToolButton[choice] { color: %1; background: transparent; "
             "border: 1px solid %2; border-radius: %3; padding: 0 %4; min-height: %5; "
             "font-size: %6; font-weight: 500; }\n"
             "QPushButton[choice=\"chip\"], QToolButton[choice=\"chip\"] { border-radius: %7; "
             "min-height: %8; padding: 0 %9; }\n")
             .arg(rgba(s.onSurface), rgba(s.outline), px(20), px(12), px(40), fontPx(14), px(8),
                  px(32), px(12));
  // Joined segments: only the outer ends are rounded.
  css += QStringLiteral(
      "*[choice=\"segment\"][edge=\"first\"] { border-top-right-radius: 0; "
      "border-bottom-right-radius: 0; }\n"
      "*[choice=\"segment\"][edge=\"middle\"] { border-radius: 0; border-left: none; }\n"
      "*[choice=\"segment\"][edge=\"last\"] { border-top-left-radius: 0; "
      "border-bottom-left-radius: 0; border-left: none; }\n");
  css += QStringLiteral(
             "QPushButton[choice]:hover, QToolButton[choice]:hover { background: %1; }\n"
             "QPushButton[choice]:checked, QToolButton[choice]:checked { background: %2; "
             "color: %3; }\n"
             "QPushButton[choice]:checked:hover, QToolButton[choice]:checked:hover { "
             "background: %4; }\n"
             // The selected one, filled with the primary colour, takes its
             // ring inside its edge (the kit's ButtonAccess draws it).
             "QPushButton[choice][keyboardFocus=\"true\"]:focus:!checked, "
             "QToolButton[choice][keyboardFocus=\"true\"]:focus:!checked { "
             "border: 2px solid %5; }\n"
             "QPushButton[choice]:disabled, QToolButton[choice]:disabled { color: %6; "
             "border-color: %7; }\n")
             .arg(rgba(s.onSurface, 0.08), rgba(s.primary), rgba(s.onPrimary),
                  layered(s.primary, s.onPrimary, 0.08), rgba(s.secondary), rgba(s.onSurface, 0.38),
                  rgba(s.onSurface, 0.12));
  css += QStringLiteral(
             "QToolButton[variant=\"text\"], QToolButton[variant=\"icon\"] { border: none; "
             "background: transparent; border-radius: %1; padding: %2; color: %3; }\n"
             "QToolButton[variant=\"text\"]:hover, QToolButton[variant=\"icon\"]:hover { "
             "background: %4; }\n"
             // The kit's focus ring, a pill round the button, in place of
             // the padding it takes.
             "QToolButton[variant=\"text\"][keyboardFocus=\"true\"]:focus, "
             "QToolButton[variant=\"icon\"][keyboardFocus=\"true\"]:focus { "
             "border: %5px solid %6; padding: %7px; }\n")
             .arg(px(20), px(8), rgba(s.onSurfaceVariant), rgba(s.onSurface, 0.08))
             .arg(focusRing)
             .arg(rgba(s.primary))
             .arg(std::max(0, m.px(8) - focusRing));

  // Text fields: filled, with the indicator line at the bottom.
  css +=
      QStringLiteral(
          "QLineEdit, QPlainTextEdit, QTextEdit { background: %1; color: %2; border: none; "
          "border-bottom: 1px solid %3; border-top-left-radius: %4; "
          "border-top-right-radius: %4; padding: %5 %6; selection-background-color: %7; "
          "selection-color: %8; }\n"
          "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border-bottom: 2px solid "
          "%7; }\n"
          "QLineEdit:disabled { color: %9; }\n")
          .arg(rgba(s.surfaceContainerHighest), rgba(s.onSurface), rgba(s.onSurfaceVariant), px(4),
               px(8), px(12), rgba(s.primary), rgba(s.onPrimary), rgba(s.onSurface, 0.38));
  // A drop-down's list (its box is drawn by the kit's style): on the menu
  // surface, the current entry in the selected container.
  css += QStringLiteral(
             "QComboBox QAbstractItemView { background: %1; color: %2; border: none; "
             "padding: %3 0; outline: none; selection-background-color: %4; "
             "selection-color: %5; }\n")
             .arg(rgba(s.surfaceContainer), rgba(s.onSurface), px(4), rgba(s.secondaryContainer),
                  rgba(s.onSecondaryContainer));
  // Every scroll bar is the kit's thin one: a rounded handle
  // without arrows on a see-through track, and no handle at all with
  // nothing to scroll, so a list that keeps its bar for its rows' width
  // shows nothing there. A dialog's (marked "thin") keeps clear of the
  // card's rounded corners at both ends.
  const auto thinBar = [&](const QString& bar, int endInset) {
    QString rules;
    for (const bool vertical : {true, false}) {
      // Its thickness, its length, and its margins: the ends inset, the far
      // side 2 px in.
      const QString across = vertical ? QStringLiteral("width") : QStringLiteral("height");
      const QString along = vertical ? QStringLiteral("height") : QStringLiteral("width");
      const QString margin =
          (vertical ? QStringLiteral("%1 %2 %1 0") : QStringLiteral("0 %1 %2 %1"))
              .arg(px(endInset), px(2));
      rules += QStringLiteral(
                   "%1:%2 { background: transparent; border: none; %3: %4; margin: %5; }\n"
                   "%1::handle:%2 { background: %6; border-radius: %7; min-%8: %9; }\n"
                   "%1::handle:%2:hover, %1::handle:%2:pressed { background: %10; }\n"
                   "%1::handle:%2:disabled { background: transparent; }\n"
                   "%1::add-line:%2, %1::sub-line:%2 { %8: 0; border: none; background: none; }\n"
                   "%1::add-page:%2, %1::sub-page:%2 { background: none; }\n")
                   .arg(bar, vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"),
                        across, px(6), margin, rgba(s.onSurfaceVariant, 0.45), px(3), along, px(32),
                        rgba(s.onSurfaceVariant, 0.8));
    }
    return rules;
  };
  css += thinBar(QStringLiteral("QScrollBar"), 0);
  css += thinBar(QStringLiteral("QScrollBar[thin=\"true\"]"), kThinScrollBarInset);
  // Tabs: flat, on the surface they head; the selected one in the primary
  // colour over a primary indicator, so it stands out in either theme
  // (the stock bevelled tabs barely tell the selected one apart in dark).
  css += QStringLiteral(
             "QTabWidget::pane { border: none; border-top: 1px solid %1; }\n"
             "QTabBar { qproperty-drawBase: 0; }\n"
             "QTabBar::tab { background: transparent; color: %2; border: none; "
             "border-bottom: %3 solid transparent; padding: %4 %5 %6 %5; }\n"
             "QTabBar::tab:hover { background: %7; }\n"
             "QTabBar::tab:selected { color: %8; border-bottom-color: %8; }\n"
             "QTabBar::tab:disabled { color: %9; }\n")
             .arg(rgba(s.outlineVariant), rgba(s.onSurfaceVariant), px(3), px(10), px(8), px(7),
                  rgba(s.onSurface, 0.08), rgba(s.primary), rgba(s.onSurface, 0.38));
  css += QStringLiteral(
             "QToolTip { background: %1; color: %2; border: none; padding: %3 %4; "
             "font-size: %5; }\n")
             .arg(rgba(s.inverseSurface), rgba(s.onInverseSurface), px(4), px(8), fontPx(12));
  css += QStringLiteral(
             "QMenu { background: %1; color: %2; padding: %3 0; border: none; }\n"
             "QMenu::item { padding: %4 %5; }\n"
             "QMenu::item:selected { background: %6; }\n"
             "QMenu::item:disabled { color: %7; }\n")
             .arg(rgba(s.surfaceContainer), rgba(s.onSurface), px(8), px(8), px(12),
                  rgba(s.onSurface, 0.08), rgba(s.onSurface, 0.38));
  return css;
}

void setChoice(QAbstractButton* button, ChoiceShape shape, ChoiceEdge edge) {
  button->setCheckable(true);
  const char* edgeName = "only";
  switch (edge) {
    case ChoiceEdge::first:
      edgeName = "first";
      break;
    case ChoiceEdge::middle:
      edgeName = "middle";
      break;
    case ChoiceEdge::last:
      edgeName = "last";
      break;
    case ChoiceEdge::only:
      break;
  }
  const QVariant choice = QString::fromLatin1(shape == ChoiceShape::chip ? "chip" : "segment");
  const QVariant place = QString::fromLatin1(edgeName);
  if (button->property("choice") == choice && button->property("edge") == place &&
      !button->property(kVariantProperty).isValid()) {
    return;
  }
  button->setProperty(kVariantProperty, QVariant());
  button->setProperty("choice", choice);
  button->setProperty("edge", place);
  repolish(button);
}

void trackScrolledUnder(QWidget* appBar, QAbstractScrollArea* area) {
  QScrollBar* bar = area->verticalScrollBar();
  const auto update = [appBar = QPointer<QWidget>(appBar)](int value) {
    if (appBar) setStyleProperty(appBar, "scrolledUnder", value > 0);
  };
  update(bar->value());
  QObject::connect(bar, &QScrollBar::valueChanged, appBar, update);
}

Theme::Settings Theme::settingsOf(const state::Appearance& appearance, double platformTextFactor) {
  return Settings{
      .mode = appearance.themeMode,
      .seed = appearance.seed,
      .metrics = Metrics(appearance.uiScale, appearance.textScale, platformTextFactor),
      .hasAnyBackground = appearance.hasAnyBackground(),
  };
}

Theme::Theme(std::shared_ptr<platform::SystemColorScheme> system, QObject* parent)
    : QObject(parent), system_(std::move(system)) {
  currentTheme = this;
  QApplication::setStyle(new KitStyle);
  desktopTextFactor_ = textFactorOf(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  // The desktop's text size: a new application font that is not the
  // theme's own (the desktop's, set by the platform or the host), or a
  // change of the desktop's settings.
  qApp->installEventFilter(this);
  new WheelGuard(this);
  new FocusStops(this);
  new MenuPlacement(this);
  new ToolTipAccess(this);
  new ButtonAccess(this);
  watchPresses(this);
  if (system_) {
    connect(system_.get(), &platform::SystemColorScheme::changed, this, [this] {
      if (applied_ && settings_.mode == state::ThemeMode::system) refresh(true);
    });
  }
}

Theme::~Theme() {
  if (currentTheme == this) currentTheme = nullptr;
}

Theme* Theme::current() { return currentTheme; }

bool Theme::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ApplicationFontChange && watched == qApp && !settingFont_) {
    setDesktopTextFactor(textFactorOf(QApplication::font()));
  } else if (event->type() == QEvent::ThemeChange && watched->isWidgetType() &&
             static_cast<QWidget*>(watched)->isWindow()) {
    setDesktopTextFactor(textFactorOf(QFontDatabase::systemFont(QFontDatabase::GeneralFont)));
  }
  return QObject::eventFilter(watched, event);
}

void Theme::setDesktopTextFactor(double factor) {
  if (factor == desktopTextFactor_) return;
  desktopTextFactor_ = factor;
  if (!applied_) return;
  const Metrics& m = settings_.metrics;
  settings_.metrics = Metrics(m.uiScale(), m.textScale(), factor);
  refresh(false);
}

const core::ColorScheme& Theme::scheme(const QWidget*) {
  return currentTheme && currentTheme->applied_ ? currentTheme->scheme_ : fallbackScheme();
}

core::Brightness Theme::brightnessFor(state::ThemeMode mode) const {
  switch (mode) {
    case state::ThemeMode::light:
      return core::Brightness::light;
    case state::ThemeMode::dark:
      return core::Brightness::dark;
    case state::ThemeMode::system:
      break;
  }
  const bool dark = system_ && system_->preference() == platform::ColorSchemePreference::dark;
  return dark ? core::Brightness::dark : core::Brightness::light;
}

void Theme::apply(const Settings& settings) {
  if (applied_ && settings == settings_) return;
  const bool animate = applied_;
  settings_ = settings;
  refresh(animate);
}

void Theme::refresh(bool animate) {
  const core::ColorScheme next =
      core::appColorScheme(settings_.seed, brightnessFor(settings_.mode));
  const bool schemeChanged = !applied_ || next != scheme_;
  if (animate && schemeChanged && animations_) crossFade();
  // What the widgets were built with goes over to the new look before the
  // application's own look changes, so that no widget is carried twice.
  if (applied_) carryWidgetsOver({scheme_, appliedMetrics_}, {next, settings_.metrics});
  scheme_ = next;
  appliedMetrics_ = settings_.metrics;
  Metrics::setApplication(settings_.metrics);
  QApplication::setPalette(paletteFor(scheme_));
  QFont font = QApplication::font();
  font.setPixelSize(settings_.metrics.fontPx(textRoleSize(TextRole::body)));
  font.setFamilies(familiesWithColourEmoji(font));
  settingFont_ = true;
  QApplication::setFont(font);
  settingFont_ = false;
  const QString css = styleSheetFor(scheme_, settings_.metrics, settings_.hasAnyBackground);
  if (qApp->styleSheet() != css) qApp->setStyleSheet(css);
  applied_ = true;
  emit changed();
}

void Theme::crossFade() {
  // The old look lies over each window as a picture that fades out, so a
  // change of brightness or accent blends instead of jumping.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->size().isEmpty()) continue;
    auto* cover = new QLabel(window);
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    cover->setPixmap(window->grab());
    cover->setGeometry(window->rect());
    auto* effect = new QGraphicsOpacityEffect(cover);
    effect->setOpacity(1.0);
    cover->setGraphicsEffect(effect);
    cover->show();
    cover->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", cover);
    fade->setDuration(200);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
  }
}

void followAppearance(Theme& theme, platform::ProviderContainer& container) {
  platform::bind(&theme, container, state::appearanceProvider,
                 [&theme](const state::Appearance& appearance) {
                   theme.apply(Theme::settingsOf(appearance, theme.desktopTextFactor()));
                 });
}

}  // namespace widgets
