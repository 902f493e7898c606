#pragma once
// The interface's look: the colour scheme of the appearance (core's
// appColorScheme) as the application's QPalette plus one style sheet made
// from scheme and metrics, on the Fusion style. Screens never write colours:
// buttons name a variant, labels a text role, and custom painting reads the
// scheme's roles through Theme::scheme(widget).
//
//   auto* save = new QPushButton(l10n::tr("Сохранить"));
//   widgets::setVariant(save, widgets::ButtonVariant::filled);
//   painter.fillRect(rect, widgets::roleColor(widgets::Theme::scheme(this).surfaceContainer));
//
// Properties the style sheet knows:
// - "variant" on a QAbstractButton: "filled", "tonal", "outlined", "text",
//   "destructive" (a filled button in the error colour); no variant is a
//   plain text-coloured push button like "text" with an outline.
// - "textRole" on any widget with text: the names of TextRole (metrics.h).
// - "surface" on a container: "page" (the page background: transparent while
//   any area has a background), "appBar" (the same, and surface-container at
//   0.92 while content is scrolled under it: trackScrolledUnder), "card"
//   (surface-container-low, rounded), "dialog" (surface-container-high,
//   rounded), "sheet" (the same, rounded at the top), "editor" (a page that
//   lies over other content, such as a full-screen editor: the surface
//   colour, opaque whatever the background).
// - "muted" true on a label: the on-surface-variant colour.
// - "choice" on a checkable button (setChoice): "segment" or "chip"; the
//   selected (checked) one is filled with the secondary container and
//   labelled in its on-colour, the others have on-surface labels in an
//   outline. Their icons come from choiceIcon (icons.h).

#include "core/color_scheme.h"
#include "state/appearance.h"
#include "widgets/metrics.h"

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>

class QAbstractButton;
class QAbstractScrollArea;
class QPushButton;
class QWidget;

namespace platform {
class ProviderContainer;
class SystemColorScheme;
}  // namespace platform

namespace widgets {

// The colour emoji font (Debian's fonts-noto-color-emoji). The application
// font names it after a copy of the text font without the pictographs it
// draws, and before the text font itself (emoji_font.h).
inline const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

enum class ButtonVariant { filled, tonal, outlined, text, destructive };
inline constexpr char kVariantProperty[] = "variant";
const char* variantName(ButtonVariant variant);
// Sets the "variant" property and re-polishes the button.
void setVariant(QAbstractButton* button, ButtonVariant variant);

// Keeps a borderless push button (a round or square one) at a size of its
// own, its corners rounded by radius. The theme gives every push button a least height and a text
// padding in its style sheet, whose sizes win over setFixedSize when the
// button is polished: a size set only in code comes out taller.
void setFixedButtonSize(QPushButton* button, QSize size, int radius);

enum class ChoiceShape { segment, chip };
// A segment's place in its row: only the outer ends are rounded.
enum class ChoiceEdge { only, first, middle, last };
// Makes button a checkable choice of that shape (its variant goes).
void setChoice(QAbstractButton* button, ChoiceShape shape, ChoiceEdge edge = ChoiceEdge::only);

// Sets a style property ("surface", "muted", ...) and re-polishes the widget.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

// An ARGB role of the scheme as a QColor; alpha multiplies the role's.
QColor roleColor(QRgb argb, double alpha = 1.0);
// A role of the widget's scheme (Theme::scheme) as a QColor:
// schemeColor(this, &core::ColorScheme::outline).
QColor schemeColor(const QWidget* widget, QRgb core::ColorScheme::*role, double alpha = 1.0);

QPalette paletteFor(const core::ColorScheme& scheme);
QString styleSheetFor(const core::ColorScheme& scheme, const Metrics& metrics,
                      bool hasAnyBackground);

// Whether content is scrolled under an app bar: sets the bar's
// "scrolledUnder" property from the area's vertical scroll position, now and
// on every scroll, so the style sheet can fill it only then.
void trackScrolledUnder(QWidget* appBar, QAbstractScrollArea* area);

class Theme final : public QObject {
  Q_OBJECT

 public:
  // What the theme is made of.
  struct Settings {
    state::ThemeMode mode = state::ThemeMode::system;
    qint64 seed = core::kBrandSeed;
    Metrics metrics;
    bool hasAnyBackground = false;
    bool operator==(const Settings&) const = default;
  };
  static Settings settingsOf(const state::Appearance& appearance, double platformTextFactor = 1.0);

  // system: the desktop's light or dark preference for ThemeMode::system
  // (null: light). Sets Fusion on the application. One Theme at a time.
  explicit Theme(std::shared_ptr<platform::SystemColorScheme> system = nullptr,
                 QObject* parent = nullptr);
  ~Theme() override;

  // Applies settings to the application: palette, style sheet, font and
  // metrics, and carries every existing widget over to the new look
  // (restyle.h). A change of brightness or seed cross-fades the visible
  // windows for 200 ms when animations are on.
  void apply(const Settings& settings);
  const Settings& settings() const { return settings_; }
  const core::ColorScheme& colorScheme() const { return scheme_; }
  core::Brightness brightness() const { return scheme_.brightness; }

  // On unless switched off (tests, or a desktop that asks for none).
  void setAnimationsEnabled(bool enabled) { animations_ = enabled; }
  bool animationsEnabled() const { return animations_; }

  // The desktop's text size as a factor of the standard one: its default
  // font's size against 9 points. It follows a new application font that is
  // not the theme's own and the desktop's changes of its settings; a change
  // applies at once, multiplying the text scale.
  double desktopTextFactor() const { return desktopTextFactor_; }

  // The theme in use, or null.
  static Theme* current();
  // The scheme that applies to widget: the current theme's, else the brand's
  // light scheme.
  static const core::ColorScheme& scheme(const QWidget* widget = nullptr);

 signals:
  // After every apply that changed something.
  void changed();

 private:
  core::Brightness brightnessFor(state::ThemeMode mode) const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void setDesktopTextFactor(double factor);
  void refresh(bool animate);
  void crossFade();

  std::shared_ptr<platform::SystemColorScheme> system_;
  Settings settings_;
  core::ColorScheme scheme_;
  Metrics appliedMetrics_;
  double desktopTextFactor_ = 1.0;
  bool settingFont_ = false;
  bool applied_ = false;
  bool animations_ = true;
};

// Applies the appearance of container to theme now and on every change, for
// the theme's life (the desktop's text factor multiplies the text scale).
void followAppearance(Theme& theme, platform::ProviderContainer& container);

}  // namespace widgets
