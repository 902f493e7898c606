/*
 * Shows one project: an app bar, five tabs with lazily built views and a floating button for a new
 * task or note. Provider bindings bring the project, the user's role, the edit right and the
 * unread count; the callbacks keep the values in fields and the refresh methods apply them to
 * whatever widgets exist. While the project is missing from projectsByIdProvider, a page with a
 * back arrow stands in for the content, which is destroyed and built anew if the project returns.
 * Content pointers are therefore null at times, and methods that can run then test them first.
 */
#include "features/projects/project_screen.h"

#include "features/calendar/project_calendar.h"
#include "features/notes/note_editor.h"
#include "features/notes/notes_grid.h"
#include "features/projects/members_tab.h"
#include "features/projects/project_chat_view.h"
#include "features/projects/projects_screen.h"
#include "features/tasks/task_archive.h"
#include "features/tasks/task_editor.h"
#include "features/tasks/task_list_view.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/chat_read_notifier.h"
#include "state/derived_providers.h"
#include "state/open_project.h"
#include "state/repository_providers.h"
#include "widgets/elided_label.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/item_icon.h"
#include "widgets/metrics.h"
#include "widgets/navigator.h"
#include "widgets/safe_text.h"
#include "widgets/screen_size_of.h"
#include "widgets/tab_names.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"
#include "widgets/ui_helpers.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace features::projects {

namespace {

struct TabInfo {
  const char* label;
  const char* icon;
};
// The position here is the tab index, the page index and the slot in views_ at once, so the order
// has to agree with tasksTab, chatTab and the other constants. The labels are source texts;
// buildContent() translates them.
constexpr TabInfo kProjectTabs[ProjectScreen::kTabCount] = {
    {"Задачи", "task_alt"}, {"Календарь", "calendar_month"}, {"Заметки", "sticky_note_2"},
    {"Чат", "chat"},        {"Участники", "group"},
};

// The owner lends its colour scheme and does not become the parent; the bar's layout adopts the
// button when it is added. The tip doubles as the accessible name, since the button shows no text.
QToolButton* appBarButton(const QString& glyph, const QString& tip, QWidget* owner) {
  auto* button = new QToolButton;
  button->setAutoRaise(true);
  button->setIcon(widgets::icon(glyph, widgets::schemeColor(owner, &core::ColorScheme::onSurface)));
  widgets::setStyleProperty(button, widgets::kVariantProperty, QStringLiteral("icon"));
  widgets::setToolTipText(button, tip);
  button->setAccessibleName(tip);
  return button;
}

// The chat glyph with the unread count in a small pill over its top end.
// The chat icon in ink, with the unread count on a badge.
QPixmap badgedChatPixmap(const QWidget* owner, int count, int side, const QColor& ink) {
  const core::ColorScheme& scheme = widgets::Theme::scheme(owner);
  const qreal ratio = std::max<qreal>(1.0, owner->devicePixelRatioF());
  // Allocated in device pixels but painted in logical ones: a side of 20 at ratio 2 gives a 40 by
  // 40 pixmap, and the coordinates below still run from 0 to 20.
  QPixmap pixmap(QSize(side, side) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  widgets::paintIcon(p, QRectF(0, 0, side, side), QStringLiteral("chat"), ink);
  if (count > 0) {
    const QString text = QString::number(count);
    QFont font = owner->font();
    font.setPixelSize(std::max(6, int(side * 0.42)));
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);
    const double height = side * 0.6;
    // Sized from the text plus padding, yet not narrower than the height, so one digit sits in a
    // circle, and not wider than the icon. For a side of 20 the height is 12; a text 5 wide would
    // ask for 5 + 4.8 = 9.8 and gets 12, while one 18 wide asks for 22.8 and gets 20.
    const double width =
        std::min<double>(side, std::max(height, metrics.horizontalAdvance(text) + height * 0.4));
    const QRectF pill(side - width, 0, width, height);
    p.setPen(Qt::NoPen);
    p.setBrush(widgets::roleColor(scheme.error));
    p.drawRoundedRect(pill, height / 2, height / 2);
    p.setFont(font);
    p.setPen(widgets::roleColor(scheme.onError));
    p.drawText(pill, Qt::AlignCenter, text);
  }
  p.end();
  return pixmap;
}

// Like every other tab's icon, muted, and in the primary colour while its
// tab is selected.
QIcon badgedChatIcon(const QWidget* owner, int count, int side) {
  const core::ColorScheme& scheme = widgets::Theme::scheme(owner);
  QIcon icon;
  // The tab bar draws Off for an unselected tab and On for the selected one, so switching tabs
  // recolours the icon without a new pixmap.
  icon.addPixmap(badgedChatPixmap(owner, count, side, widgets::roleColor(scheme.onSurfaceVariant)),
                 QIcon::Normal, QIcon::Off);
  icon.addPixmap(badgedChatPixmap(owner, count, side, widgets::roleColor(scheme.primary)),
                 QIcon::Normal, QIcon::On);
  return icon;
}

}  // namespace

ProjectScreen::ProjectScreen(platform::ProviderContainer& container, QString projectId,
                             bool embedded, QWidget* parent)
    : QWidget(parent),
      container_(container),
      projectId_(std::move(projectId)),
      embedded_(embedded) {
  setObjectName(QStringLiteral("projectScreen"));
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);

  const widgets::Metrics m = widgets::Metrics::of(this);
  // A child of the screen outside the stack, so it floats over the pages and placeButton() has to
  // position it. It and stack_ are made before the bindings, whose callbacks use both without a
  // null check.
  fab_ = new QPushButton(this);
  fab_->setObjectName(QStringLiteral("projectFab"));
  widgets::setVariant(fab_, widgets::ButtonVariant::filled);
  fab_->setMinimumSize(m.px(112), m.px(56));
  fab_->setIconSize(QSize(m.px(22), m.px(22)));
  fab_->hide();
  connect(fab_, &QPushButton::clicked, this, [this] { onFloatingButton(); });
  // A new text or interface scale changes the label's width: the button
  // takes its new size where it stands.
  if (widgets::Theme* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, [this] { refreshButton(); });
  }

  platform::bind(this, container_, state::projectsByIdProvider,
                 [this](const state::ById<models::Project>&) { refreshProject(); });
  platform::bind(this, container_, state::myRoleProvider(projectId_),
                 [this](const std::optional<models::ProjectRole>& role) {
                   // A MembersTab gets the role when it is built and later through
                   // passRoleToMembers(), so a repeated equal role is not sent on. The comparison
                   // has to come before role_ is overwritten.
                   const bool changed = role != role_;
                   role_ = role;
                   refreshRole();
                   if (changed) passRoleToMembers();
                 });
  platform::bind(this, container_, state::canEditProjectProvider(projectId_),
                 [this](const bool& canEdit) {
                   canEdit_ = canEdit;
                   refreshRole();
                 });
  platform::bind(this, container_, state::unreadChatProvider(projectId_), [this](const int& count) {
    unread_ = count;
    refreshChatIcon();
  });
}

ProjectScreen::~ProjectScreen() = default;

bool ProjectScreen::isUnavailable() const { return !project_; }

QToolButton* ProjectScreen::backButton() const { return project_ ? back_ : unavailableBack_; }

// Visibility is set by refreshRole(), so the list is what the user's role offers now. It is empty
// while the project is unavailable, as the menu goes with the content.
QList<QAction*> ProjectScreen::menuActions() const {
  QList<QAction*> shown;
  if (!menu_) return shown;
  for (QAction* action : menu_->actions()) {
    if (action->isVisible() && !action->isSeparator()) shown.push_back(action);
  }
  return shown;
}

// Null for an index out of range, and for a tab that has not been opened since the content was
// built.
QWidget* ProjectScreen::tabView(int tab) const {
  if (tab < 0 || tab >= kTabCount) return nullptr;
  return views_[size_t(tab)];
}

QToolButton* ProjectScreen::backArrow() {
  // A pushed page keeps the route's own back; inside the section the arrow
  // returns to the list.
  QToolButton* back =
      widgets::backButton(embedded_ ? l10n::tr("Все проекты") : l10n::tr("Назад"), this);
  connect(back, &QToolButton::clicked, this, [this] { closeProject(); });
  return back;
}

// Built on first need and kept: unlike the content it holds nothing tied to the project's data, so
// a later loss of the project reuses it.
void ProjectScreen::buildUnavailable() {
  if (unavailablePage_) return;
  unavailablePage_ = new QWidget;
  auto* column = new QVBoxLayout(unavailablePage_);
  column->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QWidget;
  bar->setProperty("surface", QStringLiteral("appBar"));
  auto* row = new QHBoxLayout(bar);
  widgets::setTitleBarSpacing(row, this);
  unavailableBack_ = backArrow();
  row->addWidget(unavailableBack_);
  row->addStretch(1);
  column->addWidget(bar);
  unavailable_ =
      new widgets::EmptyState(QStringLiteral("folder_off"), l10n::tr("Проект недоступен"));
  unavailable_->setObjectName(QStringLiteral("projectUnavailable"));
  column->addWidget(unavailable_, 1);
  stack_->addWidget(unavailablePage_);
}

void ProjectScreen::buildContent() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget;
  bar->setProperty("surface", QStringLiteral("appBar"));
  auto* row = new QHBoxLayout(bar);
  widgets::setTitleBarSpacing(row, this);
  back_ = backArrow();
  row->addWidget(back_);
  icon_ = new widgets::ItemIcon(std::nullopt, models::defaultProjectColor, 30);
  row->addWidget(icon_);
  title_ = widgets::plainLabel(QString());
  title_->setObjectName(QStringLiteral("screenTitle"));
  widgets::setTextRole(title_, widgets::TextRole::titleLarge);
  // An explicit minimum replaces the label's own, which would follow its text and keep a long name
  // from giving way to the buttons.
  title_->setMinimumWidth(m.px(40));
  row->addWidget(title_, 1);

  invite_ = appBarButton(QStringLiteral("person_add"), l10n::tr("Пригласить"), this);
  invite_->setObjectName(QStringLiteral("projectInvite"));
  connect(invite_, &QToolButton::clicked, this, [this] {
    jobs_.run(QStringLiteral("projects.invite"), showInviteDialog(this, container_, projectId_));
  });
  row->addWidget(invite_);

  menuButton_ = appBarButton(QStringLiteral("more_vert"), QString(), this);
  menuButton_->setObjectName(QStringLiteral("projectMenu"));
  menuButton_->setAccessibleName(l10n::tr("Ещё"));
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  menu_ = new QMenu(menuButton_);
  const QColor muted = widgets::schemeColor(this, &core::ColorScheme::onSurfaceVariant);
  auto entry = [&](const char* glyph, const QString& text, const char* id) {
    QAction* action = menu_->addAction(widgets::icon(QString::fromLatin1(glyph), muted), QString());
    widgets::setActionText(action, text);
    action->setData(QString::fromLatin1(id));
    return action;
  };
  edit_ = entry("edit", l10n::tr("Изменить"), "edit");
  archive_ = entry("inventory_2", l10n::tr("Архив задач"), "archive");
  delete_ = entry("delete", l10n::tr("Удалить проект"), "delete");
  leave_ = entry("logout", l10n::tr("Выйти из проекта"), "leave");
  connect(edit_, &QAction::triggered, this, [this] { onEdit(); });
  connect(archive_, &QAction::triggered, this, [this] {
    jobs_.run(QStringLiteral("projects.archive"),
              tasks::openTaskArchive(this, container_, projectId_));
  });
  connect(delete_, &QAction::triggered, this,
          [this] { jobs_.single(QStringLiteral("projects.delete"), deleteProject()); });
  connect(leave_, &QAction::triggered, this,
          [this] { jobs_.single(QStringLiteral("projects.leave"), leaveProject()); });
  menuButton_->setMenu(menu_);
  row->addWidget(menuButton_);
  column->addWidget(bar);

  tabs_ = new QTabBar;
  tabs_->setObjectName(QStringLiteral("projectTabs"));
  tabs_->setDrawBase(false);
  tabs_->setDocumentMode(true);
  tabs_->setIconSize(QSize(m.px(20), m.px(20)));
  std::vector<QString> names;
  for (const TabInfo& tab : kProjectTabs) {
    tabs_->addTab(
        widgets::choiceIcon(QString::fromLatin1(tab.icon), &core::ColorScheme::onSurfaceVariant,
                            &core::ColorScheme::primary),
        QString());
    names.push_back(l10n::tr(tab.label));
  }
  column->addWidget(tabs_);
  // Names cut to a letter or two say nothing: where the five do not fit
  // whole, the others show their icon (and their name as a tooltip) and the
  // selected tab its whole name.
  widgets::fitTabNames(tabs_, std::move(names));

  pages_ = new QStackedWidget;
  pages_->setObjectName(QStringLiteral("projectPages"));
  // An empty holder for each tab makes page and tab indexes agree from the start, whatever order
  // ensureView() creates the views in.
  for (int i = 0; i < kTabCount; ++i) {
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(holder);
  }
  column->addWidget(pages_, 1);
  stack_->addWidget(content_);

  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    // The view is created before its page comes to the front, so an empty holder is not shown.
    ensureView(index);
    pages_->setCurrentIndex(index);
    refreshTabBar();
    refreshButton();
  });
  // The first tab became current while the tabs were being added, before the connection above
  // existed, so its view has to be made by hand.
  ensureView(tasksTab);
  refreshTabBar();
  refreshChatIcon();
}

// Creates a view on the first visit to its tab and does nothing on later ones, so an unopened tab
// has no view and an opened one keeps its state between visits.
void ProjectScreen::ensureView(int tab) {
  if (tab < 0 || tab >= kTabCount || views_[size_t(tab)]) return;
  QWidget* view = nullptr;
  switch (tab) {
    case tasksTab:
      view = new tasks::TaskListView(container_, projectId_, false, false);
      break;
    case calendarTab:
      view = new calendar::ProjectCalendar(container_, projectId_);
      break;
    case notesTab:
      view = new notes::NotesGrid(container_, projectId_, false, false);
      break;
    case chatTab:
      view = new ProjectChatView(container_, projectId_, tabs_, chatTab);
      break;
    default:
      view = new MembersTab(container_, projectId_, role_);
      break;
  }
  views_[size_t(tab)] = view;
  pages_->widget(tab)->layout()->addWidget(view);
  fab_->raise();
}

void ProjectScreen::passRoleToMembers() {
  // The cast gives null when the members tab has not been opened; its view will take role_ from
  // ensureView() then.
  if (auto* members = qobject_cast<MembersTab*>(views_[membersTab].data())) {
    members->setMyRole(role_);
  }
}

void ProjectScreen::refreshProject() {
  const auto& byId = container_.read(state::projectsByIdProvider);
  auto found = byId.find(projectId_);
  project_ = found == byId.end() ? nullptr : found.value();
  if (!project_) {
    // Deleted, or the user left or was removed: the views go (a chat would
    // go on polling) and come back fresh if the project does.
    buildUnavailable();
    stack_->setCurrentWidget(unavailablePage_);
    if (content_) {
      // deleteLater() waits for the event loop, so a call still running in one of these widgets
      // can finish before they are destroyed.
      content_->deleteLater();
      stack_->removeWidget(content_);
      content_ = nullptr;
      back_ = nullptr;
      icon_ = nullptr;
      title_ = nullptr;
      invite_ = nullptr;
      menuButton_ = nullptr;
      menu_ = nullptr;
      // The actions belong to the menu and die with the content, so their pointers are cleared
      // like the rest: other methods take null as the sign that there is nothing to update.
      edit_ = archive_ = delete_ = leave_ = nullptr;
      tabs_ = nullptr;
      pages_ = nullptr;
      views_ = {};
    }
    refreshButton();
    return;
  }
  if (!content_) {
    buildContent();
    // The role and the edit right may have arrived before there were widgets to show them, so they
    // are applied now.
    refreshRole();
  }
  icon_->setIcon(project_->icon);
  icon_->setColor(project_->color);
  // A long name is cut with an ellipsis where the bar is too narrow for it.
  widgets::setElidedText(title_, project_->name);
  stack_->setCurrentWidget(content_);
  refreshButton();
}

void ProjectScreen::refreshRole() {
  if (!content_) return;
  // An empty role_ compares unequal to a role, so both flags are false until it is known. An owner
  // then sees invite and delete, an admin invite and leave, a plain member leave; editing follows
  // canEdit_ on its own.
  const bool owner = role_ == models::ProjectRole::owner;
  const bool manager = owner || role_ == models::ProjectRole::admin;
  invite_->setVisible(manager);
  edit_->setVisible(canEdit_);
  // The owner deletes, the other members leave; while the user's own
  // membership has not arrived the role is unknown, and neither is offered.
  delete_->setVisible(owner);
  leave_->setVisible(role_.has_value() && !owner);
  refreshButton();
}

void ProjectScreen::refreshChatIcon() {
  if (!tabs_) return;
  const int side = tabs_->iconSize().width();
  tabs_->setTabIcon(chatTab, badgedChatIcon(this, unread_, side));
}

void ProjectScreen::refreshTabBar() {
  if (!tabs_) return;
  // Compact windows share the width between the tabs; wider ones start at
  // the leading edge.
  tabs_->setExpanding(widgets::isCompact(this));
}

void ProjectScreen::refreshButton() {
  // Without tabs the index is -1, which matches neither tab, so the button hides on the
  // unavailable page.
  const int tab = tabs_ ? tabs_->currentIndex() : -1;
  const bool shown = project_ && canEdit_ && (tab == tasksTab || tab == notesTab);
  if (shown) {
    const bool task = tab == tasksTab;
    const QString tip = task ? l10n::tr("Новая задача") : l10n::tr("Новая заметка");
    fab_->setIcon(widgets::icon(task ? QStringLiteral("add_task") : QStringLiteral("note_add"),
                                widgets::schemeColor(this, &core::ColorScheme::onPrimary)));
    // Labelled as the sections' own buttons: the empty list's hint names it.
    widgets::setButtonText(fab_, task ? l10n::tr("Задача") : l10n::tr("Заметка"));
    // No layout manages the button, so it takes the new label's size here, not below the minimum
    // set in the constructor.
    fab_->adjustSize();
    widgets::setToolTipText(fab_, tip);
    fab_->setAccessibleName(tip);
  }
  fab_->setVisible(shown);
  placeButton();
}

void ProjectScreen::placeButton() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  // Keeps a margin of 16 scaled pixels from the right and bottom edges: at scale 1, a screen 800
  // wide and a button 112 wide give x = 800 - 112 - 16 = 672.
  fab_->move(width() - fab_->width() - m.px(16), height() - fab_->height() - m.px(16));
  // Pages added to the stack after the button was made would otherwise cover it.
  fab_->raise();
}

void ProjectScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refreshTabBar();
  placeButton();
}

void ProjectScreen::setCurrentTab(int tab) {
  // Goes through the tab bar, whose currentChanged handler builds the view and switches the page;
  // without content the request is dropped.
  if (tabs_) tabs_->setCurrentIndex(tab);
}

// Embedded in the section, clearing the open project is enough to leave. Otherwise dismiss() is
// tried first, and the navigator pops the page if that reports false.
void ProjectScreen::closeProject() {
  if (embedded_) {
    container_.notifier(state::openProjectProvider).set(std::nullopt);
    return;
  }
  if (widgets::dismiss(this)) return;
  if (widgets::Navigator* navigator = widgets::Navigator::of(this)) navigator->pop();
}

void ProjectScreen::onFloatingButton() {
  if (!tabs_ || !canEdit_) return;
  if (tabs_->currentIndex() == tasksTab) {
    jobs_.run(
        QStringLiteral("projects.new_task"),
        tasks::openTaskEditor(this, container_, tasks::newTask(container_, projectId_), true));
  } else if (tabs_->currentIndex() == notesTab) {
    jobs_.run(QStringLiteral("projects.new_note"),
              notes::openNoteEditor(this, container_, notes::newNote(container_, projectId_)));
  }
}

void ProjectScreen::onEdit() {
  if (!project_) return;
  jobs_.run(QStringLiteral("projects.edit"), editProject(this, &container_, *project_));
}

widgets::Job ProjectScreen::deleteProject() {
  // The repository of the moment the entry was chosen.
  const std::shared_ptr<data::ProjectsRepository> repository =
      container_.read(state::projectsRepositoryProvider);
  // The id is copied for the lambda below, so the deletion itself reads nothing from the screen
  // after the question.
  const QString id = projectId_;
  const QString title =
      l10n::tr("Удалить проект «{name}»?", {{"name", project_ ? project_->name : QString()}});
  widgets::ConfirmOptions options;
  options.message = l10n::tr("Все задачи и заметки проекта будут удалены у всех участников.");
  QCoro::Task<bool> asking = widgets::confirm(this, title, std::move(options));
  const bool yes = co_await std::move(asking);
  if (!yes || !repository) co_return;
  QCoro::Task<bool> running =
      widgets::runAction(this, [repository, id] { return repository->deleteProject(id); });
  const bool done = co_await std::move(running);
  if (done) closeProject();
}

widgets::Job ProjectScreen::leaveProject() {
  const std::shared_ptr<data::ProjectsRepository> repository =
      container_.read(state::projectsRepositoryProvider);
  const QString id = projectId_;
  widgets::ConfirmOptions options;
  options.action = l10n::tr("Выйти из проекта");
  QCoro::Task<bool> asking =
      widgets::confirm(this, l10n::tr("Выйти из проекта?"), std::move(options));
  const bool yes = co_await std::move(asking);
  if (!yes || !repository) co_return;
  // Leaving is removing oneself: the user id comes from the same repository that carries out the
  // removal, so both belong to one account even if the question stayed open for long.
  QCoro::Task<bool> running = widgets::runAction(
      this, [repository, id] { return repository->removeMember(id, repository->userId()); });
  const bool done = co_await std::move(running);
  if (done) closeProject();
}

}  // namespace features::projects
