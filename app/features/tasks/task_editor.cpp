/*
 * Shows one task as a read-only view or an edit form, and runs its saving, deleting and date
 * picking. The session keeps the working copy, while the title, the notes and the reminder preset
 * stay beside it and are joined to it only when a task is put together for storing or showing.
 * Field changes and news from the watched providers end in a refresh, which updates the lasting
 * form in place or builds the view body anew. Stores run as coroutines: once one succeeds, the
 * session is told or asked how the list stands, and the sheet refreshes or closes. The first
 * switch to editing has to load the list's row before the form counts as begun, because from then
 * on the view shows the form's values.
 */
#include "features/tasks/task_editor.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "core/recurrence/repeat_choice.h"
#include "features/common/edit_notice.h"
#include "features/tasks/level_controls.h"
#include "features/tasks/subtask_guard.h"
#include "features/tasks/task_editor_rules.h"
#include "features/tasks/task_editor_sections.h"
#include "features/tasks/task_editor_sheet.h"
#include "features/tasks/task_undo.h"
#include "l10n/l10n.h"
#include "models/json.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/provider_binding.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/settings_providers.h"
#include "state/table_providers.h"
#include "widgets/bar_layout.h"
#include "widgets/color_picker.h"
#include "widgets/content_scroll_area.h"
#include "widgets/divider.h"
#include "widgets/elided_label.h"
#include "widgets/held_title.h"
#include "widgets/icons.h"
#include "widgets/message_host.h"
#include "widgets/route.h"
#include "widgets/safe_text.h"
#include "widgets/selectable_text.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTextBlock>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace features::tasks {

using models::Task;

namespace {

// The picture is drawn for the owner's scale and pixel ratio, because the label itself has no
// parent yet. An icon of 20 sits centred in a box of 24, the same box the project dot gets in
// infoRows(), so the texts beside them line up.
QLabel* iconBox(const QString& name, const QColor& color, QWidget* owner) {
  auto* label = new QLabel;
  const widgets::Metrics metrics = widgets::Metrics::of(owner);
  label->setPixmap(widgets::iconPixmap(name, color, metrics.px(20), owner->devicePixelRatioF()));
  label->setFixedSize(metrics.px(24), metrics.px(24));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// Starts from the label's own palette, so only the text colour changes and the other roles stay as
// they were.
void setTextColor(QLabel* label, const QColor& color) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
}

// A dense row of the view body: an icon (or another leading widget), the
// text, and an optional small label under it.
QWidget* infoRow(QWidget* leading, const QString& text, const std::optional<QString>& caption,
                 const std::optional<QColor>& color, const QString& name) {
  // The leading widget is held at the top, so it stays beside the first line when a long text
  // wraps. The object names set here let a row and its texts be found by name.
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  line->setSpacing(16);
  line->addWidget(leading, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  QLabel* main = widgets::plainLabel(text);
  main->setObjectName(QStringLiteral("infoText"));
  main->setWordWrap(true);
  if (color) setTextColor(main, *color);
  texts->addWidget(main);
  if (caption) {
    QLabel* small = widgets::plainLabel(*caption);
    small->setObjectName(QStringLiteral("infoCaption"));
    widgets::setTextRole(small, widgets::TextRole::bodySmall);
    widgets::setStyleProperty(small, "muted", true);
    texts->addWidget(small);
  }
  line->addLayout(texts, 1);
  return row;
}

// An empty place in the form for a section that comes with its own work.
QWidget* sectionSlot(const char* name) {
  // The slot starts hidden, and a hidden widget takes no room in a Qt layout. A section that is
  // never filled therefore leaves no gap; whoever fills the slot also has to show it.
  auto* box = new QWidget;
  box->setObjectName(QString::fromLatin1(name));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  box->hide();
  return box;
}

// Empties a column whose widgets sit in it directly. An item returned by takeAt belongs to the
// caller, so it is deleted here, apart from the widget it pointed to.
void clearColumn(QVBoxLayout* column) {
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The old parts may be running the click that led here: they go later.
      w->hide();
      // Hidden at once so that old and new parts are not seen together, but deleted only when
      // control is back in the event loop: a direct delete could destroy a button that is still
      // sending its signal.
      w->deleteLater();
    }
    delete item;
  }
}

// The description grows with its text from two to eight lines.
void fitLines(QPlainTextEdit* edit) {
  // An empty description has one line and is shown with two, five lines get five, and twenty stop
  // at eight, after which the field scrolls inside its fixed height.
  const int lines = std::clamp(edit->document()->lineCount(), 2, 8);
  const QFontMetrics fm(edit->font());
  const QMargins m = edit->contentsMargins();
  const int frame = 2 * edit->frameWidth() + int(2 * edit->document()->documentMargin());
  edit->setFixedHeight(lines * fm.lineSpacing() + frame + m.top() + m.bottom() + 16);
}

}  // namespace

// pickDue() and pickCustomReminder() read the dialog from the container instead of calling it
// directly, so what the container holds under this provider decides which picker opens.
const platform::Provider<DateTimeWheel> dateTimeWheelProvider =
    platform::provider<DateTimeWheel>(QStringLiteral("dateTimeWheelProvider"), [](platform::Ref&) {
      return DateTimeWheel(
          [](QWidget* parent, QDateTime initial, QString title, bool allowClear, bool withTime) {
            return widgets::showDateTimeWheel(parent, std::move(initial), std::move(title),
                                              allowClear, withTime);
          });
    });

// createdAt is left unset, which is how TaskEditSession recognises a task that was never stored.
// The id is already final, so waiting subtasks can name their parent before either is stored.
models::Task newTask(platform::ProviderContainer& container, std::optional<QString> projectId,
                     std::optional<QString> parentId, QString title) {
  models::Task task;
  task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  task.ownerId = container.read(state::tasksRepositoryProvider)->userId();
  task.projectId = std::move(projectId);
  task.parentId = std::move(parentId);
  task.title = std::move(title);
  // Seconds since the epoch with the milliseconds as a fraction: 1700000000500 ms gives
  // 1700000000.5. Subtasks are sorted by rising position, so while the clock runs forward a later
  // one lands below the earlier ones.
  task.position =
      static_cast<double>(container.read(state::clockProvider)->now().toMSecsSinceEpoch()) / 1000.0;
  return task;
}

// Finishes when the editor has been shown to its end; the answer of the route is dropped, since
// the editor stores its changes itself. The container is kept by reference in the edit session, so
// it must outlive the sheet.
QCoro::Task<void> openTaskEditor(QWidget* context, platform::ProviderContainer& container,
                                 models::Task task, bool edit) {
  auto* editor = new TaskEditor(container, std::move(task), edit);
  QCoro::Task<std::optional<std::any>> showing =
      widgets::showEditor(context, editor, TaskEditor::kMaxWidth);
  co_await std::move(showing);
}

// ---- TaskEditor ------------------------------------------------------------------

TaskEditor::TaskEditor(platform::ProviderContainer& container, models::Task task, bool edit,
                       QWidget* parent)
    : QWidget(parent),
      container_(container),
      session_(container, std::move(task)),
      reminderPreset_(detectPreset(session_.opened())),
      editing_(session_.isNew() || edit),
      editedOnce_(editing_) {
  // A sheet that opens in the form counts as begun from the start, so setEditing() does not load
  // the list's row over it. One that opens in the view loads that row on its first switch to the
  // form.
  setObjectName(QStringLiteral("taskEditor"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  appBar_ = buildAppBar();
  outer->addWidget(appBar_);

  auto* scroll = new widgets::ContentScrollArea;
  scroll->setObjectName(QStringLiteral("taskScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("taskContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 4, 20, 20);
  column->setSpacing(8);
  column->addWidget(buildModeSwitch(), 0, Qt::AlignLeft);
  // The form is made even when the sheet opens in the view: refresh() needs its fields, and
  // setEditing() fills them later.
  form_ = buildForm();
  column->addWidget(form_);
  viewBody_ = new QWidget;
  viewBody_->setObjectName(QStringLiteral("viewBody"));
  viewColumn_ = new QVBoxLayout(viewBody_);
  viewColumn_->setContentsMargins(0, 0, 0, 0);
  viewColumn_->setSpacing(4);
  column->addWidget(viewBody_);
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  // The scrolled content shows the card behind it.
  scroll->viewport()->setAutoFillBackground(false);
  // QScrollArea::setWidget turns background filling on for the widget it takes, so this has to
  // come after that call.
  content->setAutoFillBackground(false);
  // Focus given to the sheet as a whole goes on to the title of a new task.
  if (session_.isNew()) setFocusProxy(title_);

  const auto follow = [this](const auto&) { refresh(); };
  // The listeners stay silent about the values that are there already. Otherwise each bind would
  // refresh a sheet that is still being set up; the single refresh at the end shows them all.
  const platform::ListenOptions later{.fireImmediately = false};
  platform::bind(
      this, container_, state::tasksProvider,
      [this](const platform::AsyncValue<data::TableRows<Task>>& tasks) {
        // The order matters: liveCopy() searches tasks_, so the new rows come first; the session
        // then takes over a row it was waiting to follow, and only after that is the result shown.
        tasks_ = tasks.valueOrEmpty();
        session_.listed(liveCopy());
        refresh();
      },
      later);
  // The first rows are read by hand because the listener above reports later changes only.
  tasks_ = container_.read(state::tasksProvider).valueOrEmpty();
  platform::bind(this, container_, state::userIdProvider, follow, later);
  platform::bind(this, container_, state::membersProvider, follow, later);
  platform::bind(this, container_, state::projectsByIdProvider, follow, later);
  platform::bind(this, container_, state::profilesByIdProvider, follow, later);
  platform::bind(this, container_, state::calendarsProvider, follow, later);
  platform::bind(this, container_, state::taskAttachmentsProvider, follow, later);
  platform::bind(this, container_, state::defaultTaskCalendarProvider, follow, later);
  refresh();
}

TaskEditor::~TaskEditor() = default;

// Builds the bar's parts once. Which of them are visible or enabled is left to refreshAppBar(),
// since that changes with the mode, the rights and a running save.
QWidget* TaskEditor::buildAppBar() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("taskAppBar"));
  auto* row = new widgets::BarLayout(bar);
  row->setContentsMargins(8, 8, 12, 8);
  row->setSpacing(4);
  row->setTitleIndent(8);
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("closeButton"));
  close->setIcon(widgets::icon(QStringLiteral("close"),
                               widgets::schemeColor(this, &core::ColorScheme::onSurface)));
  close->setToolTip(l10n::tr("Закрыть"));
  close->setAutoRaise(true);
  widgets::setStyleProperty(close, widgets::kVariantProperty, QStringLiteral("icon"));
  connect(close, &QToolButton::clicked, this, [this] { widgets::dismiss(this); });
  row->addLeading(close);

  barTitle_ = new QLabel;
  barTitle_->setObjectName(QStringLiteral("sheetTitle"));
  barTitle_->setTextFormat(Qt::PlainText);
  widgets::setTextRole(barTitle_, widgets::TextRole::titleLarge);
  // isNew() is fixed when the session begins, so a new task that persist() stores early still
  // counts as new, here and in refreshAppBar().
  if (!session_.isNew()) {
    barTitle_->setText(l10n::tr("Задача"));
  } else {
    barTitle_->setText(session_.opened().parentId ? l10n::tr("Новая подзадача")
                                                  : l10n::tr("Новая задача"));
  }
  row->setTitle(barTitle_);

  auto* remove = new QToolButton;
  remove->setObjectName(QStringLiteral("deleteButton"));
  remove->setIcon(widgets::icon(QStringLiteral("delete"),
                                widgets::schemeColor(this, &core::ColorScheme::onSurface)));
  remove->setToolTip(l10n::tr("Удалить"));
  remove->setAutoRaise(true);
  widgets::setStyleProperty(remove, widgets::kVariantProperty, QStringLiteral("icon"));
  // The local button hides the method of the same name, so the method has to be called through
  // this.
  connect(remove, &QToolButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("tasks.editor.delete"), this->remove()); });
  deleteButton_ = remove;

  saveButton_ = new QPushButton(l10n::tr("Сохранить"));
  saveButton_->setObjectName(QStringLiteral("saveButton"));
  widgets::setVariant(saveButton_, widgets::ButtonVariant::filled);
  connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
  // The bin ends the bar in both modes; "Сохранить" stands before it.
  row->addTrailing(saveButton_);
  row->addTrailing(remove);
  return bar;
}

// The segments only ask for a mode. setEditing() changes it, and refreshAppBar() then marks the
// chosen segment.
QWidget* TaskEditor::buildModeSwitch() {
  modeSwitch_ = new QWidget;
  modeSwitch_->setObjectName(QStringLiteral("modeSwitch"));
  auto* row = new QHBoxLayout(modeSwitch_);
  row->setContentsMargins(0, 0, 0, 8);
  row->setSpacing(0);
  viewSegment_ = new LevelSegment(LevelSegment::Edge::first, l10n::tr("Просмотр"),
                                  QStringLiteral("visibility"), 40, modeSwitch_);
  viewSegment_->setObjectName(QStringLiteral("viewSegment"));
  widgets::setToolTipText(viewSegment_, l10n::tr("Просмотр задачи"));
  editSegment_ = new LevelSegment(LevelSegment::Edge::last, l10n::tr("Редактирование"),
                                  QStringLiteral("edit"), 40, modeSwitch_);
  editSegment_->setObjectName(QStringLiteral("editSegment"));
  widgets::setToolTipText(editSegment_, l10n::tr("Редактировать задачу"));
  // A request to switch a segment off is ignored, here and below, so one of the two modes stays
  // chosen.
  connect(viewSegment_, &LevelSegment::asked, this, [this](bool on) {
    if (on) setEditing(false);
  });
  connect(editSegment_, &LevelSegment::asked, this, [this](bool on) {
    if (on) setEditing(true);
  });
  row->addWidget(viewSegment_);
  row->addWidget(editSegment_);
  stackWhenNarrow(modeSwitch_, viewSegment_, editSegment_);
  return modeSwitch_;
}

// The form is built once and kept for the life of the sheet, so typed text, cursor and focus
// survive a refresh. The named slots are empty places that the project sections fill.
QWidget* TaskEditor::buildForm() {
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("editForm"));
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  kindSwitchSlot_ = sectionSlot("kindSwitchSlot");
  column->addWidget(kindSwitchSlot_);

  title_ = new QLineEdit;
  title_->setObjectName(QStringLiteral("titleField"));
  widgets::limitLength(title_, widgets::text_limits::title);
  title_->setPlaceholderText(l10n::tr("Что нужно сделать?"));
  title_->setAccessibleName(l10n::tr("Что нужно сделать?"));
  title_->setFrame(false);
  title_->setStyleSheet(
      QStringLiteral("QLineEdit, QLineEdit:focus { background: transparent; border: none; "
                     "padding: 4px 0; }"));
  widgets::setTextRole(title_, widgets::TextRole::titleLarge);
  // Return does not save. It leads to the field for a new subtask when the task can have one, and
  // otherwise to the next field in tab order.
  connect(title_, &QLineEdit::returnPressed, this, [this] {
    if (!session_.working().parentId && subtaskField()) {
      subtaskField()->setFocus(Qt::TabFocusReason);
    } else {
      focusNextChild();
    }
  });
  // Code that checks or stores the title reads it through heldTitle_, and setEditing() sets it
  // there too. Going to title_ directly would bypass the full title that was handed over here.
  heldTitle_ = new widgets::HeldTitle(title_, session_.opened().title, widgets::text_limits::title);
  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->addWidget(title_, 1);
  titleRow->addWidget(heldTitle_->button());
  column->addLayout(titleRow);

  // Subtasks go one level deep: a task that has a parent gets no section of its own, subtasks_
  // stays unset, and code that uses it has to check for that.
  if (!session_.opened().parentId) {
    subtasks_ = new SubtasksSection(*this, true);
    column->addWidget(subtasks_);
  }

  doneRow_ = new DoneRow;
  doneRow_->setObjectName(QStringLiteral("formDoneRow"));
  column->addWidget(doneRow_);

  column->addWidget(new widgets::Divider(Qt::Horizontal));
  levelsSlot_ = sectionSlot("levelsSlot");
  column->addWidget(levelsSlot_);

  due_ = new DueSection(*this);
  column->addWidget(due_);

  projectSlot_ = sectionSlot("projectSlot");
  column->addWidget(projectSlot_);
  peopleSlot_ = sectionSlot("peopleSlot");
  column->addWidget(peopleSlot_);
  confirmationSlot_ = sectionSlot("confirmationSlot");
  column->addWidget(confirmationSlot_);

  column->addWidget(new widgets::Divider(Qt::Horizontal));
  QLabel* caption = widgets::plainLabel(l10n::tr("Описание"));
  widgets::setTextRole(caption, widgets::TextRole::bodySmall);
  widgets::setStyleProperty(caption, "muted", true);
  column->addWidget(caption);
  notes_ = new QPlainTextEdit(session_.opened().notes);
  notes_->setObjectName(QStringLiteral("notesField"));
  notes_->setAccessibleName(l10n::tr("Описание"));
  // Tab moves on to the next field instead of putting a tab character into the text.
  notes_->setTabChangesFocus(true);
  notes_->setStyleSheet(
      QStringLiteral(
          "QPlainTextEdit { background: transparent; border: 1px solid %1; border-radius: 4px; }")
          .arg(widgets::schemeColor(this, &core::ColorScheme::outline).name()));
  caption->setBuddy(notes_);
  connect(notes_, &QPlainTextEdit::textChanged, notes_, [this] { fitLines(notes_); });
  // The opening text was set in the constructor, before the connection above existed, so the first
  // height is worked out by hand.
  fitLines(notes_);
  column->addWidget(notes_);

  filesSlot_ = sectionSlot("filesSlot");
  column->addWidget(filesSlot_);
  // Called last, when all the slots made above are in place.
  buildProjectSections();
  return form;
}

// Null for a task opened as a subtask, so callers check before they use it.
QLineEdit* TaskEditor::subtaskField() const { return subtasks_ ? subtasks_->addField() : nullptr; }

// ---- shared values -------------------------------------------------------------------

std::shared_ptr<data::TasksRepository> TaskEditor::repository() const {
  return container_.read(state::tasksRepositoryProvider);
}

// There are two layers of nothing: the provider may have no value yet, or its value may hold no
// user. Both come out as no user.
std::optional<QString> TaskEditor::userId() const {
  const auto& value = container_.read(state::userIdProvider).value();
  return value ? *value : std::nullopt;
}

// Asks about the project the task was opened in. This decides whether the delete button and the
// mode switch are offered, and it does not change while the form picks another project.
bool TaskEditor::mayEdit() const {
  return container_.read(state::canEditProjectProvider(session_.opened().projectId));
}

// Asks about the project the working copy has now. If the form moves a task to a project the user
// may not edit, the form stays open but "Сохранить" is disabled.
bool TaskEditor::mayStore() const {
  return container_.read(state::canEditProjectProvider(session_.working().projectId));
}

// Returns a copy rather than a pointer into tasks_, so a caller can keep the row across a co_await
// and compare it with the row afterwards. Nothing is returned when the list does not hold the
// task, as with a new one not stored yet.
std::optional<Task> TaskEditor::liveCopy() const {
  for (const auto& t : tasks_) {
    if (t->id == session_.working().id) return *t;
  }
  return std::nullopt;
}

// Joins the stored subtasks with those still waiting for a new parent; the flag in each entry is
// true for a waiting one.
std::vector<SubtaskEntry> TaskEditor::subtaskRows() const {
  std::vector<SubtaskEntry> rows;
  QSet<QString> stored;
  for (const auto& t : tasks_) {
    if (t->parentId == session_.working().id) {
      rows.push_back({*t, false});
      stored.insert(t->id);
    }
  }
  for (const Task& p : session_.pending()) {
    // The list can show a subtask before the session has dropped it from the waiting ones, for
    // example while persist() is finishing. The stored row wins, so it is not shown or counted
    // twice.
    if (!stored.contains(p.id)) rows.push_back({p, true});
  }
  // Rows with equal positions keep the order they were gathered in, stored before waiting, so they
  // do not change places between refreshes.
  std::stable_sort(rows.begin(), rows.end(), [](const SubtaskEntry& a, const SubtaskEntry& b) {
    return a.task.position < b.task.position;
  });
  return rows;
}

// Stored and waiting subtasks both count: two stored, one of them done, and one waiting open
// subtask give 1 of 3.
SubtaskProgress TaskEditor::subtaskProgress() const {
  SubtaskProgress progress;
  for (const SubtaskEntry& row : subtaskRows()) {
    ++progress.total;
    if (row.task.isDone) ++progress.done;
  }
  return progress;
}

// Lays the title, the notes and the reminder time over a copy of the working copy, which itself
// stays as it is. The reminder is worked out anew on each call, so pickDue() can change the due
// date alone.
Task TaskEditor::taskToStore() const {
  Task task = session_.working();
  task.title = models::trimText(heldTitle_->text());
  task.notes = notes_->toPlainText().trimmed();
  task.remindAt = computeRemindAt(session_.working(), reminderPreset_);
  return task;
}

// Until the form has been opened, the view follows the list. Afterwards it shows the form's
// values, unsaved changes included, so switching modes does not seem to lose them.
Task TaskEditor::shownInView() const {
  if (editedOnce_) return taskToStore();
  return liveCopy().value_or(session_.working());
}

// The title and notes of the given task have no effect on a save, because taskToStore() takes both
// from the fields.
void TaskEditor::setWorkingCopy(Task task) {
  session_.working() = std::move(task);
  refresh();
}

// ---- showing ---------------------------------------------------------------------------

void TaskEditor::showEvent(QShowEvent* event) {
  // The constructor's refresh ran while the sheet was not visible, and the title of a new task
  // takes focus only in a visible one, so showing it needs another refresh.
  QWidget::showEvent(event);
  refresh();
}

void TaskEditor::refresh() {
  // A call that comes before buildForm() has made the fields does nothing.
  if (!title_) return;
  refreshAppBar();
  const bool form = showsForm();
  form_->setVisible(form);
  viewBody_->setVisible(!form);
  if (form) {
    refreshForm();
  } else {
    rebuildViewBody();
  }
  // Done once only: later refreshes, such as one caused by news from the list, must not pull the
  // focus out of the field the user has moved to.
  if (session_.isNew() && form && !focusedOnce_ && isVisible()) {
    focusedOnce_ = true;
    title_->setFocus(Qt::OtherFocusReason);
  }
}

void TaskEditor::refreshAppBar() {
  const bool edit = mayEdit();
  deleteButton_->setVisible(!session_.isNew() && edit);
  // "Сохранить" comes and goes with the mode; its place stays, so the title
  // keeps its width between the modes.
  QSizePolicy keep = saveButton_->sizePolicy();
  keep.setRetainSizeWhenHidden(!session_.isNew() && edit);
  saveButton_->setSizePolicy(keep);
  // The button stays in the view too once the form has been opened, because unsaved changes may be
  // waiting there.
  saveButton_->setVisible(edit && (editing_ || editedOnce_));
  // Disabled while a save runs, so a second press cannot start another one.
  saveButton_->setEnabled(!saving_ && mayStore());
  modeSwitch_->setVisible(!session_.isNew() && edit);
  viewSegment_->setSelected(!editing_);
  editSegment_->setSelected(editing_);
}

// Counts the progress from the rows it has at hand; subtaskProgress() would gather and sort them a
// second time.
void TaskEditor::refreshForm() {
  const std::vector<SubtaskEntry> rows = subtaskRows();
  SubtaskProgress progress;
  for (const SubtaskEntry& row : rows) {
    ++progress.total;
    if (row.task.isDone) ++progress.done;
  }
  if (subtasks_) subtasks_->setRows(rows, progress, true, true);
  // In the form the done box changes the working copy alone and is stored with the rest by a save.
  // The box in the view is stored at once by toggleDoneNow().
  doneRow_->setState(session_.working(), progress, userId(), [this](bool done) {
    session_.working().isDone = done;
    refresh();
  });
  due_->refresh(container_.read(state::calendarsProvider).valueOrEmpty(),
                container_.read(state::defaultTaskCalendarProvider));
  refreshProjectSections();
}

// Each call replaces all the widgets of the view, so nothing outside may hold on to one of them
// across a refresh.
void TaskEditor::rebuildViewBody() {
  clearColumn(viewColumn_);
  const Task shown = shownInView();
  const bool store = mayStore();

  // A member may store a row of megabytes: the view lays out a start of what
  // the form's fields take whole.
  auto* title =
      new widgets::SelectableText(widgets::textStart(shown.title, widgets::text_limits::title));
  title->setObjectName(QStringLiteral("viewTitle"));
  widgets::setTextRole(title, widgets::TextRole::titleLarge);
  if (shown.isDone) {
    QFont font = title->font();
    font.setStrikeOut(true);
    title->setFont(font);
    title->setColor(widgets::schemeColor(this, &core::ColorScheme::outline));
  }
  viewColumn_->addWidget(title);

  std::vector<SubtaskEntry> rows = subtaskRows();
  SubtaskProgress progress;
  for (const SubtaskEntry& row : rows) {
    ++progress.total;
    if (row.task.isDone) ++progress.done;
  }
  auto* done = new DoneRow;
  done->setObjectName(QStringLiteral("viewDoneRow"));
  DoneRow::OnChange toggle;
  // Without the right to store, the row gets an empty handler.
  if (store) {
    toggle = [this](bool value) {
      jobs_.run(QStringLiteral("tasks.editor.done"), toggleDoneNow(value));
    };
  }
  done->setState(shown, progress, userId(), toggle);
  viewColumn_->addWidget(done);

  // Unlike the form, the view leaves the section out altogether when there are no subtasks.
  if (!shown.parentId && !rows.empty()) {
    viewColumn_->addWidget(new widgets::Divider(Qt::Horizontal));
    auto* section = new SubtasksSection(*this, false);
    section->setObjectName(QStringLiteral("viewSubtasks"));
    section->setRows(rows, progress, store, false);
    viewColumn_->addWidget(section);
  }

  viewColumn_->addWidget(new widgets::Divider(Qt::Horizontal));
  viewColumn_->addWidget(infoRows(shown));
  QWidget* confirmation = sectionSlot("viewConfirmationSlot");
  viewColumn_->addWidget(confirmation);
  fillViewConfirmation(confirmation, shown);

  if (!shown.notes.isEmpty()) {
    viewColumn_->addWidget(new widgets::Divider(Qt::Horizontal));
    QLabel* header = widgets::plainLabel(l10n::tr("Описание"));
    widgets::setTextRole(header, widgets::TextRole::titleSmall);
    viewColumn_->addWidget(header);
    // A description longer than this is cut in the view only. The form holds the whole text, so a
    // save does not shorten it.
    constexpr qsizetype kShownNotes = 10'000;
    auto* notes = new widgets::SelectableText(widgets::textStart(shown.notes, kShownNotes));
    notes->setObjectName(QStringLiteral("viewNotes"));
    viewColumn_->addWidget(notes);
  }
  QWidget* files = sectionSlot("viewFilesSlot");
  viewColumn_->addWidget(files);
  // Files are offered only for a task that belongs to a project.
  if (shown.projectId) fillFiles(files, store);
}

// The due date, the quadrant and, for a root task, the project get a row in any case; the other
// rows appear only when the task has something to show in them.
QWidget* TaskEditor::infoRows(const Task& shown) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("infoRows"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QColor iconColor = widgets::schemeColor(this, &core::ColorScheme::onSurfaceVariant);
  const auto icon = [&](const char* name) {
    return iconBox(QString::fromLatin1(name), iconColor, this);
  };
  const platform::Clock& clock = *container_.read(state::clockProvider);
  const auto zone = core::LocalZone::current();

  if (!shown.dueAt) {
    column->addWidget(infoRow(icon("calendar_today"), l10n::tr("Без срока"), std::nullopt,
                              std::nullopt, QStringLiteral("infoDue")));
  } else {
    // Due dates are kept in UTC, as pickDue() stores them, and turned into local time only for
    // display. Whether the task is overdue is judged with the same clock and zone.
    const QString date = core::fmtDateTime(zone->toLocal(*shown.dueAt), clock, shown.dueAllDay);
    std::optional<QColor> color;
    if (shown.isOverdue(clock.now(), *zone))
      color = widgets::schemeColor(this, &core::ColorScheme::error);
    column->addWidget(infoRow(icon("calendar_today"), l10n::tr("Срок: {date}", {{"date", date}}),
                              std::nullopt, color, QStringLiteral("infoDue")));
  }
  if (shown.isRecurring()) {
    column->addWidget(infoRow(icon("repeat"), core::describeRRule(shown.rrule), std::nullopt,
                              std::nullopt, QStringLiteral("infoRepeat")));
  }
  if (shown.remindAt) {
    column->addWidget(
        infoRow(icon("notifications"), core::fmtDateTime(zone->toLocal(*shown.remindAt), clock),
                l10n::tr("Напоминание"), std::nullopt, QStringLiteral("infoReminder")));
  }
  column->addWidget(
      infoRow(icon("flag"),
              l10n::tr("Матрица Эйзенхауэра: {q}", {{"q", labelOf(quadrantOf(shown)).toLower()}}),
              std::nullopt, std::nullopt, QStringLiteral("infoQuadrant")));
  if (!shown.parentId) {
    const auto& projects = container_.read(state::projectsByIdProvider);
    // A project that is not in the map gives null as well, so the row then reads the same as for a
    // task without a project.
    const auto project = shown.projectId ? projects.value(*shown.projectId) : nullptr;
    if (!project) {
      column->addWidget(infoRow(icon("folder"), l10n::tr("Личная задача"), std::nullopt,
                                std::nullopt, QStringLiteral("infoProject")));
    } else {
      auto* dotBox = new QWidget;
      const widgets::Metrics metrics = widgets::Metrics::of(this);
      dotBox->setFixedSize(metrics.px(24), metrics.px(24));
      auto* centre = new QHBoxLayout(dotBox);
      centre->setContentsMargins(0, 0, 0, 0);
      centre->addWidget(new widgets::ColorDot(project->color, 12), 0, Qt::AlignCenter);
      column->addWidget(infoRow(dotBox, project->name, l10n::tr("Проект"), std::nullopt,
                                QStringLiteral("infoProject")));
    }
  }
  const auto& profiles = container_.read(state::profilesByIdProvider);
  // An assignee whose profile is not known gets no row. A watcher without a profile is still
  // listed below, under a general word, so the number of names stays right.
  if (shown.assigneeId) {
    if (const auto profile = profiles.value(*shown.assigneeId)) {
      column->addWidget(infoRow(icon("person"), profile->label(), l10n::tr("Исполнитель"),
                                std::nullopt, QStringLiteral("infoAssignee")));
    }
  }
  if (!shown.watchers.isEmpty()) {
    QStringList names;
    for (const QString& id : shown.watchers) {
      const auto profile = profiles.value(id);
      names.push_back(profile ? profile->label() : l10n::tr("участник"));
    }
    column->addWidget(infoRow(icon("visibility"), names.join(QStringLiteral(", ")),
                              l10n::tr("Наблюдатели"), std::nullopt,
                              QStringLiteral("infoWatchers")));
  }
  return box;
}

// ---- modes, saving and deleting ------------------------------------------------------------

void TaskEditor::setEditing(bool editing) {
  // Loads the list's row on the first switch only. Later switches between the modes leave the form
  // alone, so what was typed is kept.
  if (editing && !editedOnce_) {
    // The form starts from the task as the list has it now.
    if (const std::optional<Task> live = liveCopy()) {
      // The fields and the preset are loaded from the same row that becomes the session's base. If
      // they kept the older text, the next save would take the difference for a change made in the
      // form and write it over the newer value.
      session_.beginEditing(*live);
      heldTitle_->setTitle(live->title);
      notes_->setPlainText(live->notes);
      reminderPreset_ = detectPreset(*live);
    }
    editedOnce_ = true;
  }
  editing_ = editing;
  refresh();
}

QCoro::Task<void> TaskEditor::save() {
  return jobs_.run(QStringLiteral("tasks.editor.save"), saveForm());
}

widgets::Job TaskEditor::saveForm() {
  if (models::trimText(heldTitle_->text()).isEmpty()) {
    widgets::showMessage(this, l10n::tr("Введите название задачи"));
    co_return;
  }
  // Set before the first suspension, so the button is already disabled when control returns to the
  // event loop.
  saving_ = true;
  refreshAppBar();
  auto repository = this->repository();
  // The merge with the stored row and the list of subtasks that move along are worked out before
  // anything is written; afterwards the list may already show the new project and the difference
  // would be gone.
  TaskSave save = session_.saveOf(taskToStore(), tasks_);
  // The action holds its own copies of the repository and the save, so it does not depend on this
  // sheet, and save.task.id and save.overridden can still be read below.
  widgets::Action action = [repository, save] { return storeTaskSave(repository, save); };
  // Looked up while the sheet is still in its window, because the message has to outlast the
  // sheet. The weak pointer turns null if the host goes away during the save.
  QPointer<widgets::MessageHost> host = widgets::MessageHost::of(this);
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  saving_ = false;
  if (ok) {
    // An archived task comes first: the offer to bring it back matters more than the notice about
    // overridden fields, and only one of the two is shown.
    if (session_.archivedElsewhere()) {
      // Archived on another device: the edit is kept there, and one press
      // brings the task back with it.
      const QString id = save.task.id;
      // The handler captures the repository and the id but not the sheet, which is dismissed below
      // and may be gone when the offer is pressed.
      if (host)
        host->showAction(l10n::tr("Задачу удалили на другом устройстве"), l10n::tr("Вернуть"),
                         [repository, id] { return repository->restoreTask(id); });
    } else if (!save.overridden.empty() && host) {
      host->showMessage(overriddenNotice(save.overridden));
    }
    widgets::dismiss(this);
    co_return;
  }
  // The save failed: the sheet stays open with everything typed, and the refresh enables the
  // button again.
  refresh();
}

// Stores a new task early, with its waiting subtasks, and keeps the sheet open. True means that
// the task is stored and the sheet still exists; an empty title, a failed store or a closed sheet
// gives false.
QCoro::Task<bool> TaskEditor::persist() {
  if (models::trimText(heldTitle_->text()).isEmpty()) {
    widgets::showMessage(this, l10n::tr("Введите название задачи"));
    co_return false;
  }
  // The sheet can be closed while the store runs, so after the co_await the members are touched
  // only if this pointer still holds.
  QPointer<TaskEditor> self(this);
  auto repository = this->repository();
  TaskSave save;
  save.task = taskToStore();
  // The waiting subtasks are copied here and cleared by session_.persisted() only after success,
  // so a failed store leaves them waiting for the next try.
  save.subtasks = session_.pending();
  widgets::Action action = [repository, save] { return storeTaskSave(repository, save); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  if (!self || !ok) co_return false;
  // The list may not show the new row yet. The session then keeps what was sent and takes the
  // clock's present time as the time of creation.
  session_.persisted(
      save.task, liveCopy(),
      core::LocalZone::current()->toLocal(container_.read(state::clockProvider)->now()));
  refresh();
  co_return true;
}

// Only direct subtasks that the list holds are counted for the warning; waiting ones were never
// stored. With none, the question is asked without the extra text.
widgets::Job TaskEditor::remove() {
  int subtasks = 0;
  for (const auto& t : tasks_) {
    if (t->parentId == session_.working().id) ++subtasks;
  }
  widgets::ConfirmOptions options;
  if (subtasks >= 1) {
    options.message =
        l10n::tr("Вместе с ней удалятся подзадачи: {n}.", {{"n", QString::number(subtasks)}});
  }
  QCoro::Task<bool> asking = widgets::confirm(this, l10n::tr("Удалить задачу?"), options);
  const bool yes = co_await std::move(asking);
  if (!yes) co_return;
  QCoro::Task<bool> deleting = deleteTaskWithUndo(this, repository(), session_.working().id);
  const bool ok = co_await std::move(deleting);
  // After a refusal or a failed delete the sheet stays open.
  if (ok) widgets::dismiss(this);
}

widgets::Job TaskEditor::toggleDoneNow(bool done) {
  // Taken before the store, so that doneStored() can tell whether the list already shows the
  // change or will bring it on a later turn.
  const std::optional<Task> before = liveCopy();
  // Starts from the list's row and changes the done flag alone, so unsaved edits in the form are
  // not stored along with it. What the view shows is used only when the list has no such row.
  Task changed = before.value_or(shownInView());
  changed.isDone = done;
  auto repository = this->repository();
  widgets::Action action = [repository, changed] { return repository->saveTask(changed); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  if (!ok) co_return;
  session_.doneStored(done, before, liveCopy());
  refresh();
}

// ---- due date, reminder, repeat, calendar ----------------------------------------------------

widgets::Job TaskEditor::pickDue() {
  const QDateTime now = container_.read(state::clockProvider)->now();
  const DateTimeWheel wheel = container_.read(dateTimeWheelProvider);
  // Clearing is offered only when there is a due date to clear, and the time is left out for an
  // all-day task.
  QCoro::Task<std::optional<widgets::WheelPick>> picking =
      wheel(this, dueWheelStart(session_.working(), now), l10n::tr("Срок задачи"),
            session_.working().dueAt.has_value(), !session_.working().dueAllDay);
  const std::optional<widgets::WheelPick> pick = co_await std::move(picking);
  // There are three outcomes: no pick means the dialog was cancelled and nothing changes, a pick
  // without a value clears the due date, and a pick with one sets it.
  if (!pick) co_return;
  if (!pick->value) {
    clearDue();
    co_return;
  }
  // Kept in UTC: 09:00 picked in a zone at UTC+3 becomes 06:00 UTC, and infoRows() turns it back
  // for display.
  session_.working().dueAt = pick->value->toUTC();
  refresh();
}

// The task and the preset come back as a pair and are replaced together, so the reminder choice
// cannot be left pointing at a due date that is gone.
void TaskEditor::clearDue() {
  DueDraft draft = withDueCleared({session_.working(), reminderPreset_});
  session_.working() = std::move(draft.task);
  reminderPreset_ = draft.reminder;
  refresh();
}

void TaskEditor::setAllDay(bool allDay) {
  session_.working() = withAllDay(session_.working(), allDay);
  refresh();
}

void TaskEditor::setRepeatRule(std::optional<QString> rule) {
  session_.working() = withRepeatRule(session_.working(), std::move(rule),
                                      container_.read(state::clockProvider)->now());
  refresh();
}

void TaskEditor::chooseReminder(std::optional<int> choice) {
  // The custom entry opens a dialog and is not taken as a preset here. An empty choice does not
  // equal it, so it falls through and becomes the preset like the others.
  if (choice == kCustomReminder) {
    // The drop-down keeps showing the choice so far until a time is picked.
    refresh();
    jobs_.run(QStringLiteral("tasks.editor.reminder"), pickCustomReminder());
    return;
  }
  reminderPreset_ = choice;
  refresh();
}

widgets::Job TaskEditor::pickCustomReminder() {
  const QDateTime now = container_.read(state::clockProvider)->now();
  const DateTimeWheel wheel = container_.read(dateTimeWheelProvider);
  // This dialog offers no clearing and includes the time even when the task itself is all-day.
  QCoro::Task<std::optional<widgets::WheelPick>> picking = wheel(
      this, reminderWheelStart(session_.working(), now), l10n::tr("Напоминание"), false, true);
  const std::optional<widgets::WheelPick> pick = co_await std::move(picking);
  // A cancelled dialog goes through the same rule with no value, so that rule decides what
  // remains. The working copy is read after the wait, so changes made in the meantime are kept.
  DueDraft draft = withCustomReminder({session_.working(), reminderPreset_},
                                      pick ? pick->value : std::optional<QDateTime>());
  session_.working() = std::move(draft.task);
  reminderPreset_ = draft.reminder;
  refresh();
}

void TaskEditor::setCalendar(std::optional<QString> calendarId) {
  session_.working().calendarId = std::move(calendarId);
  refresh();
}

// ---- subtasks -------------------------------------------------------------------------------

void TaskEditor::addSubtask() {
  QLineEdit* field = subtaskField();
  if (!field) return;
  const QString text = models::trimText(field->text());
  // The focus goes back to the field even when it was empty, so several subtasks can be typed one
  // after another.
  field->setFocus(Qt::OtherFocusReason);
  if (text.isEmpty()) return;
  field->clear();
  // A stored parent's subtask is stored at once, so it takes the project the
  // parent is stored in, not an unsaved move of the form; a new parent's
  // subtasks take its project when they are stored with it.
  std::optional<QString> project = session_.working().projectId;
  if (!session_.isNew()) project = liveCopy().value_or(session_.opened()).projectId;
  Task subtask = newTask(container_, project, session_.working().id, text);
  // True means that the session keeps the subtask until its parent is saved. That also holds after
  // persist(), since the task still counts as new. Either way the call may have reopened a parent
  // ticked done in the form, so both paths refresh.
  if (session_.addSubtask(subtask)) {
    refresh();
    return;
  }
  refresh();
  jobs_.run(QStringLiteral("tasks.editor.subtask"), storeSubtask(std::move(subtask)));
}

// Gives back whether the store succeeded. The action owns copies of the repository and the
// subtask, so it needs nothing from the sheet.
QCoro::Task<bool> TaskEditor::storeSubtask(Task subtask) {
  auto repository = this->repository();
  widgets::Action action = [repository, subtask] { return repository->saveTask(subtask); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  co_return co_await std::move(running);
}

// A waiting subtask is changed in the session and shown at once. A stored one goes to the
// repository without a refresh here; the listener on the tasks refreshes when the row changes.
void TaskEditor::updateSubtask(Task subtask) {
  if (session_.updatePending(subtask)) {
    refresh();
    return;
  }
  jobs_.run(QStringLiteral("tasks.editor.subtask"), storeSubtask(std::move(subtask)));
}

// Only for subtasks that still wait; a stored one goes through deleteStoredSubtask(), which offers
// an undo.
void TaskEditor::removePendingSubtask(const QString& id) {
  session_.removePending(id);
  refresh();
}

void TaskEditor::reorderSubtask(int from, int slot) {
  // Both from and slot count rows in this sorted order. The rows are a copy, so the refreshes that
  // updateSubtask() causes in the loop below do not disturb it.
  const std::vector<SubtaskEntry> rows = subtaskRows();
  std::vector<SubtaskPosition> positions;
  positions.reserve(rows.size());
  for (const SubtaskEntry& row : rows) positions.push_back({row.task.id, row.task.position});
  // Only the positions that have to change come back. Each is applied through updateSubtask(), so
  // stored and waiting subtasks can be mixed in one reorder.
  for (const SubtaskPosition& change : reorderedPositions(positions, from, slot)) {
    for (const SubtaskEntry& row : rows) {
      if (row.task.id != change.id) continue;
      Task moved = row.task;
      moved.position = change.position;
      updateSubtask(std::move(moved));
      break;
    }
  }
}

// Meant for a stored subtask: it writes to the repository directly and does not look among the
// waiting ones. The result is dropped, and the list brings the new state.
QCoro::Task<void> TaskEditor::setSubtaskDone(Task subtask, bool done) {
  subtask.isDone = done;
  QCoro::Task<bool> storing = storeSubtask(std::move(subtask));
  co_await std::move(storing);
}

// The sheet stays open whatever the answer is; the row disappears when the list tells its new
// rows.
QCoro::Task<void> TaskEditor::deleteStoredSubtask(QString id) {
  QCoro::Task<bool> deleting = deleteTaskWithUndo(this, repository(), std::move(id));
  co_await std::move(deleting);
}

}  // namespace features::tasks
