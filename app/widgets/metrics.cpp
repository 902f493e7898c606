/*
 * Turns logical sizes and text roles into pixels and fonts under the scales that apply to a
 * widget. Metrics installed on a widget live in a holder object that is its child and enters
 * itself in a hash keyed by the widget. A lookup walks up the parents through that hash and falls
 * back to one application-wide value. Lookups hand out copies, and nothing announces a change, so
 * a caller that keeps a copy has to ask again after one.
 */
#include "widgets/metrics.h"

#include <QHash>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace widgets {

namespace {

struct RoleInfo {
  const char* name;
  double size;
  QFont::Weight weight;
};

RoleInfo roleInfo(TextRole role) {
  switch (role) {
    case TextRole::bodyLarge:
      return {"bodyLarge", 16, QFont::Normal};
    case TextRole::body:
      return {"body", 14, QFont::Normal};
    case TextRole::bodySmall:
      return {"bodySmall", 12, QFont::Normal};
    case TextRole::labelLarge:
      return {"labelLarge", 14, QFont::Medium};
    case TextRole::labelSmall:
      return {"labelSmall", 11, QFont::Medium};
    case TextRole::titleSmall:
      return {"titleSmall", 14, QFont::Medium};
    case TextRole::titleMedium:
      return {"titleMedium", 16, QFont::Medium};
    case TextRole::titleLarge:
      return {"titleLarge", 22, QFont::Normal};
    case TextRole::headlineSmall:
      return {"headlineSmall", 24, QFont::Normal};
    case TextRole::headlineMedium:
      return {"headlineMedium", 28, QFont::Normal};
  }
  return {"body", 14, QFont::Normal};
}

// Zero, negative, infinite and NaN scales become 1.0, so logicalWidth can divide by the interface
// scale.
double validScale(double value) { return std::isfinite(value) && value > 0 ? value : 1.0; }

class MetricsHolder;

// The widgets that carry installed metrics, each with its holder: few (the
// root, and what tests install). Every ancestor of a widget is looked up on
// every call, so a holder is not searched for among a widget's children, of
// which a long list has thousands.
QHash<const QObject*, MetricsHolder*>& holders() {
  static QHash<const QObject*, MetricsHolder*> byOwner;
  return byOwner;
}

// Carries installed metrics; a child of the widget, so it goes with it.
class MetricsHolder final : public QObject {
 public:
  MetricsHolder(QObject* owner, const Metrics& metrics)
      : QObject(owner), metrics(metrics), owner_(owner) {
    setObjectName(QStringLiteral("daybern-metrics"));
    holders().insert(owner_, this);
  }
  // Runs while the owner is being destroyed, so owner_ serves only as a key and is not
  // dereferenced. Without the removal, a new object at the same address would find a dead holder.
  ~MetricsHolder() override { holders().remove(owner_); }
  Metrics metrics;

 private:
  const QObject* owner_;
};

MetricsHolder* holderOn(const QObject* object) {
  const QHash<const QObject*, MetricsHolder*>& byOwner = holders();
  const auto found = byOwner.constFind(object);
  return found == byOwner.constEnd() ? nullptr : found.value();
}

Metrics& applicationMetrics() {
  static Metrics metrics;
  return metrics;
}

}  // namespace

const char* textRoleName(TextRole role) { return roleInfo(role).name; }
double textRoleSize(TextRole role) { return roleInfo(role).size; }
QFont::Weight textRoleWeight(TextRole role) { return roleInfo(role).weight; }

void setTextRole(QWidget* widget, TextRole role) {
  widget->setProperty("textRole", QString::fromLatin1(textRoleName(role)));
}

Metrics::Metrics(double uiScale, double textScale, double platformTextFactor)
    : uiScale_(validScale(uiScale)),
      textScale_(validScale(textScale)),
      platformTextFactor_(validScale(platformTextFactor)) {}

// Halves round away from zero: 5 at a scale of 1.5 is 7.5 and gives 8.
int Metrics::px(double logical) const { return static_cast<int>(std::lround(scaled(logical))); }

int Metrics::fontPx(double logicalFontSize) const {
  // Rounds once, after all factors: 14 with a text scale of 1.5 and an interface scale of 1.2 is
  // 25.2, so 25. The floor of 1 is there because Qt rejects a pixel size of zero.
  return std::max(1, static_cast<int>(std::lround(logicalFontSize * fontFactor())));
}

QFont resizedFont(QFont font, double factor) {
  // A font sized in points reports a pixel size of -1, so just one branch applies.
  if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
  } else if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  }
  return font;
}

QFont Metrics::font(double logicalFontSize, const QFont& base, int weight) const {
  QFont font = base;
  font.setPixelSize(fontPx(logicalFontSize));
  if (weight >= 0) font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

QFont Metrics::font(TextRole role, const QFont& base) const {
  return font(textRoleSize(role), base, textRoleWeight(role));
}

Metrics Metrics::of(const QWidget* widget) {
  // The walk starts at the widget itself and goes on past its window to the window's parent, if it
  // has one.
  for (const QObject* object = widget; object; object = object->parent()) {
    if (const MetricsHolder* holder = holderOn(object)) return holder->metrics;
  }
  return applicationMetrics();
}

Metrics Metrics::application() { return applicationMetrics(); }

void Metrics::setApplication(const Metrics& metrics) { applicationMetrics() = metrics; }

void Metrics::install(QWidget* widget, const Metrics& metrics) {
  if (MetricsHolder* holder = holderOn(widget)) {
    // Updating in place keeps one holder per widget; a second would take over the hash entry of
    // the first.
    holder->metrics = metrics;
  } else {
    new MetricsHolder(widget, metrics);
  }
}

}  // namespace widgets
