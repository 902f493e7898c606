/*
 * Provides a one-line strip of chips that scrolls sideways and keeps the checked chip in step with
 * the chosen scope. ScopeChips::rebuild fills the strip's row from the projects provider, while
 * check only re-marks the chips already there. A user's toggle goes out through choose, and the
 * owner answers with check or rebuild, which update shown.
 */
#include "features/common/scope_chips.h"

#include "l10n/l10n.h"
#include "state/table_providers.h"
#include "widgets/check_state.h"
#include "widgets/color_picker.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace features::common {

// The kit's pieces, as in the kit itself.
using namespace widgets;

ChipStrip::ChipStrip(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("scopeChips"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A stock bar under a row of chips reads as a fault; the chips cut at
  // the edge show that there is more.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* box = new QWidget;
  const Metrics m = Metrics::of(this);
  row_ = new QHBoxLayout(box);
  row_->setContentsMargins(m.px(12), m.px(6), m.px(12), m.px(6));
  row_->setSpacing(m.px(8));
  setWidget(box);
  box->installEventFilter(this);
  horizontalScrollBar()->installEventFilter(this);
}

// With px(48) at 48 and no frame or visible bar, content 36 high gives 48, and content 60 high
// gives 60.
QSize ChipStrip::sizeHint() const {
  const QScrollBar* bar = horizontalScrollBar();
  const int content = widget() ? widget()->sizeHint().height() : 0;
  const int scroll = bar->isVisible() ? bar->sizeHint().height() : 0;
  return {QScrollArea::sizeHint().width(),
          std::max(Metrics::of(this).px(48), content + scroll) + 2 * frameWidth()};
}

// Zero width lets the strip become narrower than its chips, so a long row scrolls instead of
// widening the window.
QSize ChipStrip::minimumSizeHint() const { return {0, sizeHint().height()}; }

// A layout request from the box or a change in the bar's visibility can alter sizeHint; the parent
// layout asks for the new height only after updateGeometry.
bool ChipStrip::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::LayoutRequest || type == QEvent::Show || type == QEvent::Hide) {
    updateGeometry();
  }
  return QScrollArea::eventFilter(watched, event);
}

void ChipStrip::wheelEvent(QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  const QPoint pixels = event->pixelDelta();
  const bool sideways = std::abs(angle.x()) > std::abs(angle.y());
  const int delta = sideways ? (pixels.x() != 0 ? pixels.x() : angle.x())
                             : (pixels.y() != 0 ? pixels.y() : angle.y());
  QScrollBar* bar = horizontalScrollBar();
  if (delta == 0 || bar->maximum() == 0) {
    // With nothing to scroll, the ignored event passes on to the parent.
    event->ignore();
    return;
  }
  // Pixel deltas are used as they come. Otherwise 120 angle units move by px(60): at scale 1 a
  // delta of -120 moves the bar 60 to the right.
  const int step = pixels.isNull() ? delta * Metrics::of(this).px(60) / 120 : delta;
  bar->setValue(bar->value() - step);
  event->accept();
}

// The chips' callbacks capture this and read shown when they run, so the struct must stay at the
// same address while its chips live.
void ScopeChips::rebuild(QHBoxLayout* row, platform::ProviderContainer& container, QWidget* owner,
                         const std::optional<QString>& current,
                         const std::function<void(std::optional<QString>)>& choose) {
  for (QPushButton* chip : buttons) {
    chip->hide();
    // Deletion waits for the event loop, so a rebuild reached from a chip's own click does not
    // destroy the sender in mid-signal.
    chip->deleteLater();
  }
  buttons.clear();
  scopes.clear();
  shown = current;
  while (row->count() > 0) delete row->takeAt(0);
  const Metrics m = Metrics::of(owner);
  auto add = [&](const QString& text, std::optional<QString> scope, std::optional<int64_t> color) {
    auto* chip = new QPushButton;
    chip->setObjectName(QStringLiteral("scopeChip"));
    setChoice(chip, ChoiceShape::chip);
    setButtonText(chip, text);
    chip->setAccessibleName(text);
    if (color) {
      ColorDot dot(*color, 10);
      dot.setAttribute(Qt::WA_TranslucentBackground);
      chip->setIcon(QIcon(dot.grab()));
      chip->setIconSize(QSize(m.px(10), m.px(10)));
    }
    chip->setChecked(scope == current);
    // A chip shows the scope chosen, whichever way it was asked for: a
    // toggle of the chosen one leaves it chosen.
    actOnCheck(
        chip,
        [choose, scope](bool on) {
          if (on) choose(scope);
        },
        [this, scope] { return scope == shown; });
    row->addWidget(chip);
    buttons.push_back(chip);
    scopes.push_back(std::move(scope));
  };
  add(l10n::tr("Все"), std::nullopt, std::nullopt);
  // An optional holding an empty text is not equal to nullopt, so this chip and the one before are
  // never both checked.
  add(l10n::tr("Личные"), QString(), std::nullopt);
  for (const auto& project : container.read(state::projectsProvider).valueOrEmpty()) {
    add(project->name, project->id, project->color);
  }
  row->addStretch(1);
}

void ScopeChips::check(const std::optional<QString>& scope) {
  shown = scope;
  for (size_t i = 0; i < buttons.size(); ++i) setShownChecked(buttons[i], scopes[i] == scope);
}

}  // namespace features::common
