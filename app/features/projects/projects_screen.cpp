/*
 * Shows the user's projects as a grid of painted cards below the pending invitations, and opens
 * one in place of the list or, in a compact window, as a pushed page. Provider bindings drive the
 * screen: projects pass through the async view into buildList, which makes the body once and then
 * refreshes invitations and cards, while changes to tasks, notes or members just recompute the
 * cards. The grid emits a project id, openProject turns it into a page or stores it in the
 * open-project provider, and refreshShown swaps the embedded screen in or out from that provider.
 * Joining and creating run as jobs.
 */
#include "features/projects/projects_screen.h"

#include "features/common/project_order.h"
#include "features/projects/invite_card.h"
#include "features/projects/project_editor.h"
#include "features/projects/project_screen.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/chat_read_notifier.h"
#include "state/derived_providers.h"
#include "state/open_project.h"
#include "state/repository_providers.h"
#include "state/table_providers.h"
#include "widgets/async_view.h"
#include "widgets/bar_layout.h"
#include "widgets/elided_label.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/item_icon.h"
#include "widgets/metrics.h"
#include "widgets/navigator.h"
#include "widgets/safe_text.h"
#include "widgets/screen_size_of.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <cmath>

namespace features::projects {

namespace {

using ProjectsView = widgets::AsyncView<data::TableRows<models::Project>>;

// Joins by the code as typed, trimmed; a blank code joins nothing.
QCoro::Task<void> joinWith(std::shared_ptr<data::ProjectsRepository> repository, QString code) {
  // Repository and code come by value, so the suspended coroutine holds both itself and does not
  // depend on the lambda in join() that started it.
  const QString trimmed = code.trimmed();
  if (trimmed.isEmpty()) co_return;
  // A failure is not caught here: it passes to whoever awaits this task, so the prompt can tell it
  // apart from a finished join.
  QCoro::Task<QString> joining = repository->joinByCode(trimmed);
  co_await std::move(joining);
}

// Decides in refreshInvites whether an existing card may stay. A field the card shows has to be
// compared here too, or a change to it would leave the old card standing.
bool sameInvite(const models::ProjectInvite& a, const models::ProjectInvite& b) {
  return a.id == b.id && a.projectName == b.projectName && a.projectColor == b.projectColor &&
         a.projectIcon == b.projectIcon && a.invitedByName == b.invitedByName &&
         a.expiresAt == b.expiresAt;
}

}  // namespace

// ---- opening -------------------------------------------------------------------------------

void openProject(QWidget* parent, platform::ProviderContainer& container,
                 const QString& projectId) {
  // A compact window has no room for an embedded screen, so the provider stays untouched and the
  // page is pushed instead. With no navigator around the parent nothing opens, and no page is
  // made.
  if (widgets::isCompact(parent)) {
    // The navigator owns the page's wait: it ends with the navigator.
    if (widgets::Navigator* navigator = widgets::Navigator::of(parent)) {
      navigator->open(new ProjectScreen(container, projectId, false));
    }
    return;
  }
  // Storing the id is all that is needed here: the binding in ProjectsScreen sees the change and
  // refreshShown builds the embedded screen.
  container.notifier(state::openProjectProvider).set(projectId);
}

// The project is taken by value and moved into the editor, so the caller's copy may go at once.
// The context and the container are plain pointers and must outlive the wait.
QCoro::Task<void> editProject(QWidget* context, platform::ProviderContainer* container,
                              models::Project project) {
  auto* editor = new ProjectEditor(*container, std::move(project));
  QCoro::Task<std::optional<std::any>> showing = widgets::showEditor(context, editor, 480);
  co_await std::move(showing);
}

// ---- cards ---------------------------------------------------------------------------------

int projectGridColumns(double logicalWidth) {
  // One column for each full 360 logical units, held between 1 and 4: a width of 800 gives 2, 300
  // would give 0 and is raised to 1, and 2000 would give 5 and is cut to 4.
  return std::clamp(int(std::floor(logicalWidth / 360.0)), 1, 4);
}

// Counts everything in one pass over each table, with a hash from project id to its counters,
// instead of searching all the tables once per project. The cards come out in the order of the
// projects passed in.
std::vector<ProjectCard> projectCards(const data::Rows<models::Project>& projects,
                                      const data::Rows<models::Task>& tasks,
                                      const data::Rows<models::Note>& notes,
                                      const data::Rows<models::ProjectMember>& members,
                                      const std::function<int(const QString&)>& unread) {
  struct Counts {
    int open = 0;
    int done = 0;
    int notes = 0;
    int members = 0;
  };
  QHash<QString, Counts> counts;
  counts.reserve(qsizetype(projects.size()));
  // Each project gets an entry up front, so one without tasks or notes still has zeros, and a row
  // whose project is not in this list finds no entry and is skipped.
  for (const auto& p : projects) counts.insert(p->id, {});
  for (const auto& t : tasks) {
    // Progress is of top-level tasks: subtasks never count.
    if (!t->projectId || t->parentId) continue;
    auto it = counts.find(*t->projectId);
    if (it == counts.end()) continue;
    // With three top-level tasks, one of them done, and two subtasks, the card gets 2 open and 1
    // done.
    ++(t->isDone ? it->done : it->open);
  }
  for (const auto& n : notes) {
    if (!n->projectId) continue;
    auto it = counts.find(*n->projectId);
    if (it != counts.end()) ++it->notes;
  }
  for (const auto& m : members) {
    auto it = counts.find(m->projectId);
    if (it != counts.end()) ++it->members;
  }
  std::vector<ProjectCard> cards;
  cards.reserve(projects.size());
  for (const auto& p : projects) {
    const Counts c = counts.value(p->id);
    // Filled by position, so the order must match the fields of ProjectCard. An empty unread
    // function is allowed and counts as 0.
    cards.push_back({unread ? unread(p->id) : 0, p, c.open, c.done, c.notes, c.members});
  }
  return cards;
}

// ---- the grid ------------------------------------------------------------------------------

ProjectGrid::ProjectGrid(QWidget* parent) : QWidget(parent), widgets::PaintedItems(this) {
  setObjectName(QStringLiteral("projectGrid"));
  setAccessibleName(l10n::tr("Проекты"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The layout asks heightForWidth only when the policy says so; the fixed vertical policy then
  // keeps the grid at that height and leaves spare room to the stretch below it.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Without tracking, move events would come only while a button is held, and the hover highlight
  // would not follow the pointer.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
}

// Replaces all cards. Only their number affects the height, so a changed count alone asks the
// layout for a new size, while new contents need just a repaint.
void ProjectGrid::setCards(std::vector<ProjectCard> cards) {
  const bool countChanged = cards.size() != cards_.size();
  cards_ = std::move(cards);
  // The hovered index refers to the old cards; one past the new end is dropped so that it cannot
  // point at a card that no longer exists.
  if (hover_ >= int(cards_.size())) hover_ = -1;
  itemsChanged();
  if (countChanged) updateGeometry();
  update();
}

// Called on every resize of the scroll area, so an unchanged count returns before the layout is
// disturbed. The clamp also keeps columns_ at 1 or more, which the divisions in rowsFor and
// tileRect rely on.
void ProjectGrid::setColumns(int columns) {
  columns = std::clamp(columns, 1, 4);
  if (columns == columns_) return;
  columns_ = columns;
  updateGeometry();
  update();
}

// Division rounded up: 5 cards in 2 columns give (5 + 1) / 2 = 3 rows, and no cards give 0.
int ProjectGrid::rowsFor(int count) const { return (count + columns_ - 1) / columns_; }

// The width is ignored because tiles have a fixed height and the column count is set from outside;
// that is why setColumns and setCards must call updateGeometry themselves. Gaps lie only between
// rows, so 3 rows have 2 gaps, and an empty grid keeps just its bottom space.
int ProjectGrid::heightForWidth(int) const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int rows = rowsFor(int(cards_.size()));
  const int tiles = rows > 0 ? rows * m.px(kTileHeight) + (rows - 1) * m.px(kGap) : 0;
  return tiles + m.px(kBottomSpace);
}

QSize ProjectGrid::sizeHint() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  return QSize(m.px(360), heightForWidth(width()));
}

// The one source of tile geometry: painting, hit testing and the accessible items all use it, so
// they agree. At 1000 pixels with 3 columns and a gap of 10, a tile is (1000 - 20) / 3 = 326 wide,
// and index 4 falls in row 1, column 1, at x = 336. Right-to-left layouts count the columns from
// the right edge.
QRect ProjectGrid::tileRect(int index) const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int gap = m.px(kGap);
  const int tileWidth = std::max(1, (width() - (columns_ - 1) * gap) / columns_);
  const int row = index / columns_;
  const int column = index % columns_;
  const int x = layoutDirection() == Qt::RightToLeft
                    ? width() - (column + 1) * tileWidth - column * gap
                    : column * (tileWidth + gap);
  return QRect(x, row * (m.px(kTileHeight) + gap), tileWidth, m.px(kTileHeight));
}

// Returns -1 for the gaps between tiles and for the space below the last row, which callers take
// as no card.
int ProjectGrid::cardAt(QPoint pos) const {
  for (int i = 0; i < int(cards_.size()); ++i) {
    if (tileRect(i).contains(pos)) return i;
  }
  return -1;
}

void ProjectGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < int(cards_.size()); ++i) {
    // The focus frame needs both the widget's keyboard focus and the item's, so it disappears when
    // focus moves elsewhere although the focused item is remembered.
    paintCard(p, cards_[size_t(i)], tileRect(i), i == hover_, hasFocus() && i == focusedItem());
  }
}

// Describes a painted card to assistive tools, since the cards are not widgets of their own. The
// index is not checked here and must be that of an existing card.
widgets::PaintedItem ProjectGrid::paintedItem(int index) const {
  const ProjectCard& card = cards_[size_t(index)];
  widgets::PaintedItem item;
  item.name = card.project->name;
  item.rect = tileRect(index);
  QStringList parts;
  QString described = card.project->description.trimmed();
  // Line breaks become spaces so that the description reads as one phrase beside the counts.
  described.replace(u'\n', u' ');
  if (!described.isEmpty()) parts << described;
  parts << l10n::tr("Выполнено задач: {done} из {total}, заметок: {notes}, участников: {members}",
                    {{"done", card.doneTasks},
                     {"total", card.openTasks + card.doneTasks},
                     {"notes", card.notes},
                     {"members", card.members}});
  if (card.unread > 0) {
    parts << l10n::tr("Непрочитанных сообщений: {n}", {{"n", card.unread}});
  }
  item.description = parts.join(QStringLiteral(" · "));
  return item;
}

void ProjectGrid::activateItem(int index) {
  // The index may come from outside the grid's own key handling, so one that fits no card is
  // ignored.
  if (index < 0 || index >= int(cards_.size())) return;
  emit activated(cards_[size_t(index)].project->id);
}

// Draws one card from the back forwards: background, colour stripe, frame, then icon, texts,
// progress and counts. The painter is shared by all cards, so its state is saved here and restored
// at the end.
void ProjectGrid::paintCard(QPainter& p, const ProjectCard& card, const QRectF& rect, bool hover,
                            bool focus) const {
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const widgets::Metrics m = widgets::Metrics::of(this);
  const models::Project& project = *card.project;
  const QColor color = widgets::itemColor(project.color);
  // Moved in by half a pixel so that a frame one pixel wide falls on whole pixels and is not
  // smeared over two.
  const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, m.scaled(12), m.scaled(12));
  p.save();
  p.fillPath(shape,
             widgets::roleColor(hover ? scheme.surfaceContainerHigh : scheme.surfaceContainerLow));
  // Clipping to the rounded shape makes the stripe follow the card's corners. It is switched off
  // again before the frame is drawn, or the outer half of the line would be cut away.
  p.setClipPath(shape);
  p.fillRect(QRectF(box.left(), box.top(), m.scaled(6), box.height()), color);
  p.setClipping(false);
  p.setPen(QPen(widgets::roleColor(focus ? scheme.primary : scheme.outlineVariant), focus ? 2 : 1));
  p.drawPath(shape);

  const double pad = m.scaled(14);
  // The left side leaves room for the stripe as well as the padding; the other sides have the
  // padding alone.
  const QRectF inner = box.adjusted(m.scaled(6) + pad, pad, -pad, -pad);
  const double side = m.scaled(36);
  widgets::paintItemIcon(p, QRectF(inner.left(), inner.top(), side, side), project.icon,
                         project.color);

  const QFont base = font();
  const QFont nameFont = m.font(widgets::TextRole::titleMedium, base);
  const QFont smallFont = m.font(widgets::TextRole::bodySmall, base);
  const QFontMetricsF nameMetrics(nameFont);
  const QFontMetricsF smallMetrics(smallFont);
  const double textLeft = inner.left() + side + m.scaled(12);
  const double textWidth = std::max(0.0, inner.right() - textLeft);
  const bool described = !project.description.isEmpty();
  const double textHeight =
      nameMetrics.height() + (described ? smallMetrics.height() + m.scaled(2) : 0.0);
  // Centres the text block on the icon: beside a 36 high icon a name of 20 alone starts 8 lower.
  // Text taller than the icon starts at the top and is not pushed upwards.
  double y = inner.top() + std::max(0.0, (side - textHeight) / 2);
  p.setFont(nameFont);
  p.setPen(widgets::roleColor(scheme.onSurface));
  const QRectF nameRect(textLeft, y, textWidth, nameMetrics.height());
  p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
             widgets::elidedText(nameMetrics, project.name, Qt::ElideRight, textWidth));
  if (described) {
    y += nameMetrics.height() + m.scaled(2);
    p.setFont(smallFont);
    p.setPen(widgets::roleColor(scheme.outline));
    // One line: a description's line breaks read as spaces.
    QString line = project.description;
    line.replace(u'\n', u' ');
    p.drawText(QRectF(textLeft, y, textWidth, smallMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               widgets::elidedText(smallMetrics, line, Qt::ElideRight, textWidth));
  }

  const int total = card.openTasks + card.doneTasks;
  // A project without top-level tasks gets no bar, which also keeps the division below away from
  // zero.
  if (total > 0) {
    const double barHeight = m.scaled(4);
    const QRectF track(inner.left(), inner.top() + side + m.scaled(10), inner.width(), barHeight);
    QColor faint = color;
    faint.setAlphaF(0.15f);
    p.setPen(Qt::NoPen);
    p.setBrush(faint);
    p.drawRoundedRect(track, barHeight / 2, barHeight / 2);
    if (card.doneTasks > 0) {
      QRectF done = track;
      // The width is a floating-point number and is multiplied first, so the fraction survives: 3
      // done of 4 on a track of 200 fills 150.
      done.setWidth(track.width() * card.doneTasks / total);
      p.setBrush(color);
      p.drawRoundedRect(done, barHeight / 2, barHeight / 2);
    }
  }

  // The counts along the bottom.
  const double rowHeight = std::max(smallMetrics.height(), m.scaled(16));
  // Measured from the bottom edge, so the counts line up across a row of cards whether or not a
  // card has a description or a progress bar.
  const double rowTop = inner.bottom() - rowHeight;
  const double glyph = m.scaled(16);
  const QColor muted = widgets::roleColor(scheme.onSurfaceVariant);
  double x = inner.left();
  p.setFont(smallFont);
  // Draws an icon with its number at x and moves x past both, so the order of the calls is the
  // order on screen and the unread badge continues where the last count ended.
  auto count = [&](const char* icon, int value) {
    widgets::paintIcon(p, QRectF(x, rowTop + (rowHeight - glyph) / 2, glyph, glyph),
                       QString::fromLatin1(icon), muted);
    x += glyph + m.scaled(4);
    const QString text = QString::number(value);
    const double w = smallMetrics.horizontalAdvance(text);
    p.setPen(muted);
    p.drawText(QRectF(x, rowTop, w + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
    x += w + m.scaled(16);
  };
  count("task_alt", card.openTasks);
  count("sticky_note_2", card.notes);
  count("group", card.members);
  if (card.unread > 0) {
    widgets::paintIcon(p, QRectF(x, rowTop + (rowHeight - glyph) / 2, glyph, glyph),
                       QStringLiteral("chat"), muted);
    x += glyph + m.scaled(4);
    const QString text = QString::number(card.unread);
    const QFont badgeFont = m.font(11, base, QFont::Medium);
    const QFontMetricsF badgeMetrics(badgeFont);
    const double height = m.scaled(16);
    // Never narrower than it is high: a digit 6 wide plus 8 makes 14, so the pill becomes a circle
    // of 16, while a text 20 wide gives a pill of 28.
    const QRectF pill(x, rowTop + (rowHeight - height) / 2,
                      std::max(height, badgeMetrics.horizontalAdvance(text) + m.scaled(8)), height);
    p.setPen(Qt::NoPen);
    p.setBrush(widgets::roleColor(scheme.error));
    p.drawRoundedRect(pill, height / 2, height / 2);
    p.setFont(badgeFont);
    p.setPen(widgets::roleColor(scheme.onError));
    p.drawText(pill, Qt::AlignCenter, text);
  }
  p.restore();
}

void ProjectGrid::mouseMoveEvent(QMouseEvent* event) {
  const int at = cardAt(event->position().toPoint());
  // Repaints only when the pointer crosses into another card or a gap, not on every move within
  // the same one.
  if (at != hover_) {
    hover_ = at;
    setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  QWidget::mouseMoveEvent(event);
}

void ProjectGrid::mouseReleaseEvent(QMouseEvent* event) {
  const int at = cardAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && at >= 0) {
    // The painted-item side learns of the click before the signal goes out, because a receiver may
    // replace the grid's page with the project at once.
    clickedItem(at);
    emit activated(cards_[size_t(at)].project->id);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void ProjectGrid::leaveEvent(QEvent* event) {
  hover_ = -1;
  update();
  QWidget::leaveEvent(event);
}

// Moves the focused item with the arrows and opens it with Enter or Space. With no cards or no
// focused item the key goes on to the base class.
void ProjectGrid::keyPressEvent(QKeyEvent* event) {
  const int count = int(cards_.size());
  const int at = focusedItem();
  if (count == 0 || at < 0) return QWidget::keyPressEvent(event);
  int next = at;
  switch (event->key()) {
    case Qt::Key_Left:
      next = at - 1;
      break;
    case Qt::Key_Right:
      next = at + 1;
      break;
    case Qt::Key_Up:
      next = at - columns_;
      break;
    case Qt::Key_Down:
      // A step of columns_ lands in the same column of the next row. With 5 cards in 2 columns,
      // Down from index 3 gives 5, which is past the end.
      next = at + columns_;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      activateItem(at);
      return;
    default:
      return QWidget::keyPressEvent(event);
  }
  // A step beyond the first or last card leaves the focus where it is, and the key is still
  // consumed.
  if (next >= 0 && next < count) setFocusedItem(next);
}

void ProjectGrid::focusInEvent(QFocusEvent* event) {
  // The reason tells the item side how focus arrived; the repaint then shows the frame that
  // paintEvent draws only while the grid has focus.
  itemsFocusIn(event->reason());
  update();
  QWidget::focusInEvent(event);
}

void ProjectGrid::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

// ---- the screen ----------------------------------------------------------------------------

ProjectsScreen::ProjectsScreen(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("projectsScreen"));
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);

  listPage_ = new QWidget;
  listPage_->setObjectName(QStringLiteral("projectsList"));
  auto* layout = new QVBoxLayout(listPage_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* bar = new QWidget;
  bar->setProperty("surface", QStringLiteral("appBar"));
  auto* barRow = new widgets::BarLayout(bar);
  barRow->setContentsMargins(16, 8, 8, 0);
  barRow->setSpacing(m.px(8));
  auto* title = widgets::plainLabel(l10n::tr("Проекты"));
  title->setObjectName(QStringLiteral("screenTitle"));
  widgets::setTextRole(title, widgets::TextRole::titleLarge);
  barRow->setTitle(title);
  join_ = new QToolButton;
  join_->setObjectName(QStringLiteral("joinByCode"));
  join_->setAutoRaise(true);
  join_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  join_->setIcon(widgets::icon(QStringLiteral("key"), widgets::roleColor(scheme.onSurface)));
  join_->setText(widgets::mnemonicSafe(l10n::tr("Войти по коду")));
  widgets::setToolTipText(join_, l10n::tr("Войти по коду"));
  widgets::setStyleProperty(join_, widgets::kVariantProperty, QStringLiteral("text"));
  connect(join_, &QToolButton::clicked, this, [this] { joinByCode(); });
  barRow->addTrailing(join_);
  layout->addWidget(bar);

  // The view calls back into buildList for its content, which is why the grid and the invitations
  // do not exist until projects have first been delivered.
  auto* view = new ProjectsView([this](const data::TableRows<models::Project>& projects,
                                       QWidget* current) { return buildList(projects, current); });
  async_ = view;
  layout->addWidget(async_, 1);

  // A child of the list page but in none of its layouts, so that it can float over the list.
  // placeButton has to position it by hand whenever the size changes.
  fab_ = new QPushButton(listPage_);
  fab_->setObjectName(QStringLiteral("newProjectButton"));
  widgets::setButtonText(fab_, l10n::tr("Проект"));
  widgets::setVariant(fab_, widgets::ButtonVariant::filled);
  fab_->setIcon(
      widgets::icon(QStringLiteral("create_new_folder"), widgets::roleColor(scheme.onPrimary)));
  fab_->setIconSize(QSize(m.px(22), m.px(22)));
  fab_->setMinimumSize(m.px(112), m.px(56));
  widgets::setToolTipText(fab_, l10n::tr("Новый проект"));
  fab_->setAccessibleName(l10n::tr("Новый проект"));
  connect(fab_, &QPushButton::clicked, this, [this] { newProject(); });
  stack_->addWidget(listPage_);

  // Bound after the widgets are made, because the callbacks use the view, the stack and the
  // button.
  platform::bind(this, container_, state::projectsProvider,
                 [this](const platform::AsyncValue<data::TableRows<models::Project>>& value) {
                   // The sorted projects and the unread counts must be up to date before the value
                   // is passed on: setValue can lead to buildList, whose refreshCards reads both.
                   projects_ = projectsByName(value.valueOrEmpty());
                   unread_.follow(projects_);
                   static_cast<ProjectsView*>(async_)->setValue(value);
                 });
  // Goes through the whole list rather than just the cards, since a first or last invitation can
  // switch between the empty state and the list.
  platform::bind(this, container_, state::invitesProvider,
                 [this](const platform::AsyncValue<data::TableRows<models::ProjectInvite>>&) {
                   refreshList();
                 });
  platform::bind(
      this, container_, state::tasksProvider,
      [this](const platform::AsyncValue<data::TableRows<models::Task>>&) { refreshCards(); });
  platform::bind(
      this, container_, state::notesProvider,
      [this](const platform::AsyncValue<data::TableRows<models::Note>>&) { refreshCards(); });
  platform::bind(this, container_, state::membersProvider,
                 [this](const platform::AsyncValue<data::TableRows<models::ProjectMember>>&) {
                   refreshCards();
                 });
  platform::bind(this, container_, state::openProjectProvider,
                 [this](const std::optional<QString>&) { refreshShown(); });
  // The open id stays the same when its project disappears, after a delete for instance, so the
  // set of projects is watched as well to close the embedded screen.
  platform::bind(this, container_, state::projectsByIdProvider,
                 [this](const state::ById<models::Project>&) { refreshShown(); });
  placeButton();
}

ProjectsScreen::~ProjectsScreen() = default;

widgets::AsyncViewBase* ProjectsScreen::async() const { return async_; }

ProjectScreen* ProjectsScreen::embedded() const { return embedded_; }

std::vector<InviteCard*> ProjectsScreen::inviteCards() const {
  std::vector<InviteCard*> cards;
  // The column is made by the first buildList; before that there are no cards to report.
  if (!invitesColumn_) return cards;
  for (int i = 0; i < invitesColumn_->count(); ++i) {
    if (auto* card = qobject_cast<InviteCard*>(invitesColumn_->itemAt(i)->widget())) {
      cards.push_back(card);
    }
  }
  return cards;
}

// Makes the body on the first call and returns the same widget afterwards, so the scroll position
// and the invitation cards survive updates. The projects passed in only decide about the empty
// state; the cards are drawn from projects_, which is sorted.
QWidget* ProjectsScreen::buildList(const data::Rows<models::Project>& projects, QWidget*) {
  if (!body_) {
    body_ = new QWidget;
    bodyStack_ = new QStackedLayout(body_);
    bodyStack_->setContentsMargins(0, 0, 0, 0);
    empty_ = new widgets::EmptyState(QStringLiteral("folder_shared"), l10n::tr("Проектов пока нет"),
                                     l10n::tr("Создайте проект, чтобы собрать задачи и заметки "
                                              "вместе и пригласить коллег или близких"));
    bodyStack_->addWidget(empty_);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("projectsScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(16, 8, 16, 0);
    columnLayout->setSpacing(8);
    invitesColumn_ = new QVBoxLayout;
    invitesColumn_->setContentsMargins(0, 0, 0, 0);
    invitesColumn_->setSpacing(8);
    columnLayout->addLayout(invitesColumn_);
    grid_ = new ProjectGrid;
    connect(grid_, &ProjectGrid::activated, this,
            [this](const QString& id) { openProject(this, container_, id); });
    columnLayout->addWidget(grid_);
    columnLayout->addStretch(1);
    scroll_->setWidget(column);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    // The scroll area gets its size from its own layout, possibly after the screen's resize event
    // has run, so its resizes are watched to set the columns from the final width.
    scroll_->installEventFilter(this);
    bodyStack_->addWidget(scroll_);
  }
  const bool noInvites = container_.read(state::invitesProvider).valueOrEmpty().empty();
  // An invitation alone is enough to show the list: a user without projects must still be able to
  // answer it.
  bodyStack_->setCurrentWidget(projects.empty() && noInvites ? static_cast<QWidget*>(empty_)
                                                             : scroll_);
  refreshInvites();
  refreshCards();
  // The content may have been put above its sibling, the floating button, so the button is lifted
  // again.
  fab_->raise();
  return body_;
}

void ProjectsScreen::refreshList() {
  // Sends the current projects through the view once more, which makes it run buildList. The cast
  // holds because the constructor only ever stores a ProjectsView in async_.
  static_cast<ProjectsView*>(async_)->setValue(container_.read(state::projectsProvider));
}

// Rebuilds the column in the order of the provider's rows. With cards for A and B and new rows B
// and C, B's card is reused, C gets a new one and A's is removed.
void ProjectsScreen::refreshInvites() {
  if (!invitesColumn_) return;
  const data::Rows<models::ProjectInvite> invites =
      container_.read(state::invitesProvider).valueOrEmpty();
  // Cards stay for invitations that did not change; the rest go on a later
  // turn, so an answer in progress finishes first.
  std::map<QString, QPointer<InviteCard>> kept;
  while (QLayoutItem* item = invitesColumn_->takeAt(0)) delete item;
  for (const auto& invite : invites) {
    QPointer<InviteCard> card;
    auto found = invites_.find(invite->id);
    if (found != invites_.end() && found->second && sameInvite(found->second->invite(), *invite)) {
      card = found->second;
      // Taken out of the old map once reused, so whatever is left there after the loop is exactly
      // what has to go.
      invites_.erase(found);
    } else {
      card = new InviteCard(container_, *invite);
    }
    invitesColumn_->addWidget(card);
    kept[invite->id] = card;
  }
  for (auto& [id, card] : invites_) {
    if (!card) continue;
    // Already out of the layout but alive until the event loop runs again, the card is hidden now
    // so that it does not linger over the new ones.
    card->hide();
    card->deleteLater();
  }
  invites_ = std::move(kept);
}

void ProjectsScreen::refreshCards() {
  // Changes to tasks, notes or members can arrive before the grid is built; nothing is lost, as
  // buildList calls this again once it is.
  if (!grid_) return;
  const auto tasks = container_.read(state::tasksProvider).valueOrEmpty();
  const auto notes = container_.read(state::notesProvider).valueOrEmpty();
  const auto members = container_.read(state::membersProvider).valueOrEmpty();
  grid_->setCards(projectCards(projects_, tasks, notes, members,
                               [this](const QString& id) { return unread_.of(id); }));
}

// Brings the page in line with three conditions: a project is open, the window is not compact, and
// the project is among the user's. The open id is not cleared here, so an embedded screen removed
// because the window became narrow is built anew when it widens.
void ProjectsScreen::refreshShown() {
  const std::optional<QString> open = container_.read(state::openProjectProvider);
  const bool show = open && !widgets::isCompact(this) &&
                    container_.read(state::projectsByIdProvider).contains(*open);
  // An embedded screen that already shows this project is kept, so repeated calls, such as those
  // on every resize, do not reset its tabs.
  if (show && (!embedded_ || embedded_->projectId() != *open)) {
    if (embedded_) {
      stack_->removeWidget(embedded_);
      embedded_->hide();
      embedded_->deleteLater();
    }
    // A different project builds a fresh screen.
    embedded_ = new ProjectScreen(container_, *open, true);
    stack_->addWidget(embedded_);
  }
  if (show) {
    stack_->setCurrentWidget(embedded_);
    return;
  }
  if (embedded_) {
    // Gone on a later turn: an action of the screen that led here (a delete,
    // a leave) still finishes.
    stack_->removeWidget(embedded_);
    embedded_->hide();
    embedded_->deleteLater();
    // Cleared at once, although the widget lives a little longer, so that the next call does not
    // take the leaving screen for the current one.
    embedded_ = nullptr;
  }
  stack_->setCurrentWidget(listPage_);
}

// Puts the button 16 units from the right and bottom edges. On a list page of 800 by 600 at normal
// scale, a button of 120 by 56 lands at 664, 528.
void ProjectsScreen::placeButton() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  fab_->adjustSize();
  const QSize size = fab_->sizeHint().expandedTo(fab_->minimumSize());
  fab_->resize(size);
  fab_->move(listPage_->width() - size.width() - m.px(16),
             listPage_->height() - size.height() - m.px(16));
  fab_->raise();
}

void ProjectsScreen::refreshColumns() {
  // The width the page offers, not the viewport's, which a scroll bar narrows.
  if (grid_ && scroll_) {
    grid_->setColumns(
        projectGridColumns(widgets::Metrics::of(this).logicalWidth(scroll_->width())));
  }
}

bool ProjectsScreen::eventFilter(QObject* watched, QEvent* event) {
  // Only observed: the event goes on to the scroll area, which needs it for its own layout.
  if (watched == scroll_ && event->type() == QEvent::Resize) refreshColumns();
  return QWidget::eventFilter(watched, event);
}

void ProjectsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refreshColumns();
  placeButton();
  // A resize can cross the compact limit, which decides whether the open project may be embedded.
  refreshShown();
}

void ProjectsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeButton();
  refreshShown();
}

void ProjectsScreen::joinByCode() { jobs_.run(QStringLiteral("projects.join"), join()); }

widgets::Job ProjectsScreen::join() {
  const std::shared_ptr<data::ProjectsRepository> repository =
      container_.read(state::projectsRepositoryProvider);
  // Without a repository there is nothing to join through, so no prompt is shown.
  if (!repository) co_return;
  widgets::PromptOptions options;
  options.action = l10n::tr("Присоединиться");
  options.maxLength = widgets::text_limits::code;
  // A wrong code is said under the field, with the code kept to be mended.
  options.submit = [repository](QString code) { return joinWith(repository, std::move(code)); };
  QCoro::Task<std::optional<QString>> asking = widgets::promptText(
      this, l10n::tr("Код приглашения"), l10n::tr("Присоединиться к проекту"), std::move(options));
  const std::optional<QString> text = co_await std::move(asking);
  // A cancelled prompt gives no text, and a blank code joined nothing in joinWith, so neither may
  // be reported as a success.
  if (!text || text->trimmed().isEmpty()) co_return;
  // The joined project shows once the repository's refresh brings it.
  widgets::showMessage(this, l10n::tr("Вы присоединились к проекту"));
}

// Prepares an empty project with a fresh id, the current user as owner and a starting colour. It
// is stored nowhere here, only handed to the editor, and the list changes when the projects
// provider does.
void ProjectsScreen::newProject() {
  const std::shared_ptr<data::ProjectsRepository> repository =
      container_.read(state::projectsRepositoryProvider);
  if (!repository) return;
  models::Project project;
  project.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  project.ownerId = repository->userId();
  project.color = 0xFF3F51B5;
  jobs_.run(QStringLiteral("projects.new"), editProject(this, &container_, std::move(project)));
}

}  // namespace features::projects
