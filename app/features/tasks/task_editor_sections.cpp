/*
 * Builds the widgets of the task sheet and keeps them in step with the task being edited. Data
 * goes down through `setState`, `refresh` and `setRows`, which write the passed or working-copy
 * values into the widgets. User actions go the other way, to the `TaskEditor` or to a callback,
 * and the widgets change for good only when the next update comes down. A subtask drag runs from
 * the handle through the section, which turns pointer positions into list slots and hands the
 * final move to the editor. Drop-downs pair item positions with parallel lists of values, so items
 * and values must be filled in the same order.
 */
#include "features/tasks/task_editor_sections.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/tasks/subtask_guard.h"
#include "features/tasks/task_editor_rules.h"
#include "l10n/l10n.h"
#include "models/json.h"
#include "platform/async.h"
#include "state/root_providers.h"
#include "widgets/check_state.h"
#include "widgets/color_picker.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_row.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/repeat_field.h"
#include "widgets/safe_text.h"
#include "widgets/switch_box.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"
#include "widgets/wrap_button.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace features::tasks {

using models::Task;

namespace {

// The pixmap is rendered once, with the owner's colour, scale and pixel ratio at the time of the
// call. A 20 unit glyph is centred in a fixed 24 unit box, so rows that start with such an icon
// line up. The label has no parent yet: the layout or row it is put in takes it over.
QLabel* sectionIcon(const QString& name, QWidget* owner) {
  auto* label = new QLabel;
  const widgets::Metrics metrics = widgets::Metrics::of(owner);
  label->setPixmap(
      widgets::iconPixmap(name, widgets::schemeColor(owner, &core::ColorScheme::onSurfaceVariant),
                          metrics.px(20), owner->devicePixelRatioF()));
  label->setFixedSize(metrics.px(24), metrics.px(24));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// `size` goes to the button as it is, without the `Metrics` scaling that `sectionIcon` applies.
// The button is created without a parent, so the caller has to put it in a layout.
QToolButton* iconButton(const QString& icon, const QString& tooltip, const QString& name,
                        QWidget* owner, int size = 20) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setIcon(
      widgets::icon(icon, widgets::schemeColor(owner, &core::ColorScheme::onSurfaceVariant)));
  button->setIconSize(QSize(size, size));
  button->setAutoRaise(true);
  widgets::setToolTipText(button, tooltip);
  widgets::setStyleProperty(button, widgets::kVariantProperty, QStringLiteral("icon"));
  return button;
}

// Works on a copy of the widget's current font, so the size and weight it already has survive the
// change in both directions.
void strikeOut(QWidget* widget, bool on) {
  QFont font = widget->font();
  font.setStrikeOut(on);
  widget->setFont(font);
}

}  // namespace

// ---- TapRow --------------------------------------------------------------------------------

TapRow::TapRow(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  // A button keeps its whole width and its one-line height by default; this
  // row's texts wrap, and it grows as tall as they need.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// The texts and the mark live in a layout set on the row from outside, so the size has to come
// from that layout. The button's own hint serves only until a layout is there.
QSize TapRow::sizeHint() const {
  return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize TapRow::minimumSizeHint() const {
  return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

// `QAbstractButton` leaves painting to its subclass. At rest nothing is drawn and the child
// widgets are all that shows; under the mouse or with focus, a 6% veil of the text colour marks
// the row as one target.
void TapRow::paintEvent(QPaintEvent*) {
  if (!underMouse() && !hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QColor veil = widgets::schemeColor(this, &core::ColorScheme::onSurface);
  veil.setAlphaF(0.06);
  painter.setBrush(veil);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// ---- DoneRow -------------------------------------------------------------------------------

DoneRow::DoneRow(QWidget* parent) : QWidget(parent) {
  // Both alternatives, the hint row and the check row, are built here once and stay in the column.
  // `setState` then shows exactly one of them, so neither has to be created or destroyed as
  // subtasks open and close.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  hintRow_ = new TapRow;
  hintRow_->setObjectName(QStringLiteral("doneHintRow"));
  hintRow_->setAccessibleName(l10n::tr("Выполнено"));
  auto* hintLine = new QHBoxLayout(hintRow_);
  hintLine->setContentsMargins(4, 6, 4, 6);
  auto* hintTexts = new QVBoxLayout;
  hintTexts->setSpacing(0);
  QLabel* hintTitle = widgets::plainLabel(l10n::tr("Выполнено"));
  hintTitle->setWordWrap(true);
  hintTexts->addWidget(hintTitle);
  hintText_ = widgets::plainLabel(QString());
  hintText_->setObjectName(QStringLiteral("doneHintText"));
  hintText_->setWordWrap(true);
  widgets::setTextRole(hintText_, widgets::TextRole::bodySmall);
  widgets::setStyleProperty(hintText_, "muted", true);
  hintTexts->addWidget(hintText_);
  hintLine->addLayout(hintTexts, 1);
  mark_ = new SubtasksPendingMark({}, 22, std::nullopt, true);
  mark_->setObjectName(QStringLiteral("donePendingMark"));
  hintLine->addWidget(mark_, 0, Qt::AlignVCenter);
  // `open_` is read at the time of the click, so the message follows the count from the latest
  // `setState`.
  connect(hintRow_, &QAbstractButton::clicked, this,
          [this] { widgets::showMessage(this, pendingSubtasksHint(open_)); });
  column->addWidget(hintRow_);

  checkRow_ = new QWidget;
  auto* checkColumn = new QVBoxLayout(checkRow_);
  checkColumn->setContentsMargins(0, 4, 0, 4);
  checkColumn->setSpacing(0);
  // The badge goes under the box where the two do not fit side by side.
  auto* line = new widgets::FlowLayout(nullptr, 8, 4);
  box_ = new QCheckBox(l10n::tr("Выполнено"));
  box_->setObjectName(QStringLiteral("doneBox"));
  line->addWidget(box_);
  badge_ = new ConfirmationBadge;
  line->addWidget(badge_);
  checkColumn->addLayout(line);
  confirmHint_ = widgets::plainLabel(l10n::tr("Автор задачи получит запрос на подтверждение"));
  confirmHint_->setObjectName(QStringLiteral("doneConfirmHint"));
  widgets::setTextRole(confirmHint_, widgets::TextRole::bodySmall);
  widgets::setStyleProperty(confirmHint_, "muted", true);
  confirmHint_->setWordWrap(true);
  checkColumn->addWidget(confirmHint_);
  // The getter returns what the task last said, not what the box shows. `shownDone_` changes only
  // in `setState`, so a click alone never alters it.
  widgets::actOnCheck(
      box_,
      [this](bool checked) {
        if (onChange_) onChange_(checked);
      },
      [this] { return shownDone_; });
  column->addWidget(checkRow_);
}

// Has to be called again whenever the task, its subtask counts or the user change, since the row
// watches nothing itself. The callback is replaced on each call, so an earlier one is never used
// again.
void DoneRow::setState(const Task& task, SubtaskProgress progress,
                       const std::optional<QString>& userId, OnChange onChange) {
  onChange_ = std::move(onChange);
  open_ = progress.open();
  const bool blocked = blockedBySubtasks(task, progress);
  hintRow_->setVisible(blocked);
  checkRow_->setVisible(!blocked);
  // The hint and the mark are refreshed only while they are visible; in the other state they keep
  // old values that nobody sees.
  if (blocked) {
    hintText_->setText(pendingSubtasksHint(open_));
    mark_->setProgress(progress);
  }
  // Set before the box is touched, so that a read through the getter during the box's update
  // already gives the new value.
  shownDone_ = task.isDone;
  widgets::setShownChecked(box_, task.isDone);
  box_->setEnabled(bool(onChange_));
  // The two confirmation notes exclude each other: the badge needs a done task that is not
  // confirmed yet, the sub-line a task that is still open. The sub-line is also left out for the
  // task's owner, who would be asking themselves. A missing `userId` counts as different from an
  // owner id that is set.
  badge_->setVisible(task.requiresConfirmation && task.isDone && !task.isConfirmed);
  confirmHint_->setVisible(task.requiresConfirmation && !task.isDone && userId != task.ownerId);
}

// ---- DueSection ----------------------------------------------------------------------------

DueSection::DueSection(TaskEditor& editor) : editor_(editor) {
  setObjectName(QStringLiteral("dueSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  const Task& t = editor_.workingCopy();

  auto* dueLine = new QHBoxLayout;
  dueLine->setSpacing(4);
  // The icon as every row of the form has it (its size, and 12 to the
  // text); the button's text starts 2 pixels inside it.
  dueLine->addWidget(sectionIcon(QStringLiteral("calendar_today"), this), 0, Qt::AlignVCenter);
  // The wanted distance from icon to text is 12. The layout's own spacing gives 4 of it and the
  // button's left padding 2, which leaves 6 to add here. A change to either of those values has to
  // be made here too.
  dueLine->addSpacing(12 - 4 - 2);
  dueButton_ = new widgets::WrapButton;
  dueButton_->setObjectName(QStringLiteral("dueRow"));
  widgets::setVariant(dueButton_, widgets::ButtonVariant::text);
  dueButton_->setStyleSheet(
      QStringLiteral("QPushButton { text-align: left; padding-left: 2px; color: %1; }")
          .arg(widgets::schemeColor(this, &core::ColorScheme::onSurface).name()));
  dueButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  connect(dueButton_, &QPushButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("tasks.editor.due"), editor_.pickDue()); });
  dueLine->addWidget(dueButton_, 1);
  clearButton_ = iconButton(QStringLiteral("close"), l10n::tr("Убрать срок"),
                            QStringLiteral("clearDue"), this);
  connect(clearButton_, &QToolButton::clicked, this, [this] { editor_.clearDue(); });
  dueLine->addWidget(clearButton_);
  column->addLayout(dueLine);

  allDayRow_ = new QWidget;
  auto* allDayLine = new QHBoxLayout(allDayRow_);
  allDayLine->setContentsMargins(0, 0, 0, 0);
  allDayLine->setSpacing(12);
  allDayLine->addWidget(sectionIcon(QStringLiteral("schedule"), this));
  allDay_ = new widgets::SwitchBox(l10n::tr("Весь день"));
  allDay_->setObjectName(QStringLiteral("allDaySwitch"));
  allDayLine->addWidget(allDay_, 1);
  // The getter reads the working copy each time, so the switch is measured against the editor's
  // value and not against its own state.
  widgets::actOnCheck(
      allDay_, [this](bool on) { editor_.setAllDay(on); },
      [this] { return editor_.workingCopy().dueAllDay; });
  column->addWidget(allDayRow_);

  // The rule and the anchor given to the repeat field are remembered, because `refresh` compares
  // against them to decide whether the field must be rebuilt. A task with no due date is anchored
  // at the present moment, in local time.
  shownRule_ = t.rrule;
  const auto zone = core::LocalZone::current();
  shownAnchor_ =
      zone->toLocal(t.dueAt ? *t.dueAt : editor_.container().read(state::clockProvider)->now());
  repeat_ = new widgets::RepeatField(shownRule_, shownAnchor_, [this](std::optional<QString> rule) {
    editor_.setRepeatRule(std::move(rule));
  });
  repeat_->setObjectName(QStringLiteral("repeatField"));
  column->addWidget(repeat_);

  reminderBox_ = new QComboBox;
  reminderBox_->setObjectName(QStringLiteral("reminderBox"));
  reminderBox_->setAccessibleName(l10n::tr("Напоминание"));
  // One item per entry of `kReminderChoices`, in the same order, so an item's index is also the
  // index of its choice. `refreshReminder` depends on this order and on the model being a
  // `QStandardItemModel`, because it rewrites and disables single items.
  auto* model = new QStandardItemModel(reminderBox_);
  for (const std::optional<int>& choice : kReminderChoices) {
    model->appendRow(new QStandardItem(reminderLabel(choice)));
  }
  reminderBox_->setModel(model);
  reminderBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The width hint is based on 12 characters and not on the longest item, so a long text cannot
  // force the whole form to grow wider.
  reminderBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  reminderBox_->setMinimumContentsLength(12);
  // `activated` reports the user's picks only, and also when the current item is picked again.
  // That lets a second pick of the custom entry reach the editor, which `currentIndexChanged`
  // would not do.
  connect(reminderBox_, &QComboBox::activated, this, [this](int index) {
    if (filling_ || index < 0 || index >= int(kReminderChoices.size())) return;
    editor_.chooseReminder(kReminderChoices[std::size_t(index)]);
  });
  column->addWidget(
      new widgets::IconRow(sectionIcon(QStringLiteral("notifications"), this), reminderBox_));
  reminderTime_ = widgets::plainLabel(QString());
  reminderTime_->setObjectName(QStringLiteral("reminderTime"));
  widgets::setTextRole(reminderTime_, widgets::TextRole::bodySmall);
  widgets::setStyleProperty(reminderTime_, "muted", true);
  // 24 for the icon box and 12 for the gap after it, which puts this line under the text of the
  // rows and not under their icons.
  reminderTime_->setContentsMargins(widgets::Metrics::of(this).px(36), 0, 0, 0);
  column->addWidget(reminderTime_);

  calendarBox_ = new QComboBox;
  calendarBox_->setObjectName(QStringLiteral("calendarBox"));
  calendarBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  calendarBox_->setMinimumContentsLength(12);
  calendarBox_->setIconSize(QSize(14, 10));
  calendarBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  calendarBox_->view()->setTextElideMode(Qt::ElideRight);
  // `calendarIds_` holds the value of each item at the same index. Item 0 stands for the default
  // calendar and passes an empty optional to the editor.
  connect(calendarBox_, &QComboBox::activated, this, [this](int index) {
    if (filling_ || index < 0 || index >= int(calendarIds_.size())) return;
    editor_.setCalendar(calendarIds_[std::size_t(index)]);
  });
  calendarRow_ =
      new widgets::IconRow(sectionIcon(QStringLiteral("date_range"), this), calendarBox_);
  column->addWidget(calendarRow_);
}

// Reads everything but the calendar list from the working copy, so it has to run after each change
// to that copy. Without a due date the clear button, the all-day row and the calendar row are
// hidden, while the repeat field and the reminder stay available.
void DueSection::refresh(const data::Rows<models::CalendarInfo>& calendars,
                         const std::optional<QString>& defaultCalendarId) {
  const Task& t = editor_.workingCopy();
  const auto zone = core::LocalZone::current();
  const platform::Clock& clock = *editor_.container().read(state::clockProvider);
  if (t.dueAt) {
    const QString date = core::fmtDateTime(zone->toLocal(*t.dueAt), clock, t.dueAllDay);
    widgets::setButtonText(dueButton_, l10n::tr("Срок: {date}", {{"date", date}}));
  } else {
    widgets::setButtonText(dueButton_, l10n::tr("Без срока"));
  }
  clearButton_->setVisible(t.dueAt.has_value());
  allDayRow_->setVisible(t.dueAt.has_value());
  widgets::setShownChecked(allDay_, t.dueAllDay);

  // Only the dates are compared. Moving the due time from 10:00 to 15:00 on one day leaves the
  // repeat field alone, while moving it to the next day rebuilds it. Without a due date the anchor
  // is today, so the field is also rebuilt once the day has changed.
  const QDateTime anchor = t.dueAt ? zone->toLocal(*t.dueAt) : zone->toLocal(clock.now());
  // The field rebuilds itself on every rule it is given: only on a change.
  if (t.rrule != shownRule_ || anchor.date() != shownAnchor_.date()) {
    shownRule_ = t.rrule;
    shownAnchor_ = anchor;
    repeat_->setRule(shownRule_, shownAnchor_);
  }
  refreshReminder();
  calendarRow_->setVisible(t.dueAt.has_value());
  refreshCalendars(calendars, defaultCalendarId);
}

// Rewrites the texts and enabled flags of the existing items and never adds or removes one, which
// keeps their indexes equal to those of `kReminderChoices`.
void DueSection::refreshReminder() {
  const Task& t = editor_.workingCopy();
  const std::optional<int> preset = editor_.reminderPreset();
  const auto zone = core::LocalZone::current();
  const platform::Clock& clock = *editor_.container().read(state::clockProvider);
  auto* model = static_cast<QStandardItemModel*>(reminderBox_->model());
  // While this is set, the handler of `activated` ignores the box, so filling it cannot be taken
  // for a choice by the user. It must be cleared on every way out.
  filling_ = true;
  // Item 0 stays current when the preset matches none of the choices.
  int current = 0;
  for (std::size_t i = 0; i < kReminderChoices.size(); ++i) {
    const std::optional<int> choice = kReminderChoices[i];
    QStandardItem* item = model->item(int(i));
    QString text = reminderLabel(choice);
    // The custom entry shows the chosen day and time only while it is the active preset. Otherwise
    // it falls back to its general label, which is why the text is written anew on every pass.
    if (choice == kCustomReminder && preset == kCustomReminder && t.remindAt) {
      const QDateTime local = zone->toLocal(*t.remindAt);
      text = core::fmtDay(local, clock) + QStringLiteral(", ") + core::fmtTime(local);
    }
    item->setText(text);
    // The offsets count from the due time.
    item->setEnabled(!choice || *choice == kCustomReminder || t.dueAt.has_value());
    if (choice == preset) current = int(i);
  }
  reminderBox_->setCurrentIndex(current);
  filling_ = false;

  // The extra line shows the moment that an offset works out to. It is left out for a custom
  // reminder, whose item already carries the time, and when there is no reminder or no moment can
  // be computed.
  const std::optional<QDateTime> at = computeRemindAt(t, preset);
  const bool offset = preset && *preset != kCustomReminder && at;
  reminderTime_->setVisible(offset);
  if (offset) widgets::setPlainText(reminderTime_, core::fmtDateTime(zone->toLocal(*at), clock));
}

// The default calendar is looked up in three steps: the id passed in, else the first calendar
// flagged as default, else the first in the list. It only supplies the name in item 0, and is null
// just when the list is empty. The pointer is borrowed from `calendars` and not kept after the
// call.
void DueSection::refreshCalendars(const data::Rows<models::CalendarInfo>& calendars,
                                  const std::optional<QString>& defaultCalendarId) {
  const models::CalendarInfo* fallback = nullptr;
  for (const auto& c : calendars) {
    if (defaultCalendarId && c->id == *defaultCalendarId) fallback = c.get();
  }
  for (const auto& c : calendars) {
    if (!fallback && c->isDefault) fallback = c.get();
  }
  if (!fallback && !calendars.empty()) fallback = calendars.front().get();

  filling_ = true;
  calendarBox_->clear();
  // Cleared together with the box, and each `addItem` below is followed by one `push_back`.
  // Breaking that pairing would make a pick set the wrong calendar.
  calendarIds_.clear();
  calendarBox_->addItem(
      fallback ? l10n::tr("В календаре «{name}» (по умолчанию)", {{"name", fallback->name}})
               : l10n::tr("Календарь задач по умолчанию"));
  calendarIds_.push_back(std::nullopt);
  int current = 0;
  const std::optional<QString>& chosen = editor_.workingCopy().calendarId;
  for (const auto& c : calendars) {
    // The size before the `push_back` is the index this calendar is about to get. For the second
    // calendar the list already holds the empty entry and the first id, so `current` becomes 2.
    // With no match item 0 stays selected.
    if (chosen && *chosen == c->id) current = int(calendarIds_.size());
    // The rest of the gap before the name: the box adds its own.
    calendarBox_->addItem(QIcon(widgets::dotPixmap(c->color, devicePixelRatioF(), 4)), c->name);
    calendarIds_.push_back(c->id);
  }
  calendarBox_->setCurrentIndex(current);
  filling_ = false;
}

// ---- DragHandle ----------------------------------------------------------------------------

DragHandle::DragHandle(SubtasksSection& section, QWidget* parent)
    : QWidget(parent), section_(section) {
  setObjectName(QStringLiteral("subtaskHandle"));
  setCursor(Qt::OpenHandCursor);
  widgets::setToolTipText(this, l10n::tr("Перетащите, чтобы изменить порядок"));
}

// A 20 unit icon with 12 on each side gives a square of 44, which makes the grip much larger than
// its glyph.
QSize DragHandle::sizeHint() const {
  const int side = widgets::Metrics::of(this).px(20 + 2 * 12);
  return {side, side};
}

void DragHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  const QRectF box(QPointF(0, 0), QSizeF(metrics.px(20), metrics.px(20)));
  // Moves the icon box by the distance between the two centres, so the glyph stays in the middle
  // when the layout gives the handle another size. In a 44 by 44 handle at scale 1 the box starts
  // at 12, 12.
  widgets::paintIcon(painter, box.translated(QRectF(rect()).center() - box.center()),
                     QStringLiteral("drag_indicator"),
                     widgets::schemeColor(this, &core::ColorScheme::onSurfaceVariant));
}

// Starts the drag without waiting for any movement. `index_` must be the row's current position,
// which `SubtaskRow::setState` passes on at every update. Other buttons go to the base class.
void DragHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  press_.press(*event);
  setCursor(Qt::ClosedHandCursor);
  section_.beginDrag(index_);
  event->accept();
}

void DragHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!press_.held()) return QWidget::mouseMoveEvent(event);
  press_.move(*event);
  // Global coordinates, because the section measures against its list and knows nothing of this
  // handle's own position.
  section_.dragTo(event->globalPosition().toPoint());
  event->accept();
}

void DragHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (!press_.held()) return QWidget::mouseReleaseEvent(event);
  press_.release(*event);
  setCursor(Qt::OpenHandCursor);
  event->accept();
  // Comes last because it hands the move to the editor. By then the press is over and the cursor
  // restored, so nothing here depends on the handle after the order changes.
  section_.endDrag(event->globalPosition().toPoint());
}

// ---- SubtaskRow ----------------------------------------------------------------------------

SubtaskRow::SubtaskRow(TaskEditor& editor, SubtasksSection& section) : editor_(editor) {
  setObjectName(QStringLiteral("subtaskRow"));
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  box_ = new QCheckBox;
  box_->setObjectName(QStringLiteral("subtaskBox"));
  box_->setAccessibleName(l10n::tr("Выполнено"));
  // The box shows the stored subtask: the save's answer brings the tick.
  widgets::actOnCheck(
      box_,
      [this](bool checked) {
        if (entry_.pending) return;
        jobs_.run(QStringLiteral("tasks.editor.subtask"),
                  editor_.setSubtaskDone(entry_.task, checked));
      },
      [this] { return entry_.task.isDone; });
  title_ = widgets::plainLabel(QString());
  title_->setObjectName(QStringLiteral("subtaskTitle"));
  title_->setWordWrap(true);
  title_->setContentsMargins(0, 12, 0, 12);
  title_->installEventFilter(this);
  // The box sits level with the title's first line.
  auto* boxColumn = new QVBoxLayout;
  // 12 repeats the title's top margin, and half the height difference centres the box on the first
  // line. With a line of 20 and a box of 16 the margin is 14. A box taller than the line adds
  // nothing, so it starts level with the text.
  boxColumn->setContentsMargins(
      0, 12 + std::max(0, (title_->fontMetrics().height() - box_->sizeHint().height()) / 2), 0, 0);
  boxColumn->addWidget(box_);
  boxColumn->addStretch(1);
  line->addLayout(boxColumn);
  line->addWidget(title_, 1, Qt::AlignTop);
  delete_ = iconButton(QStringLiteral("close"), l10n::tr("Удалить подзадачу"),
                       QStringLiteral("subtaskDelete"), this, 16);
  // A pending subtask exists only in the editor, so it is dropped there directly. A stored one has
  // to be deleted through a job.
  connect(delete_, &QToolButton::clicked, this, [this] {
    if (entry_.pending) {
      editor_.removePendingSubtask(entry_.task.id);
    } else {
      jobs_.run(QStringLiteral("tasks.editor.subtask"),
                editor_.deleteStoredSubtask(entry_.task.id));
    }
  });
  line->addWidget(delete_, 0, Qt::AlignTop);
  handle_ = new DragHandle(section);
  line->addWidget(handle_, 0, Qt::AlignTop);
}

// `entry_` is replaced first, since the click handlers read it when they run. The box needs only
// `editable` and a stored subtask, while renaming, deleting and dragging also need edit mode. An
// open rename field is left as it is: the new title goes to the hidden label.
void SubtaskRow::setState(SubtaskEntry entry, bool editable, bool editing,
                          std::optional<int> dragIndex) {
  entry_ = std::move(entry);
  editing_ = editing && editable;
  widgets::setShownChecked(box_, entry_.task.isDone);
  box_->setEnabled(editable && !entry_.pending);
  widgets::setPlainText(title_, entry_.task.title);
  strikeOut(title_, entry_.task.isDone);
  if (editing_) {
    widgets::setToolTipText(title_, l10n::tr("Нажмите, чтобы переименовать"));
    title_->setCursor(Qt::IBeamCursor);
  } else {
    widgets::setToolTipText(title_, QString());
    title_->unsetCursor();
  }
  delete_->setVisible(editing_);
  handle_->setVisible(editing_ && dragIndex.has_value());
  // The 0 for a row without a drag index is never used, because the handle is hidden then.
  handle_->setIndex(dragIndex.value_or(0));
}

void SubtaskRow::startRename() {
  if (rename_ || !editing_) return;
  auto* field = new QLineEdit(entry_.task.title, this);
  field->setObjectName(QStringLiteral("subtaskRename"));
  widgets::limitLength(field, widgets::text_limits::title);
  field->installEventFilter(this);
  // Enter only gives up the focus. The `FocusOut` that follows commits the text, so Enter and
  // clicking elsewhere share one path.
  connect(field, &QLineEdit::returnPressed, field, [field] { field->clearFocus(); });
  auto* line = static_cast<QHBoxLayout*>(layout());
  // Takes the title's place and stretch in the row, while the title is hidden but stays in the
  // layout for `commitRename` to show again.
  line->insertWidget(line->indexOf(title_), field, 1, Qt::AlignVCenter);
  title_->hide();
  rename_ = field;
  // Focus once the field is laid out, if the row is still there.
  QTimer::singleShot(0, this, [this] {
    if (rename_) rename_->setFocus(Qt::OtherFocusReason);
  });
}

void SubtaskRow::commitRename() {
  if (!rename_) return;
  QLineEdit* field = rename_;
  // Cleared before the field is hidden, because hiding a focused field sends another `FocusOut`.
  // With `rename_` empty, that event no longer matches in `eventFilter` and the text is not
  // committed twice.
  rename_ = nullptr;
  const QString text = models::trimText(field->text());
  field->hide();
  // This runs inside the field's own event delivery, so the field has to outlive the call.
  field->deleteLater();
  title_->show();
  // An empty or unchanged name is dropped without reaching the editor. The label still holds the
  // old title, and a new one appears only with the next `setState`.
  if (text.isEmpty() || text == entry_.task.title) return;
  Task renamed = entry_.task;
  renamed.title = text;
  editor_.updateSubtask(std::move(renamed));
}

// Catches a tap on the title, which is a plain label without a click signal, and the rename field
// losing focus. The tap is consumed; the focus event goes on to the field, which still has to
// handle it itself.
bool SubtaskRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == title_ && event->type() == QEvent::MouseButtonRelease && editing_) {
    startRename();
    return true;
  }
  if (watched == rename_ && event->type() == QEvent::FocusOut) commitRename();
  return QWidget::eventFilter(watched, event);
}

// ---- SubtasksSection -------------------------------------------------------------------------

SubtasksSection::SubtasksSection(TaskEditor& editor, bool withAddField, QWidget* parent)
    : QWidget(parent), editor_(editor) {
  setObjectName(QStringLiteral("subtasksSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(2);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  QLabel* title = widgets::plainLabel(l10n::tr("Подзадачи"));
  widgets::setTextRole(title, widgets::TextRole::titleSmall);
  header->addWidget(title);
  count_ = widgets::plainLabel(QString());
  count_->setObjectName(QStringLiteral("subtaskCount"));
  QPalette p = count_->palette();
  p.setColor(QPalette::WindowText, widgets::schemeColor(this, &core::ColorScheme::outline));
  count_->setPalette(p);
  header->addWidget(count_);
  header->addStretch(1);
  column->addLayout(header);

  list_ = new QWidget;
  list_->setObjectName(QStringLiteral("subtaskList"));
  listColumn_ = new QVBoxLayout(list_);
  listColumn_->setContentsMargins(0, 0, 0, 0);
  listColumn_->setSpacing(0);
  // A child of the list but not part of its layout, so it can be placed over the gap between two
  // rows without pushing them apart.
  dropLine_ = new QWidget(list_);
  dropLine_->setObjectName(QStringLiteral("subtaskDropLine"));
  dropLine_->setAutoFillBackground(true);
  QPalette linePalette = dropLine_->palette();
  linePalette.setColor(QPalette::Window, widgets::schemeColor(this, &core::ColorScheme::primary));
  dropLine_->setPalette(linePalette);
  dropLine_->hide();
  column->addWidget(list_);

  if (withAddField) {
    addRow_ = new QWidget;
    auto* line = new QHBoxLayout(addRow_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(sectionIcon(QStringLiteral("add"), this));
    addField_ = new QLineEdit;
    addField_->setObjectName(QStringLiteral("subtaskField"));
    widgets::limitLength(addField_, widgets::text_limits::title);
    addField_->setPlaceholderText(l10n::tr("Добавить подзадачу"));
    addField_->setAccessibleName(l10n::tr("Добавить подзадачу"));
    line->addWidget(addField_, 1);
    QToolButton* add = iconButton(QStringLiteral("keyboard_return"), l10n::tr("Добавить подзадачу"),
                                  QStringLiteral("addSubtaskButton"), this);
    line->addWidget(add);
    connect(addField_, &QLineEdit::returnPressed, this, [this] { editor_.addSubtask(); });
    connect(add, &QToolButton::clicked, this, [this] { editor_.addSubtask(); });
    column->addWidget(addRow_);
  }
}

// Matches rows to subtasks by id, so the ids in `rows` have to be unique. The position in `rows`
// becomes the drag index, given out only in edit mode with at least two rows.
void SubtasksSection::setRows(const std::vector<SubtaskEntry>& rows, SubtaskProgress progress,
                              bool editable, bool editing) {
  count_->setVisible(!rows.empty());
  count_->setText(QStringLiteral("%1/%2").arg(progress.done).arg(progress.total));
  const bool reorderable = editable && editing && rows.size() >= 2;

  // Rows stay with their subtask (a rename in progress moves with it).
  QHash<QString, SubtaskRow*> kept;
  std::vector<SubtaskRow*> order;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // `take` removes the row from the old map, so what is left after the loop belongs to subtasks
    // that are gone. With a, b, c before and c, a now, only b remains.
    SubtaskRow* row = byId_.take(rows[i].task.id);
    if (!row) row = new SubtaskRow(editor_, *this);
    row->setState(rows[i], editable, editing,
                  reorderable ? std::optional<int>(int(i)) : std::nullopt);
    kept.insert(rows[i].task.id, row);
    order.push_back(row);
  }
  for (SubtaskRow* gone : std::as_const(byId_)) {
    // Hidden at once so it takes no space, but deleted later, because the update may have been
    // started by this row's own button.
    gone->hide();
    gone->deleteLater();
  }
  byId_ = std::move(kept);
  order_ = std::move(order);
  // All rows are taken out and added again to get the new order. They stay children of the list
  // meanwhile, and for a new row that is not in the layout yet the removal does nothing.
  for (SubtaskRow* row : order_) listColumn_->removeWidget(row);
  for (SubtaskRow* row : order_) listColumn_->addWidget(row);
  list_->setVisible(!order_.empty());
  if (addRow_) addRow_->setVisible(editable && editing);
}

// Counts the rows whose middle lies above the pointer, which gives 0 up to the number of rows.
// With three rows of 44 the middles are at 21, 65 and 109, so a pointer at 70 gives slot 2, the
// gap before the third row.
int SubtasksSection::slotAt(QPoint global) const {
  const int y = list_->mapFromGlobal(global).y();
  int slot = 0;
  for (const SubtaskRow* row : order_) {
    if (row->geometry().center().y() < y) ++slot;
  }
  return slot;
}

void SubtasksSection::beginDrag(int index) {
  dragging_ = index;
  dropLine_->raise();
}

void SubtasksSection::dragTo(QPoint global) {
  if (!dragging_ || order_.empty()) return;
  const int slot = slotAt(global);
  // A slot is marked at the top edge of the row it precedes; the slot after the last row has no
  // such row and uses the bottom edge of the last one.
  const int y = slot < int(order_.size()) ? order_[std::size_t(slot)]->geometry().top()
                                          : order_.back()->geometry().bottom();
  dropLine_->setGeometry(0, y - 1, list_->width(), 2);
  dropLine_->show();
  dropLine_->raise();
}

void SubtasksSection::endDrag(QPoint global) {
  if (!dragging_) return;
  const int from = *dragging_;
  // The drag is ended before the editor is called, so an update caused by the new order finds no
  // drag in progress.
  dragging_.reset();
  dropLine_->hide();
  // Both numbers count the rows with the dragged one still in place. For a, b, c, moving 0 to slot
  // 2 means the gap between b and c, while slots 0 and 1 are the gaps on either side of a itself.
  editor_.reorderSubtask(from, slotAt(global));
}

}  // namespace features::tasks
