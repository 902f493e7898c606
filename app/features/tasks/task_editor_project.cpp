// The task sheet's project work: the levels, the project row, the assignee
// and watchers, the author's confirmation, the result files and the turning
// of the task into a calendar event.

#include "core/dates.h"
#include "core/item_conversion.h"
#include "core/local_zone.h"
#include "features/common/people_picker.h"
#include "features/tasks/item_kind_switch.h"
#include "features/tasks/level_controls.h"
#include "features/tasks/task_editor.h"
#include "features/tasks/task_editor_sections.h"
#include "features/tasks/task_editor_sheet.h"
#include "l10n/l10n.h"
#include "models/file_limits.h"
#include "models/note.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/url_opener.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/table_providers.h"
#include "widgets/busy_indicator.h"
#include "widgets/check_state.h"
#include "widgets/color_picker.h"
#include "widgets/divider.h"
#include "widgets/elided_label.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_row.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/route.h"
#include "widgets/safe_text.h"
#include "widgets/switch_box.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"
#include "widgets/wrap_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace features::tasks {

using models::Task;
using models::TaskAttachment;

namespace {
namespace extras {

// Makes an icon label scaled by the owner's metrics, with a box 4 units wider than the icon: a
// size of 20 gives a px(20) icon in a px(24) box. The owner is asked for its scale and pixel ratio
// but does not become the parent, so the caller must put the label in a layout.
QLabel* glyph(const QString& name, const QColor& color, int size, const QWidget* owner) {
  auto* label = new QLabel;
  const widgets::Metrics metrics = widgets::Metrics::of(owner);
  label->setPixmap(widgets::iconPixmap(name, color, metrics.px(size), owner->devicePixelRatioF()));
  label->setFixedSize(metrics.px(size + 4), metrics.px(size + 4));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// Changes the WindowText role of the label's own palette and leaves the other roles as they are.
void paintText(QLabel* label, const QColor& color) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
}

// Takes items from the front until the layout returns null; takeAt hands over the item, so it is
// deleted here. Widgets standing directly in the column go away, but those inside a nested layout
// would be left behind. That is why the methods that refill a column wrap each part in one widget
// before adding it.
void emptyColumn(QVBoxLayout* column) {
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // A button of the old parts may be running the click that led here.
      w->hide();
      // Deletion waits for the event loop, so without the hide before it the old parts could show
      // for a moment beside the new ones.
      w->deleteLater();
    }
    delete item;
  }
}

// The cast is unchecked: the slot must already have a layout and it must be a QVBoxLayout, as
// confirmationCard_ gets in buildProjectSections().
QVBoxLayout* columnOf(QWidget* slot) { return static_cast<QVBoxLayout*>(slot->layout()); }

// The fallback covers both an unset id and an id with no known profile, so a caption has a name to
// show even when a person cannot be looked up.
QString profileLabel(const state::ById<models::Profile>& profiles, const std::optional<QString>& id,
                     const QString& fallback) {
  if (id) {
    if (const auto profile = profiles.value(*id)) return profile->label();
  }
  return fallback;
}

bool opensOutside(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

// The bytes of a picked file, read now; nothing when it cannot be read or
// has grown past the limit since it was picked.
std::optional<QByteArray> readPicked(const platform::PickedFile& file) {
  // Empty bytes mean the content was not loaded by the dialog, so the path is read instead. A file
  // that is really empty also takes this way and gives an empty array, which differs from the
  // nullopt of a failure.
  if (!file.bytes.isEmpty()) return file.bytes;
  QFile source(file.path);
  if (!source.open(QIODevice::ReadOnly)) return std::nullopt;
  // One byte more than the limit is asked for: a result longer than the limit proves the file is
  // too big, without loading the rest of it. A file of exactly the limit still passes.
  QByteArray bytes = source.read(models::kMaxFileBytes + 1);
  if (bytes.size() > models::kMaxFileBytes) return std::nullopt;
  return bytes;
}

// The event, then the task into the archive.
QCoro::Task<void> convertToEvent(std::shared_ptr<data::CalendarRepository> calendar,
                                 std::shared_ptr<data::TasksRepository> repository,
                                 models::CalendarEvent event, QString taskId) {
  // The order protects the task: if saving the event throws, the co_await passes the error on and
  // deleteTask is not reached. The parameters are taken by value so that they live in the
  // coroutine's frame across both waits.
  QCoro::Task<void> saving = calendar->saveEvent(event);
  co_await std::move(saving);
  QCoro::Task<void> deleting = repository->deleteTask(taskId);
  co_await std::move(deleting);
}

// Asks the repository for the file's address, checks it and hands it to the opener. Each refusal
// is thrown as an exception, so openFile() can show failures of the lookup, the check and the
// opener through one catch.
QCoro::Task<QUrl> attachmentAddress(std::shared_ptr<data::TasksRepository> repository,
                                    TaskAttachment attachment,
                                    std::shared_ptr<platform::UrlOpener> opener) {
  QCoro::Task<QUrl> asking = repository->taskAttachmentUrl(attachment);
  const QUrl url = co_await std::move(asking);
  // The address comes from outside: only a web address is handed on, never a
  // local file or another program's link.
  if (!opensOutside(url)) throw data::AppException(l10n::tr("неподдерживаемый адрес"));
  if (!opener->open(url)) throw data::AppException(l10n::tr("нет программы для этого адреса"));
  co_return url;
}

}  // namespace extras
}  // namespace

// ---- building and refreshing ----------------------------------------------------------------

void TaskEditor::buildProjectSections() {
  // The task/event switch: only asks, the sheet is replaced on success.
  auto* kind = new ItemKindSwitch(
      false, [this] { jobs_.run(QStringLiteral("tasks.editor.to_event"), toEvent()); });
  kind->setObjectName(QStringLiteral("itemKindSwitch"));
  extras::columnOf(kindSwitchSlot_)->addWidget(kind, 0, Qt::AlignLeft);

  // The widgets of these sections are made once and kept in members; refreshProjectSections()
  // later sets their values. What varies in number, such as people pickers, cards and file rows,
  // is not made here but filled in by the refresh.
  QVBoxLayout* levels = extras::columnOf(levelsSlot_);
  levels->setSpacing(0);
  QLabel* header = widgets::plainLabel(l10n::tr("Срочность и важность"));
  header->setWordWrap(true);
  widgets::setTextRole(header, widgets::TextRole::labelLarge);
  levels->addWidget(header);
  levels->addSpacing(6);
  // The two selectors stand in a flow layout, so the second one moves under the first where the
  // sheet is too narrow for both.
  auto* selectors = new QWidget;
  auto* flow = new widgets::FlowLayout(selectors, 12, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  urgency_ = new LevelSelector(
      session_.working().urgency, [this](int level) { setUrgency(level); }, l10n::tr("Срочно"),
      l10n::tr("Не срочно"), QStringLiteral("bolt"));
  urgency_->setObjectName(QStringLiteral("urgencySelector"));
  importance_ = new LevelSelector(
      session_.working().importance, [this](int level) { setImportance(level); }, l10n::tr("Важно"),
      l10n::tr("Не важно"), QStringLiteral("flag"));
  importance_->setObjectName(QStringLiteral("importanceSelector"));
  flow->addWidget(urgency_);
  flow->addWidget(importance_);
  levels->addWidget(selectors);
  levels->addSpacing(6);
  // Created without text: the quadrant depends on both levels, so refreshProjectSections() writes
  // it anew from the working copy.
  quadrantLine_ = new QLabel;
  quadrantLine_->setObjectName(QStringLiteral("quadrantLine"));
  quadrantLine_->setTextFormat(Qt::PlainText);
  quadrantLine_->setWordWrap(true);
  widgets::setTextRole(quadrantLine_, widgets::TextRole::labelSmall);
  extras::paintText(quadrantLine_, widgets::schemeColor(this, &core::ColorScheme::outline));
  levels->addWidget(quadrantLine_);
  levels->addSpacing(8);
  levels->addWidget(new widgets::Divider(Qt::Horizontal));

  projectBox_ = new QComboBox;
  projectBox_->setObjectName(QStringLiteral("projectBox"));
  projectBox_->setAccessibleName(l10n::tr("Проект"));
  // This is the same 18 by 10 as the transparent pixmap of the personal row, which keeps the names
  // of all rows aligned.
  projectBox_->setIconSize(QSize(18, 10));
  projectBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Its text ends in "…" where the row is narrower: a long project name
  // does not widen the form.
  projectBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  projectBox_->setMinimumContentsLength(12);
  // QComboBox emits activated for a user's choice, not for setCurrentIndex(), so filling the box
  // does not choose a project. The row number is an index into projectIds_, which must keep the
  // same order as the rows: row 0 gives nullopt, the personal task, and row 1 the first project.
  connect(projectBox_, &QComboBox::activated, this, [this](int index) {
    if (fillingProjects_ || index < 0 || index >= int(projectIds_.size())) return;
    chooseProject(projectIds_[std::size_t(index)]);
  });
  extras::columnOf(projectSlot_)
      ->addWidget(new widgets::IconRow(
          extras::glyph(QStringLiteral("folder"),
                        widgets::schemeColor(this, &core::ColorScheme::onSurfaceVariant), 20, this),
          projectBox_, 16));

  QVBoxLayout* confirmation = extras::columnOf(confirmationSlot_);
  auto* switchRow = new QWidget;
  auto* switchLine = new QHBoxLayout(switchRow);
  switchLine->setContentsMargins(0, 0, 0, 0);
  switchLine->setSpacing(16);
  switchLine->addWidget(
      extras::glyph(QStringLiteral("verified"),
                    widgets::schemeColor(this, &core::ColorScheme::onSurfaceVariant), 20, this),
      0, Qt::AlignTop);
  auto* switchTexts = new QVBoxLayout;
  switchTexts->setSpacing(0);
  confirmationSwitch_ = new widgets::SwitchBox(l10n::tr("Задача с подтверждением"));
  confirmationSwitch_->setObjectName(QStringLiteral("confirmationSwitch"));
  // The first function writes the user's choice to the working copy, and the second reads the
  // value that the working copy holds at that moment.
  widgets::actOnCheck(
      confirmationSwitch_, [this](bool on) { setRequiresConfirmation(on); },
      [this] { return session_.working().requiresConfirmation; });
  switchTexts->addWidget(confirmationSwitch_);
  QLabel* sub =
      widgets::plainLabel(l10n::tr("После выполнения автор задачи подтверждает, что всё сделано"));
  sub->setWordWrap(true);
  widgets::setTextRole(sub, widgets::TextRole::bodySmall);
  widgets::setStyleProperty(sub, "muted", true);
  switchTexts->addWidget(sub);
  switchLine->addLayout(switchTexts, 1);
  confirmation->addWidget(switchRow);
  // An own container for the changing part: the refresh can empty it completely without touching
  // the switch row above it.
  confirmationCard_ = new QWidget;
  confirmationCard_->setObjectName(QStringLiteral("confirmationInfo"));
  auto* cardColumn = new QVBoxLayout(confirmationCard_);
  cardColumn->setContentsMargins(0, 0, 0, 0);
  confirmation->addWidget(confirmationCard_);
}

// Brings the sections in line with the working copy. A sub-task has no kind switch, project row or
// confirmation, but keeps its levels, and also its people and files when it belongs to a project.
// It is safe to repeat, since the parts it fills are emptied first or kept and given new values.
void TaskEditor::refreshProjectSections() {
  const bool topLevel = !session_.working().parentId;
  kindSwitchSlot_->setVisible(topLevel);

  levelsSlot_->show();
  urgency_->setValue(session_.working().urgency);
  importance_->setValue(session_.working().importance);
  widgets::setPlainText(quadrantLine_,
                        l10n::tr("Матрица Эйзенхауэра: {q}",
                                 {{"q", labelOf(quadrantOf(session_.working())).toLower()}}));

  projectSlot_->setVisible(topLevel);
  if (topLevel) {
    // While the rows are rebuilt, projectIds_ and the box are briefly out of step; the flag makes
    // the activated handler ignore anything that arrives in between. It has to be cleared after
    // the last change to the box.
    fillingProjects_ = true;
    projectBox_->clear();
    projectIds_.clear();
    // The room of a project's dot, left empty: every name starts at one place.
    QPixmap noDot(QSize(18, 10) * devicePixelRatioF());
    // With a pixel ratio of 2 the pixmap has 36 by 20 real pixels; setting the ratio makes it
    // count as 18 by 10 again. A new QPixmap has undefined content, so it must also be filled.
    noDot.setDevicePixelRatio(devicePixelRatioF());
    noDot.fill(Qt::transparent);
    projectBox_->addItem(QIcon(noDot), l10n::tr("Личная задача"));
    projectIds_.push_back(std::nullopt);
    int current = 0;
    for (const auto& project : container_.read(state::projectsProvider).valueOrEmpty()) {
      // The size is read before this project's id is added, so it equals the number of the row
      // about to be made. For the second project the list holds the personal entry and one id,
      // which gives row 2. Without a match the personal row 0 stays current.
      if (session_.working().projectId == project->id) current = int(projectIds_.size());
      projectBox_->addItem(QIcon(widgets::dotPixmap(project->color, devicePixelRatioF(), 8)),
                           project->name);
      projectIds_.push_back(project->id);
    }
    projectBox_->setCurrentIndex(current);
    fillingProjects_ = false;
  }

  // The pickers of the project the working copy is in, with two members or more.
  const std::optional<QString> pickers =
      session_.working().projectId && projectMembers().size() >= 2 ? session_.working().projectId
                                                                   : std::nullopt;
  // The pickers are rebuilt when their project changes, or when they are wanted but do not exist
  // yet. Choosing people leaves the project as it is, so the picker in use survives the refresh.
  // If the project falls to one member, pickers becomes nullopt and the column is cleared.
  if (pickers != pickersProject_ || (pickers && !assigneePicker_)) {
    QVBoxLayout* people = extras::columnOf(peopleSlot_);
    extras::emptyColumn(people);
    // The old pickers are on their way to deletion, so the members must not keep pointing at them:
    // the check of assigneePicker_ further down decides whether they are used.
    assigneePicker_ = nullptr;
    watchersPicker_ = nullptr;
    pickersProject_ = pickers;
    if (pickers) {
      features::common::PeoplePicker::Options assignee;
      assignee.icon = QStringLiteral("person");
      assignee.title = l10n::tr("Исполнитель");
      assignee.hint =
          l10n::tr("Задача появится у исполнителя, он получит уведомление в чате проекта");
      assignee.single = true;
      // Both pickers start with an empty selection; the real one is set below, in the same step
      // that also serves pickers kept from an earlier refresh.
      assigneePicker_ = new features::common::PeoplePicker(
          container_, *pickers, {}, [this](QStringList ids) { setAssignee(ids); }, assignee);
      assigneePicker_->setObjectName(QStringLiteral("assigneePicker"));
      people->addWidget(assigneePicker_);
      features::common::PeoplePicker::Options watchers;
      watchers.icon = QStringLiteral("visibility");
      watchers.title = l10n::tr("Наблюдатели");
      watchers.hint = l10n::tr("Задача появится в списке и календаре отмеченных");
      watchersPicker_ = new features::common::PeoplePicker(
          container_, *pickers, {}, [this](QStringList ids) { setWatchers(std::move(ids)); },
          watchers);
      watchersPicker_->setObjectName(QStringLiteral("watchersPicker"));
      people->addWidget(watchersPicker_);
    }
  }
  peopleSlot_->setVisible(pickers.has_value());
  // One check is enough for both pickers, because they are created together and reset together.
  if (assigneePicker_) {
    // An assignee who left the project shows no chip, yet stays stored.
    QStringList assignee;
    if (session_.working().assigneeId) {
      const std::vector<models::ProjectMember> members = projectMembers();
      if (std::any_of(members.begin(), members.end(), [&](const models::ProjectMember& m) {
            return m.userId == *session_.working().assigneeId;
          })) {
        assignee.push_back(*session_.working().assigneeId);
      }
    }
    assigneePicker_->setSelected(assignee);
    watchersPicker_->setSelected(session_.working().watchers);
  }

  // Confirmation needs a project and a task without a parent. The switch shows its state to
  // everyone who sees the section, but it can be changed by the author alone.
  const bool confirmation = session_.working().projectId && topLevel;
  confirmationSlot_->setVisible(confirmation);
  if (confirmation) {
    widgets::setShownChecked(confirmationSwitch_, session_.working().requiresConfirmation);
    confirmationSwitch_->setEnabled(isAuthor());
    QVBoxLayout* card = extras::columnOf(confirmationCard_);
    // fillConfirmationCard() only appends, so without this each refresh would add another card
    // under the last one.
    extras::emptyColumn(card);
    fillConfirmationCard(card, session_.working());
  }

  filesSlot_->setVisible(session_.working().projectId.has_value());
  if (session_.working().projectId) fillFiles(filesSlot_, true);
}

// The read-only counterpart of the confirmation part of refreshProjectSections(). It adds to the
// slot without emptying it, so the slot has to come in empty. For a task without a project, or a
// sub-task, it returns before touching the slot, including its visibility.
void TaskEditor::fillViewConfirmation(QWidget* slot, const Task& shown) {
  if (!shown.projectId || shown.parentId) return;
  QVBoxLayout* column = extras::columnOf(slot);
  if (shown.requiresConfirmation) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("infoConfirmation"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(16);
    line->addWidget(extras::glyph(QStringLiteral("verified"),
                                  widgets::schemeColor(this, &core::ColorScheme::onSurfaceVariant),
                                  20, this));
    QLabel* text = widgets::plainLabel(l10n::tr("Задача с подтверждением"));
    text->setWordWrap(true);
    line->addWidget(text, 1);
    column->addWidget(row);
  }
  fillConfirmationCard(column, shown);
  // Counted after both parts had their chance to add something, so a task that has nothing to say
  // about confirmation leaves no empty gap.
  slot->setVisible(column->count() > 0);
}

// Adds up to two parts from two sources. The waiting card follows the live copy, so ticking the
// switch in the form does not bring it up before the change is stored. The row naming who
// confirmed follows the task passed in. When neither condition holds, nothing is added.
void TaskEditor::fillConfirmationCard(QVBoxLayout* column, const Task& shown) {
  const auto& profiles = container_.read(state::profilesByIdProvider);
  const std::optional<Task> live = liveCopy();
  if (live && live->requiresConfirmation && live->isDone && !live->isConfirmed) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("confirmationCard"));
    const QColor back = widgets::schemeColor(this, &core::ColorScheme::tertiaryContainer);
    const QColor fore = widgets::schemeColor(this, &core::ColorScheme::onTertiaryContainer);
    // The selectors carry the card's object name, so the background applies to this frame and the
    // text colour to the labels inside it. Renaming the object without changing the style sheet
    // would drop both.
    card->setStyleSheet(QStringLiteral("QFrame#confirmationCard { background: %1; border-radius: "
                                       "12px; } QFrame#confirmationCard QLabel { color: %2; }")
                            .arg(back.name(QColor::HexArgb), fore.name(QColor::HexArgb)));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(16, 12, 16, 12);
    inner->setSpacing(8);
    QLabel* text = nullptr;
    // The author gets the two answers to choose from, while anyone else just reads whose
    // confirmation is awaited. Both branches set text, which is named after them, so a further
    // branch would have to set it too.
    if (isAuthor()) {
      text = widgets::plainLabel(
          l10n::tr("Исполнитель отметил задачу выполненной. Проверьте результат и подтвердите."));
      text->setWordWrap(true);
      inner->addWidget(text);
      auto* buttons = new QWidget;
      auto* flow = new widgets::FlowLayout(buttons, 8, 8);
      flow->setContentsMargins(0, 0, 0, 0);
      auto* confirm = new widgets::WrapButton;
      confirm->setObjectName(QStringLiteral("confirmButton"));
      widgets::setButtonText(confirm, l10n::tr("Подтвердить"));
      widgets::setVariant(confirm, widgets::ButtonVariant::filled);
      confirm->setIcon(widgets::icon(QStringLiteral("verified"),
                                     widgets::schemeColor(this, &core::ColorScheme::onPrimary)));
      connect(confirm, &QPushButton::clicked, this,
              [this] { jobs_.run(QStringLiteral("tasks.editor.confirm"), setConfirmed(true)); });
      auto* reopen = new widgets::WrapButton;
      reopen->setObjectName(QStringLiteral("reopenButton"));
      widgets::setButtonText(reopen, l10n::tr("Вернуть в работу"));
      widgets::setVariant(reopen, widgets::ButtonVariant::outlined);
      connect(reopen, &QPushButton::clicked, this,
              [this] { jobs_.run(QStringLiteral("tasks.editor.reopen"), setConfirmed(false)); });
      flow->addWidget(confirm);
      flow->addWidget(reopen);
      inner->addWidget(buttons);
    } else {
      const QString author = extras::profileLabel(profiles, live->ownerId, l10n::tr("автор"));
      text = widgets::plainLabel(
          l10n::tr("Выполнено. Ждём подтверждения от автора: {name}.", {{"name", author}}));
      text->setWordWrap(true);
      inner->addWidget(text);
    }
    text->setObjectName(QStringLiteral("confirmationText"));
    column->addWidget(card);
  }
  // confirmedAt is part of the condition because it is dereferenced for the date below; a
  // confirmed task without a time shows no row. An unknown confirmer, in contrast, still gives a
  // row, with a general word in place of the name.
  if (shown.requiresConfirmation && shown.isConfirmed && shown.confirmedAt) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("confirmedRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 8);
    line->setSpacing(8);
    line->addWidget(extras::glyph(QStringLiteral("verified"),
                                  widgets::schemeColor(this, &core::ColorScheme::primary), 14,
                                  this));
    const platform::Clock& clock = *container_.read(state::clockProvider);
    const QString date =
        core::fmtDateTime(core::LocalZone::current()->toLocal(*shown.confirmedAt), clock);
    const QString who = extras::profileLabel(profiles, shown.confirmedBy, l10n::tr("автор"));
    QLabel* text = widgets::plainLabel(
        l10n::tr("Выполнение подтвердил(а) {name}, {date}", {{"name", who}, {"date", date}}));
    text->setObjectName(QStringLiteral("confirmedText"));
    text->setWordWrap(true);
    widgets::setTextRole(text, widgets::TextRole::bodySmall);
    line->addWidget(text, 1);
    column->addWidget(row);
  }
}

// Rebuilds the whole section each time: header, then a hint or one row per file. With editable
// off, the rows can still be opened, but the attach and delete buttons are left out.
void TaskEditor::fillFiles(QWidget* slot, bool editable) {
  QVBoxLayout* column = extras::columnOf(slot);
  extras::emptyColumn(column);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("filesSection"));
  auto* inner = new QVBoxLayout(box);
  inner->setContentsMargins(0, 16, 0, 0);
  inner->setSpacing(2);
  // The button goes under the header where the two do not fit side by side.
  auto* headerRow = new widgets::FlowLayout(nullptr, 12, 4);
  QLabel* header = widgets::plainLabel(l10n::tr("Файлы результата"));
  header->setWordWrap(true);
  widgets::setTextRole(header, widgets::TextRole::titleSmall);
  headerRow->addWidget(header);
  if (editable) {
    // The spinner takes the button's place while attach() runs its uploads, so a second batch
    // cannot be started from here. It goes away when attach() clears the flag and refreshes.
    if (uploading_) {
      auto* spinner = new widgets::BusyIndicator(16);
      spinner->setObjectName(QStringLiteral("uploadSpinner"));
      headerRow->addWidget(spinner);
    } else {
      auto* add = new QPushButton;
      add->setObjectName(QStringLiteral("attachButton"));
      widgets::setButtonText(add, l10n::tr("Прикрепить"));
      widgets::setVariant(add, widgets::ButtonVariant::text);
      add->setIcon(widgets::icon(QStringLiteral("attach_file"),
                                 widgets::schemeColor(this, &core::ColorScheme::primary)));
      connect(add, &QPushButton::clicked, this,
              [this] { jobs_.run(QStringLiteral("tasks.editor.attach"), attach()); });
      headerRow->addWidget(add);
    }
  }
  inner->addLayout(headerRow);

  const std::vector<TaskAttachment> files = attachments();
  if (files.empty()) {
    QLabel* none =
        widgets::plainLabel(l10n::tr("Фото или документы, которые показывают, что задача сделана"));
    none->setObjectName(QStringLiteral("noFiles"));
    none->setWordWrap(true);
    widgets::setTextRole(none, widgets::TextRole::bodySmall);
    extras::paintText(none, widgets::schemeColor(this, &core::ColorScheme::outline));
    inner->addWidget(none);
  }
  const auto& profiles = container_.read(state::profilesByIdProvider);
  const QColor iconColor = widgets::schemeColor(this, &core::ColorScheme::onSurfaceVariant);
  for (const TaskAttachment& file : files) {
    auto* row = new TapRow;
    row->setObjectName(QStringLiteral("fileRow"));
    row->setAccessibleName(file.fileName);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(12);
    // A file without a known type is shown as a document; one with "image/png" gets the picture
    // icon.
    const bool image = file.mimeType && file.mimeType->startsWith(QLatin1String("image/"));
    QLabel* kind = extras::glyph(image ? QStringLiteral("image") : QStringLiteral("description"),
                                 iconColor, 20, this);
    kind->setObjectName(image ? QStringLiteral("imageIcon") : QStringLiteral("fileIcon"));
    line->addWidget(kind);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel* name = widgets::plainLabel(file.fileName);
    name->setObjectName(QStringLiteral("fileName"));
    name->setMinimumWidth(40);
    // Ignored keeps the length of the file name out of the row's width, so a long name cannot
    // widen the sheet. The text is then cut at the end to fit 420, and the tooltip keeps the full
    // name.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setText(widgets::elidedText(name->fontMetrics(), file.fileName, Qt::ElideRight, 420));
    widgets::setToolTipText(name, file.fileName);
    texts->addWidget(name);
    QLabel* caption =
        widgets::plainLabel(models::formatBytes(file.sizeBytes) + QStringLiteral(" · ") +
                            extras::profileLabel(profiles, file.ownerId, l10n::tr("участник")));
    caption->setObjectName(QStringLiteral("fileCaption"));
    widgets::setTextRole(caption, widgets::TextRole::bodySmall);
    widgets::setStyleProperty(caption, "muted", true);
    texts->addWidget(caption);
    line->addLayout(texts, 1);
    if (editable) {
      auto* remove = new QToolButton;
      remove->setObjectName(QStringLiteral("deleteFileButton"));
      remove->setIcon(widgets::icon(QStringLiteral("close"), iconColor));
      remove->setAutoRaise(true);
      widgets::setToolTipText(remove, l10n::tr("Удалить файл"));
      widgets::setStyleProperty(remove, widgets::kVariantProperty, QStringLiteral("icon"));
      // The file is captured by value: the vector it comes from ends with this method, while the
      // click comes later.
      connect(remove, &QToolButton::clicked, this, [this, file] {
        jobs_.run(QStringLiteral("tasks.editor.delete_file"), deleteAttachment(file));
      });
      line->addWidget(remove);
    }
    connect(row, &TapRow::clicked, this,
            [this, file] { jobs_.run(QStringLiteral("tasks.editor.open_file"), openFile(file)); });
    inner->addWidget(row);
  }
  column->addWidget(box);
  slot->show();
}

// ---- the working copy's choices ---------------------------------------------------------------

void TaskEditor::setUrgency(int level) {
  session_.working().urgency = level;
  refresh();
}

void TaskEditor::setImportance(int level) {
  session_.working().importance = level;
  refresh();
}

// The assignee and watchers were picked among the members of the former project, so they are
// dropped along with it. The refresh then rebuilds the pickers for the new project, or removes
// them for a personal task.
void TaskEditor::chooseProject(std::optional<QString> projectId) {
  session_.working().projectId = std::move(projectId);
  session_.working().assigneeId.reset();
  session_.working().watchers.clear();
  refresh();
}

// The picker reports a list even though it allows a single choice; the first id counts, and an
// empty list clears the assignee.
void TaskEditor::setAssignee(const QStringList& ids) {
  session_.working().assigneeId =
      ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.front());
  refresh();
}

void TaskEditor::setWatchers(QStringList ids) {
  session_.working().watchers = std::move(ids);
  refresh();
}

void TaskEditor::setRequiresConfirmation(bool on) {
  session_.working().requiresConfirmation = on;
  // A confirmation was given under the former setting, so a change in either direction drops it
  // and the task has to be confirmed anew.
  session_.working().isConfirmed = false;
  refresh();
}

// With nobody signed in there is no id to compare and the answer is no, which hides the confirm
// buttons and disables the switch.
bool TaskEditor::isAuthor() const {
  const std::optional<QString> user = userId();
  return user && *user == session_.working().ownerId;
}

// Returns copies rather than references into the provider's list, so the result stays valid if
// that list is replaced. A personal task gives an empty list, which also means no pickers.
std::vector<models::ProjectMember> TaskEditor::projectMembers() const {
  std::vector<models::ProjectMember> members;
  if (!session_.working().projectId) return members;
  for (const auto& m : container_.read(state::membersProvider).valueOrEmpty()) {
    if (m->projectId == *session_.working().projectId) members.push_back(*m);
  }
  return members;
}

std::vector<TaskAttachment> TaskEditor::attachments() const {
  std::vector<TaskAttachment> files;
  for (const auto& a : container_.read(state::taskAttachmentsProvider).valueOrEmpty()) {
    if (a->taskId == session_.working().id) files.push_back(*a);
  }
  // Files are listed from oldest to newest. One without a creation time counts as made in 1970 and
  // so comes first, and the stable sort keeps files with equal times in the order the provider
  // gave them.
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
  std::stable_sort(files.begin(), files.end(),
                   [&](const TaskAttachment& a, const TaskAttachment& b) {
                     return a.createdAt.value_or(epoch) < b.createdAt.value_or(epoch);
                   });
  return files;
}

// ---- actions that take effect at once ------------------------------------------------------

widgets::Job TaskEditor::setConfirmed(bool confirm) {
  // The change is made on a copy, so a failed save leaves the working copy and the form as they
  // were.
  Task task = session_.working();
  if (confirm) {
    task.isConfirmed = true;
  } else {
    // Sending a task back also clears isDone: a task still marked done and unconfirmed would show
    // the waiting card again at once.
    task.isDone = false;
    task.isConfirmed = false;
  }
  // Taken before the save, because afterwards liveCopy() may already give the new state. The
  // session receives the copies from both sides of the save together with the task that was
  // stored.
  const std::optional<Task> before = liveCopy();
  auto repository = this->repository();
  widgets::Action action = [repository, task] { return repository->saveTask(task); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  if (!ok) co_return;
  session_.confirmationStored(task, before, liveCopy());
  refresh();
}

widgets::Job TaskEditor::attach() {
  std::shared_ptr<platform::FileDialogs> dialogs = container_.read(state::fileDialogsProvider);
  platform::OpenFileOptions options;
  options.title = l10n::tr("Прикрепить файлы");
  options.multiple = true;
  // Each file is read just before its upload, and a file the service would
  // refuse for its size is not read at all.
  options.withData = false;
  QCoro::Task<std::vector<platform::PickedFile>> picking = dialogs->openFiles(std::move(options));
  const std::vector<platform::PickedFile> files = co_await std::move(picking);
  // An empty list means nothing was picked; leaving here avoids storing a new task just because
  // the dialog was opened.
  if (files.empty()) co_return;
  // A file is attached by task id, so a new task has to be stored first. If its title is blank, it
  // takes the name of the first file: picking "photo.jpg" and "act.pdf" stores a task called
  // "photo.jpg". When storing fails, nothing is uploaded.
  if (!session_.isStored()) {
    if (title_->text().trimmed().isEmpty()) title_->setText(files.front().name);
    QCoro::Task<bool> storing = persist();
    const bool stored = co_await std::move(storing);
    if (!stored) co_return;
  }
  // Set after the task is stored, so a failed store leaves the attach button in place. From here
  // to the reset there must be no early return, or the spinner would stay; the loop therefore
  // skips a bad file with continue.
  uploading_ = true;
  refresh();
  auto repository = this->repository();
  const QString taskId = session_.working().id;
  for (const platform::PickedFile& file : files) {
    // The size reported by the dialog is checked before reading. An oversized file gets its
    // message and is passed over, and the files after it are still uploaded.
    if (file.size > models::kMaxFileBytes) {
      widgets::showMessage(
          this, l10n::tr("Файл больше {n} МБ",
                         {{"n", QString::number(models::kMaxFileBytes / (1024 * 1024))}}));
      continue;
    }
    std::optional<QByteArray> bytes = extras::readPicked(file);
    if (!bytes) {
      widgets::showMessage(this,
                           l10n::tr("Не удалось прочитать файл «{name}»", {{"name", file.name}}));
      continue;
    }
    const QString name = file.name;
    const std::optional<QString> mime = models::mimeForFileName(name);
    // The bytes are moved into the action instead of copied, so they must not be used after this
    // line. The other values are captured by copy, which leaves the action independent of the loop
    // variables.
    widgets::Action upload = [repository, taskId, name, data = std::move(*bytes), mime] {
      return repository->addTaskAttachment(taskId, name, data, mime);
    };
    QCoro::Task<bool> running = widgets::runAction(this, upload);
    // The result is not examined: a failed upload does not stop the remaining files. Waiting
    // inside the loop means that one file is uploaded at a time.
    co_await std::move(running);
  }
  uploading_ = false;
  refresh();
}

// The attachment is a by-value parameter, so the coroutine has its own copy while the question is
// open, even if the file rows are rebuilt meanwhile.
widgets::Job TaskEditor::deleteAttachment(TaskAttachment attachment) {
  QCoro::Task<bool> asking =
      widgets::confirm(this, l10n::tr("Удалить «{name}»?", {{"name", attachment.fileName}}));
  const bool yes = co_await std::move(asking);
  if (!yes) co_return;
  auto repository = this->repository();
  widgets::Action action = [repository, attachment] {
    return repository->deleteTaskAttachment(attachment);
  };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  co_await std::move(running);
}

widgets::Job TaskEditor::openFile(TaskAttachment attachment) {
  auto repository = this->repository();
  std::shared_ptr<platform::UrlOpener> opener = container_.read(state::urlOpenerProvider);
  // An error inside this coroutine is kept in the returned task and rethrown by co_await, so the
  // try block needs to cover just the wait.
  QCoro::Task<QUrl> opening = extras::attachmentAddress(repository, attachment, opener);
  try {
    co_await std::move(opening);
  } catch (...) {
    const QString error = widgets::errorText(std::current_exception());
    widgets::showMessage(this, l10n::tr("Не удалось открыть файл: {error}", {{"error", error}}));
  }
}

widgets::Job TaskEditor::toEvent() {
  // Sub-tasks can be in two places: pending ones that exist in this sheet alone, and stored ones
  // found by their parent id. Either kind stops the conversion, since an event could not hold
  // them.
  if (!session_.pending().empty() || std::any_of(tasks_.begin(), tasks_.end(), [&](const auto& t) {
        return t->parentId == session_.working().id;
      })) {
    widgets::showMessage(this, l10n::tr("У задачи есть подзадачи, а у события их не бывает. "
                                        "Сначала удалите или перенесите подзадачи"));
    co_return;
  }
  // Taken as a local reference because it is needed after the sheet is dismissed, when members of
  // this object may no longer be used.
  platform::ProviderContainer& container = container_;
  const auto clock = container.read(state::clockProvider);
  const auto zone = core::LocalZone::current();
  const EventSheet sheet = container.read(eventSheetProvider);
  models::CalendarEvent draft = sheet.newEvent(container, zone->toLocal(clock->now()));
  // The task's own calendar is kept if it is still known and can be written to. Otherwise the
  // event stays in the calendar that newEvent() put into the draft.
  if (session_.working().calendarId) {
    const auto calendar =
        container.read(state::calendarsByIdProvider).value(*session_.working().calendarId);
    if (calendar && !calendar->isReadonly) draft.calendarId = calendar->id;
  }
  const Task task = taskToStore();
  models::CalendarEvent event = core::eventFromTask(task, draft, clock->now());

  // A new task stored early for its files is converted as a stored one, so
  // that it does not stay behind next to the event.
  if (session_.isStored()) {
    // These checks apply to a stored task alone, because its event is saved right here. For an
    // unsaved task nothing is written: the code goes straight to the event sheet, which opens on
    // an event that is still unsaved.
    if (task.title.isEmpty()) {
      widgets::showMessage(this, l10n::tr("Введите название"));
      co_return;
    }
    if (event.calendarId.isEmpty()) {
      widgets::showMessage(this, l10n::tr("Нет календаря, в который можно добавить событие"));
      co_return;
    }
    // Looked up just to name the project in the question. It is null for a personal task and may
    // be null for an unknown id, and both get the shorter wording.
    const auto project = task.projectId
                             ? container.read(state::projectsByIdProvider).value(*task.projectId)
                             : nullptr;
    widgets::ConfirmOptions options;
    options.message =
        project ? l10n::tr(
                      "Задача исчезнет из списка задач и проекта «{project}», вместо неё в "
                      "календаре появится событие.",
                      {{"project", project->name}})
                : l10n::tr(
                      "Задача исчезнет из списка задач, вместо неё в календаре появится "
                      "событие.");
    options.action = l10n::tr("Превратить");
    options.destructive = false;
    QCoro::Task<bool> asking =
        widgets::confirm(this, l10n::tr("Превратить в событие?"), std::move(options));
    const bool yes = co_await std::move(asking);
    if (!yes) co_return;
    auto repository = this->repository();
    auto calendar = container_.read(state::calendarRepositoryProvider);
    const QString taskId = task.id;
    // The action holds its own copies of the repositories, the event and the id, so it does not
    // depend on this sheet. If it fails, the method ends below with the task sheet still open.
    widgets::Action action = [calendar, repository, event, taskId] {
      return extras::convertToEvent(calendar, repository, event, taskId);
    };
    QCoro::Task<bool> running = widgets::runAction(this, action);
    const bool ok = co_await std::move(running);
    if (!ok) co_return;
    // Stored now: the event sheet treats it as an existing event.
    event.createdAt = zone->toLocal(clock->now());
  }
  // The event sheet opens where the task sheet was, after it has gone.
  const QPointer<QWidget> host = window();
  // After this call the code uses locals alone: host, container, sheet and event. The host is held
  // in a QPointer, so if the window is destroyed too, the check below finds null and no event
  // sheet is opened.
  widgets::dismiss(this);
  // The sheet is gone: the event sheet's wait belongs to no widget of it.
  if (host) {
    platform::spawn(sheet.open(host, container, std::move(event)),
                    QStringLiteral("tasks.editor.event_editor"));
  }
}

}  // namespace features::tasks
