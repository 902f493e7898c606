/*
 * Shows a recurrence rule as a set of buttons and turns clicks into new rule text. A click runs
 * the action given to choiceButton(), which builds the text and hands it to the caller through
 * pass(); the buttons change only when the caller answers with setRule(), which rebuilds them all.
 * Apart from that, arrange() fits the icon and the two segments to the width on each resize, show
 * and layout request, measuring the buttons the last rebuild made.
 */
#include "widgets/repeat_field.h"

#include "core/recurrence/repeat_choice.h"
#include "l10n/l10n.h"
#include "widgets/check_state.h"
#include "widgets/flow_layout.h"
#include "widgets/hint_label.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

namespace {

// Ends the object name of a kind's button, by which rebuild() finds the focused part again, so it
// is not translated as the label is.
const char* kindName(core::RepeatKind kind) {
  switch (kind) {
    case core::RepeatKind::daily:
      return "daily";
    case core::RepeatKind::weekdays:
      return "weekdays";
    case core::RepeatKind::monthly:
      return "monthly";
    case core::RepeatKind::yearly:
      return "yearly";
  }
  return "daily";
}

QString kindLabel(core::RepeatKind kind) {
  switch (kind) {
    case core::RepeatKind::daily:
      return l10n::tr("Ежедневно");
    case core::RepeatKind::weekdays:
      return l10n::tr("По дням недели");
    case core::RepeatKind::monthly:
      return l10n::tr("Ежемесячно");
    case core::RepeatKind::yearly:
      return l10n::tr("Ежегодно");
  }
  return {};
}

}  // namespace

RepeatField::RepeatField(std::optional<QString> rrule, QDateTime anchor, OnChanged onChanged,
                         std::optional<QString> hint, QWidget* parent)
    : QWidget(parent),
      rrule_(std::move(rrule)),
      anchor_(std::move(anchor)),
      onChanged_(std::move(onChanged)),
      hint_(std::move(hint)) {
  setObjectName(QStringLiteral("repeatField"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

// The icon's width and the gap after it. The 12 must match the spacing of the top row in
// rebuild(), or the icon shows at a width that cannot hold it.
int RepeatField::glyphRoom() const {
  return glyph_ ? glyph_->sizeHint().width() + Metrics::of(this).px(12) : 0;
}

int RepeatField::segmentsWidth() const {
  return once_ && repeat_ ? once_->sizeHint().width() + repeat_->sizeHint().width() : 0;
}

// The layout's own minimum counts the segments side by side, and a parent layout would then never
// let the field get narrow enough to stack them. With segments of 90 and 120 and a widest chip of
// 150 this answers 150, not 210.
QSize RepeatField::minimumSizeHint() const {
  QSize least = QWidget::minimumSizeHint();
  if (!once_ || !repeat_) return least;
  int width = std::max(once_->sizeHint().width(), repeat_->sizeHint().width());
  for (const QLayout* flow : flows_) width = std::max(width, flow->minimumSize().width());
  least.setWidth(width);
  return least;
}

// With segments of 200 together and 36 for the icon, everything shows from 236 up, the icon goes
// from 235 down to 200, and below 200 the segments stack. force is for new segments, which need
// their shape set even when stacked_ has not changed.
void RepeatField::arrange(bool force) {
  if (!glyph_ || !segments_) return;
  const int row = segmentsWidth();
  glyph_->setVisible(width() >= row + glyphRoom());
  const bool stacked = width() < row;
  // The changes below can themselves ask for a new layout, which comes back here through event();
  // stopping when nothing changed ends that round.
  if (stacked == stacked_ && !force) return;
  stacked_ = stacked;
  segments_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  segments_->setSpacing(stacked ? Metrics::of(this).px(4) : 0);
  // A column holds two separate choices, each rounded all round.
  setChoice(once_, ChoiceShape::segment, stacked ? ChoiceEdge::only : ChoiceEdge::first);
  setChoice(repeat_, ChoiceShape::segment, stacked ? ChoiceEdge::only : ChoiceEdge::last);
}

bool RepeatField::event(QEvent* event) {
  // A new text scale reaches the segments through the style sheet: they may
  // no longer fit side by side at the same width, or fit again.
  if ((event->type() == QEvent::LayoutRequest && isVisible()) || event->type() == QEvent::Show)
    arrange();
  return QWidget::event(event);
}

void RepeatField::resizeEvent(QResizeEvent* event) {
  arrange();
  QWidget::resizeEvent(event);
}

// Does not call onChanged_, so the caller can answer a change by calling this from inside that
// callback.
void RepeatField::setRule(std::optional<QString> rrule, QDateTime anchor) {
  rrule_ = std::move(rrule);
  anchor_ = std::move(anchor);
  rebuild();
}

// Makes a button without a parent; the caller must add it to a layout. A button with no neighbours
// (edge only) is a chip, one joined to another a segment.
QAbstractButton* RepeatField::choiceButton(const QString& text, const QString& name, bool selected,
                                           std::function<void()> onClick, ChoiceEdge edge) {
  auto* button = new QPushButton;
  setButtonText(button, text);
  button->setObjectName(name);
  setChoice(button, edge == ChoiceEdge::only ? ChoiceShape::chip : ChoiceShape::segment, edge);
  button->setChecked(selected);
  button->setEnabled(static_cast<bool>(onChanged_));
  // The caller decides what is selected: the field shows its rule only.
  actOnCheck(
      button, [onClick = std::move(onClick)](bool) { onClick(); }, [selected] { return selected; });
  return button;
}

// nullopt stands for no repetition. rrule_ stays as it is until setRule().
void RepeatField::pass(std::optional<QString> rule) {
  if (onChanged_) onChanged_(std::move(rule));
}

void RepeatField::rebuild() {
  // A choice made from the keyboard (or a click, which focuses the button)
  // rebuilds the parts under the focus: the field holds it meanwhile, so it
  // does not wander to another control (and the form scroll to it), and the
  // new part of the same name takes it back.
  QString focused;
  // This has to come before the old parts are hidden, as hiding a focused widget makes Qt move the
  // focus on by itself.
  if (QWidget* had = QApplication::focusWidget(); content_ && had && content_->isAncestorOf(had)) {
    focused = had->objectName();
    setFocus(Qt::OtherFocusReason);
  }
  // The old parts may be running the click that led here: they go later.
  if (content_) {
    // Hidden at once, because the old parts stay in the layout until the event loop deletes them,
    // and a hidden widget takes no room there.
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  layout()->addWidget(content_);
  const Metrics metrics = Metrics::of(this);
  const core::ColorScheme& scheme = Theme::scheme(this);

  // An empty rule text counts as no rule, like nullopt. A rule that has text but fits none of the
  // simple kinds is custom: no kind is selected and a disabled chip describes it.
  const bool repeats = rrule_ && !rrule_->isEmpty();
  const std::optional<core::RepeatChoice> choice = core::RepeatChoice::of(rrule_);
  const bool custom = repeats && !choice;
  std::vector<int> days = choice ? choice->weekdays : std::vector<int>{};
  // Days are numbered as Qt does, 1 for Monday to 7 for Sunday, the same numbers the weekday
  // buttons below use.
  if (days.empty()) days = {anchor_.date().dayOfWeek()};
  const QDateTime anchor = anchor_;

  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(metrics.px(8));

  auto* top = new QHBoxLayout;
  top->setSpacing(metrics.px(12));
  auto* glyph = new QLabel;
  glyph->setPixmap(iconPixmap(QStringLiteral("repeat"), roleColor(scheme.onSurfaceVariant),
                              metrics.px(24), devicePixelRatioF()));
  top->addWidget(glyph);
  glyph_ = glyph;
  auto* segments = new QHBoxLayout;
  segments_ = segments;
  segments->setSpacing(0);
  once_ = choiceButton(
      l10n::tr("Разово"), QStringLiteral("onceSegment"), !repeats, [this] { pass(std::nullopt); },
      ChoiceEdge::first);
  // Turning the repetition on starts with a daily rule; the kinds then appear for changing it.
  repeat_ = choiceButton(
      l10n::tr("Повторять"), QStringLiteral("repeatSegment"), repeats,
      [this, anchor] { pass(core::RepeatChoice::daily().toRRule(anchor)); }, ChoiceEdge::last);
  segments->addWidget(once_);
  segments->addWidget(repeat_);
  top->addLayout(segments);
  top->addStretch(1);
  column->addLayout(top);
  // The old rows belong to the content that is about to be deleted, and minimumSizeHint() must not
  // reach them any more.
  flows_.clear();

  if (repeats) {
    auto* kinds = new FlowLayout(nullptr, metrics.px(8), metrics.px(8));
    for (core::RepeatKind kind : {core::RepeatKind::daily, core::RepeatKind::weekdays,
                                  core::RepeatKind::monthly, core::RepeatKind::yearly}) {
      const bool selected = choice && choice->kind == kind;
      kinds->addWidget(choiceButton(kindLabel(kind),
                                    QStringLiteral("kind_") + QLatin1String(kindName(kind)),
                                    selected, [this, kind, anchor] {
                                      // "По дням недели" again starts over from the anchor's
                                      // weekday.
                                      core::RepeatChoice next{kind, {}};
                                      pass(next.toRRule(anchor));
                                    }));
    }
    if (custom) {
      auto* chip = new QPushButton;
      setButtonText(chip,
                    l10n::tr("Как в календаре: {rule}", {{"rule", core::describeRRule(rrule_)}}));
      chip->setObjectName(QStringLiteral("customChip"));
      chip->setEnabled(false);
      setChoice(chip, ChoiceShape::chip);
      kinds->addWidget(chip);
    }
    column->addLayout(kinds);
    flows_.push_back(kinds);
  }

  if (choice && choice->kind == core::RepeatKind::weekdays) {
    auto* weekdays = new FlowLayout(nullptr, metrics.px(6), metrics.px(6));
    const QStringList names = core::weekdayShortNames();
    for (int day = 1; day <= 7; ++day) {
      const bool selected = std::find(days.begin(), days.end(), day) != days.end();
      weekdays->addWidget(
          choiceButton(names.value(day - 1), QStringLiteral("weekday_%1").arg(day), selected,
                       [this, day, days, selected, anchor] {
                         // Works on a copy of the days shown. With {1, 3} selected, a click on 5
                         // passes {1, 3, 5} and a click on 3 passes {1}; with only {1}, a click on
                         // 1 passes nothing.
                         std::vector<int> next = days;
                         if (selected) {
                           std::erase(next, day);
                         } else {
                           next.push_back(day);
                         }
                         // The last day stays: a weekly rule needs one.
                         if (next.empty()) return;
                         // Puts an added day in its place in the week, so the rule does not depend
                         // on the order of the clicks.
                         std::sort(next.begin(), next.end());
                         pass(core::RepeatChoice::onWeekdays(std::move(next)).toRRule(anchor));
                       }));
    }
    column->addLayout(weekdays);
    flows_.push_back(weekdays);
  }

  if (hint_) {
    QLabel* hint = hintLabel(*hint_, scheme);
    hint->setObjectName(QStringLiteral("repeatHint"));
    column->addWidget(hint);
  }
  if (isVisible()) {
    arrange(true);
  } else {
    // If this kept the value of the old segments, arrange() could take the new ones for stacked
    // already and leave them side by side when the field is shown.
    stacked_ = false;  // the new segments stand side by side
  }
  // Shown before the focus goes back, so that the new button can take it right away.
  content_->show();
  if (!focused.isEmpty()) {
    // When the new content has no part of that name, such as a weekday after a change to another
    // kind, the focus stays on the field.
    if (auto* again = content_->findChild<QWidget*>(focused)) again->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace widgets
