#pragma once
// Interface and text scales. Sizes are logical pixels times the interface
// scale; fonts are logical pixels times the desktop's text factor, the
// user's text scale and the interface scale. Qt's own QT_SCALE_FACTOR is
// never used: the scales change at run time and per window.
//
// The theme installs one Metrics for the application (and a window may carry
// its own, e.g. in tests); a widget finds the one that applies with
// Metrics::of(widget).

#include "core/screen_size.h"

#include <QFont>

class QObject;
class QWidget;

namespace widgets {

// The type scale of the interface; the theme's style sheet gives each role
// its size, and widgets name the role with the "textRole" property.
enum class TextRole {
  bodyLarge,      // 16
  body,           // 14, the default of every widget
  bodySmall,      // 12
  labelLarge,     // 14, medium weight (buttons)
  labelSmall,     // 11, medium weight
  titleSmall,     // 14, medium weight
  titleMedium,    // 16, medium weight
  titleLarge,     // 22
  headlineSmall,  // 24
  headlineMedium  // 28
};

// The role's name as the "textRole" property and the style sheet spell it.
const char* textRoleName(TextRole role);
// The role's size in logical pixels before the scales.
double textRoleSize(TextRole role);
// QFont::Normal or QFont::Medium.
QFont::Weight textRoleWeight(TextRole role);
// font times factor, whether its size is in pixels (the theme's fonts) or in
// points; a font without a size stays as it is.
QFont resizedFont(QFont font, double factor);
// Names the role on a widget: the style sheet then gives it the role's font.
void setTextRole(QWidget* widget, TextRole role);

class Metrics {
 public:
  static constexpr double kMinUiScale = 0.8;
  static constexpr double kMaxUiScale = 1.4;

  Metrics() = default;
  // platformTextFactor: the desktop's text scale (1.0 when it gives none).
  // A scale that is not a positive finite number counts as 1.0.
  Metrics(double uiScale, double textScale, double platformTextFactor = 1.0);

  double uiScale() const { return uiScale_; }
  double textScale() const { return textScale_; }
  double platformTextFactor() const { return platformTextFactor_; }
  // What a font's logical size is multiplied by.
  double fontFactor() const { return platformTextFactor_ * textScale_ * uiScale_; }

  // A logical size in device-independent pixels, unrounded and rounded.
  double scaled(double logical) const { return logical * uiScale_; }
  int px(double logical) const;
  // A font's pixel size for a logical font size (at least 1).
  int fontPx(double logicalFontSize) const;
  // base with the pixel size of a logical font size (and a weight, if given).
  QFont font(double logicalFontSize, const QFont& base = QFont(), int weight = -1) const;
  QFont font(TextRole role, const QFont& base = QFont()) const;

  // The layout width a window of widthPx device-independent pixels has:
  // width ÷ uiScale, so a scale above 1 sees a smaller window.
  double logicalWidth(double widthPx) const { return widthPx / uiScale_; }
  core::ScreenSize screenSize(double windowWidthPx) const {
    return core::screenSizeOf(logicalWidth(windowWidthPx));
  }

  bool operator==(const Metrics&) const = default;

  // The metrics that apply to widget: those installed on it or its nearest
  // ancestor (its window, usually), else the application's; the defaults
  // when there are none. A null widget gives the application's.
  static Metrics of(const QWidget* widget);
  static Metrics application();
  static void setApplication(const Metrics& metrics);
  // Installs metrics on one widget and its descendants (a window in tests).
  static void install(QWidget* widget, const Metrics& metrics);

 private:
  double uiScale_ = 1.0;
  double textScale_ = 1.0;
  double platformTextFactor_ = 1.0;
};

}  // namespace widgets
