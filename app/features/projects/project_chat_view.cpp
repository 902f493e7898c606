/*
 * Shows a project's chat: a virtualised message list over a composer, with polling and read marks
 * while the chat is in view. ChatSession holds the sending, editing and history state, and its
 * signals lead back to refreshComposer, refreshPending and rebuild. Row data arrives through
 * chatRowsProvider; rebuild hands the delegate its context first and then passes the rows to
 * applyRows, which keeps the scroll position. Scrolling depends on two shared flags:
 * stickToBottom_ says the list follows the newest message, and relayouting_ keeps the view's own
 * scroll bar moves from changing that. User actions run as named coroutines in jobs_.
 */
#include "features/projects/project_chat_view.h"

#include "features/notes/note_image.h"
#include "features/projects/chat_attachments.h"
#include "features/projects/chat_delegate.h"
#include "features/tasks/task_editor.h"
#include "l10n/l10n.h"
#include "models/note.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/chat_read_notifier.h"
#include "state/clipboard_provider.h"
#include "state/derived_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/max_width.h"
#include "widgets/message_host.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/press_tracker.h"
#include "widgets/route.h"
#include "widgets/row_actions.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace features::projects {

// ---- the list ------------------------------------------------------------------

namespace {

// A list that reports clicks, long presses, secondary clicks and the
// context-menu key by row, and lays out on request.
class ChatListView final : public QListView {
 public:
  // The long press is timed by the tracker, which knows nothing of rows; pressedRow_ remembers
  // which row the press began on.
  explicit ChatListView(platform::TimerFactory& timers, QWidget* parent = nullptr)
      : QListView(parent), press_(timers) {
    press_.onLongPress = [this] {
      if (pressedRow_ >= 0 && onMenu) onMenu(pressedRow_);
    };
  }

  // The position is relative to the row's top left corner, as the delegate's hitTest is given it.
  std::function<void(int row, QPoint pos)> onClick;
  std::function<void(int row)> onMenu;
  std::function<bool()> onResized;  // true when the rows need a new layout
  std::function<void()> afterResize;
  // Whether the current row shows its focus ring changed.
  std::function<void(bool)> onFocusRing;

  // After each layout of the rows (none while one runs).
  std::function<void()> afterLayout;

  // Runs a layout the view has put off, so row positions can be read straight away.
  void layOutNow() { executeDelayedItemsLayout(); }
  bool layingOut() const { return layingOut_ > 0; }
  // The counter is back at zero before afterLayout runs, so the callback may start another layout.
  // That inner layout calls afterLayout again; measureSeen stops the recursion with measuring_.
  void doItemsLayout() override {
    ++layingOut_;
    QListView::doItemsLayout();
    --layingOut_;
    if (!layingOut_ && afterLayout) afterLayout();
  }

 protected:
  // The ring shows for the focus the keyboard gave or moved, not a click's.
  void focusInEvent(QFocusEvent* event) override {
    QListView::focusInEvent(event);
    showRing(event->reason() != Qt::MouseFocusReason);
  }
  void focusOutEvent(QFocusEvent* event) override {
    QListView::focusOutEvent(event);
    showRing(false);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // The ring is switched on before the base class moves the current row, so the first arrow key
    // after a click already shows where the focus goes.
    showRing(true);
    QListView::keyPressEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    showRing(false);
    QListView::mousePressEvent(event);
    // Drops any press still being tracked, so a second button going down ends the first press
    // instead of leaving its long press running.
    press_.cancel();
    pressedRow_ = -1;
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    pressedRow_ = index.row();
    press_.press(*event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Once the pointer has moved far enough to be a drag, neither a long press nor a tap may
    // follow, so both the tracker and the row are reset.
    if (pressedRow_ >= 0 && press_.move(*event) == widgets::PressTracker::Gesture::drag) {
      press_.cancel();
      pressedRow_ = -1;
    }
    QListView::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QListView::mouseReleaseEvent(event);
    // The tracker is told of every release, even of one that is then ignored, so that its press is
    // ended.
    const bool tap = press_.release(*event) == widgets::PressTracker::Gesture::tap;
    const int row = pressedRow_;
    // Cleared before onClick, which may open a dialog or change the rows.
    pressedRow_ = -1;
    if (event->button() != Qt::LeftButton || row < 0 || !tap) return;
    // The row is looked up afresh because the list may have moved or shrunk since the press. The
    // release must still fall inside that row's box to count as a click.
    const QModelIndex index = model()->index(row, 0);
    const QRect rect = visualRect(index);
    if (!rect.contains(event->position().toPoint())) return;
    if (onClick) onClick(row, event->position().toPoint() - rect.topLeft());
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    // A mouse request takes the row under the pointer, and an invalid index gives -1. The keyboard
    // has no position, so it takes the current row or else the last one; in an empty list that is
    // 0 - 1 = -1, and no menu opens.
    int row = -1;
    if (event->reason() == QContextMenuEvent::Mouse) {
      row = indexAt(event->pos()).row();
    } else {
      row = currentIndex().isValid() ? currentIndex().row() : model()->rowCount() - 1;
    }
    if (row >= 0 && onMenu) onMenu(row);
    // Accepted even where no menu opened, so the event does not travel on to the parent widget.
    event->accept();
  }
  void resizeEvent(QResizeEvent* event) override {
    QListView::resizeEvent(event);
    // Rows are measured for the viewport's width: a new width lays them out again.
    if (onResized && onResized()) doItemsLayout();
    if (afterResize) afterResize();
  }

 private:
  // Does nothing when the state is unchanged, so each key press does not cause a repaint of its
  // own.
  void showRing(bool shown) {
    if (shown == ring_) return;
    ring_ = shown;
    if (onFocusRing) onFocusRing(shown);
    viewport()->update();
  }

  widgets::PressTracker press_;
  int pressedRow_ = -1;
  bool ring_ = false;
  // A depth rather than a flag, because layouts can nest.
  int layingOut_ = 0;
};

// The cast holds because buildList makes list_ a ChatListView; the member is declared with the
// base type.
ChatListView* chatList(QListView* list) { return static_cast<ChatListView*>(list); }

// The numeric values end up in the buttons' object names, so reordering the entries renames them.
enum class MenuChoice { copy, mention, edit, remove };

// The message menu as a bottom sheet; it answers with the MenuChoice.
class ChatMenuSheet final : public QWidget {
 public:
  // The object name comes from the choice's number: copy gives "chatMenu_0" and remove
  // "chatMenu_3". A click closes the sheet with the choice, which is what openMenu is waiting for.
  void add(MenuChoice choice, const QString& text, const QString& iconName) {
    auto* row = new QPushButton(this);
    row->setFlat(true);
    row->setObjectName(QStringLiteral("chatMenu_%1").arg(int(choice)));
    row->setIcon(widgets::icon(iconName, palette().color(QPalette::WindowText)));
    widgets::setButtonText(row, text);
    row->setStyleSheet(QStringLiteral("text-align:left;padding:10px"));
    connect(row, &QPushButton::clicked, this, [this, choice] { widgets::closeWith(this, choice); });
    layout_->addWidget(row);
  }
  explicit ChatMenuSheet() : layout_(new QVBoxLayout(this)) {}

 private:
  QVBoxLayout* layout_;
};

// Drops the route's result, giving jobs_ the Task<void> it is passed elsewhere for plain waits.
QCoro::Task<void> awaitRoute(QCoro::Task<std::optional<std::any>> route) {
  co_await std::move(route);
}

}  // namespace

// ---- the view -------------------------------------------------------------------

ProjectChatView::ProjectChatView(platform::ProviderContainer& container, QString projectId,
                                 QTabBar* tabs, int tabIndex, QWidget* parent)
    : QWidget(parent),
      container_(container),
      projectId_(std::move(projectId)),
      tabs_(tabs),
      tabIndex_(tabIndex),
      session_(new ChatSession(container, projectId_, this)) {
  // The widgets have to exist before the connections below, which use composer_, and session_ has
  // to exist before this call, because refreshComposer reads it.
  buildUi();
  timer_ = container_.read(state::timerFactoryProvider)->periodic();
  timer_->setCallback([this] { tick(); });
  if (tabs_) connect(tabs_, &QTabBar::currentChanged, this, &ProjectChatView::onTab);
  connect(session_, &ChatSession::changed, this, &ProjectChatView::onSessionChanged);
  connect(session_, &ChatSession::historyChanged, this, &ProjectChatView::rebuild);
  // A new message leaves the field at once; an edit keeps it until saved.
  connect(session_, &ChatSession::messageTaken, composer_, &ChatComposer::clear);
  // The first value is not delivered by the binding, since the explicit rebuild below draws it;
  // later changes go through rebuildSoon and are merged.
  const platform::ListenOptions later{.fireImmediately = false};
  platform::bind(this, container_, chatRowsProvider(projectId_),
                 std::function<void(const ChatRowsState&)>([this](const auto&) { rebuildSoon(); }),
                 later);
  rebuild();
  updateActive();
}

// The timer goes first so no tick can reach a view that is being taken apart. The filter was put
// on the top window by showEvent; a view that is its own window never installed one.
ProjectChatView::~ProjectChatView() {
  timer_.reset();
  if (window() && window() != this) window()->removeEventFilter(this);
}

void ProjectChatView::buildUi() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildList(), 1);
  layout->addWidget(buildComposer());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new widgets::MaxWidth(column, 900, this));
  // Comes last, as it touches the editing bar, the attach and send buttons and the spinner that
  // buildComposer creates.
  refreshComposer();
}

QWidget* ProjectChatView::buildList() {
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  stack_ = new QStackedWidget;
  auto timers = container_.read(state::timerFactoryProvider);
  auto* list = new ChatListView(*timers, stack_);
  list_ = list;
  list_->setObjectName(QStringLiteral("chatList"));
  list_->setAccessibleName(l10n::tr("Сообщения"));
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->verticalScrollBar()->setSingleStep(metrics.px(24));
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Always there, so its coming and going never changes the rows' width;
  // its handle shows only when the messages scroll.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setUniformItemSizes(false);
  list_->setMouseTracking(true);
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  model_ = new ChatRowModel(this);
  pictures_ = new ChatPictures(container_, this);
  delegate_ = new ChatRowDelegate(pictures_, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  // A picture that changes state may change its row's height. The cached layout is dropped before
  // the size hint signal, or the view would be given the old height again. A message no longer
  // listed has no row to signal, but the filler is still checked.
  connect(pictures_, &ChatPictures::changed, this, [this](const QString& messageId) {
    delegate_->forget(messageId);
    const int row = model_->rowOf(messageId);
    if (row >= 0) emit delegate_->sizeHintChanged(model_->index(row));
    fillToBottom();
  });
  list->onClick = [this](int row, QPoint pos) { activate(row, pos); };
  list->onMenu = [this](int row) { openMenu(row); };
  list->onFocusRing = [this](bool shown) { delegate_->setFocusRing(shown); };
  // Enter and an assistive tool's press do what a tap on the row's part
  // does: the history row loads older messages, a notice opens its task, a
  // message (a tap on it does nothing) opens its menu as a long press does.
  widgets::setRowActions(list_, {.open = [this](const QModelIndex& index) {
                           // The index may come from outside the list's own clicks, so its row is
                           // checked before it reaches the model.
                           const int row = index.row();
                           if (row < 0 || row >= model_->rowCount()) return;
                           const ChatRow& r = model_->row(row);
                           if (r.kind == ChatRow::Kind::history) {
                             if (historyButtonShown()) loadOlder();
                           } else if (r.kind == ChatRow::Kind::notice) {
                             openNoticeTask(r);
                           } else {
                             openMenu(row);
                           }
                         }});
  list->afterResize = [this] { fillToBottom(); };
  list->afterLayout = [this] { measureSeen(); };
  // A row measured only as it was painted (nothing here should let that
  // happen): the list is laid out again on the next turn.
  connect(delegate_, &ChatRowDelegate::paintedUnmeasured, this, &ProjectChatView::measureSeen,
          Qt::QueuedConnection);
  // Answers whether the rows need a new layout. A change of height alone leaves the width equal
  // and returns false, which spares wrapping the texts again.
  list->onResized = [this] {
    const int width = list_->viewport()->width();
    if (width == delegate_->width()) return false;
    delegate_->setWidth(width);
    return true;
  };
  // Following the newest message while the list is at the bottom; a grown
  // list (older history, a loaded picture) otherwise keeps what is seen.
  QScrollBar* bar = list_->verticalScrollBar();
  // Two pixels of slack count as the bottom: with a maximum of 1000, a value of 998 still follows
  // and 997 does not. Moves made while relayouting_ is set are the view's own and say nothing
  // about what the reader wants. Rows are not measured in the middle of a layout, as their
  // positions are not final; afterLayout does it then.
  connect(bar, &QScrollBar::valueChanged, this, [this, bar, list](int value) {
    if (!relayouting_) stickToBottom_ = value >= bar->maximum() - 2;
    if (!list->layingOut()) measureSeen();
  });
  // Content that grows under a list at its bottom moves the maximum away from the value, so the
  // bar is moved after it. The flag stops valueChanged from reading this as the reader scrolling.
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
    if (stickToBottom_) {
      relayouting_ = true;
      bar->setValue(max);
      relayouting_ = false;
    }
  });
  empty_ = new widgets::EmptyState(
      QStringLiteral("chat"), l10n::tr("Сообщений пока нет"),
      l10n::tr("Напишите участникам проекта. Чтобы обратиться к человеку, наберите @ и его ник."),
      nullptr, stack_);
  stack_->addWidget(list_);
  stack_->addWidget(empty_);
  return stack_;
}

// The composer, top to bottom: suggestions, the editing bar, picked files, the input row.
QWidget* ProjectChatView::buildComposer() {
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  suggestions_ = new MentionSuggestions(box);
  suggestions_->setObjectName(QStringLiteral("chatSuggestions"));
  connect(suggestions_, &MentionSuggestions::chosen, this, &ProjectChatView::insertMention);
  layout->addWidget(suggestions_);

  editingBar_ = new QWidget(box);
  auto* editing = new QHBoxLayout(editingBar_);
  editing->setContentsMargins(metrics.px(12), metrics.px(2), metrics.px(4), metrics.px(2));
  auto* editIcon = new QLabel(editingBar_);
  editIcon->setPixmap(widgets::iconPixmap(QStringLiteral("edit"),
                                          palette().color(QPalette::WindowText), metrics.px(18)));
  editing->addWidget(editIcon);
  editing->addWidget(widgets::plainLabel(l10n::tr("Изменение сообщения"), editingBar_), 1);
  auto* cancel = new QToolButton(editingBar_);
  cancel->setObjectName(QStringLiteral("chatCancelEdit"));
  cancel->setAutoRaise(true);
  cancel->setIcon(widgets::icon(QStringLiteral("close"), palette().color(QPalette::WindowText)));
  widgets::setToolTipText(cancel, l10n::tr("Отменить"));
  connect(cancel, &QToolButton::clicked, this, &ProjectChatView::cancelEditing);
  editing->addWidget(cancel);
  // Hidden until an edit starts; refreshComposer decides from then on.
  editingBar_->hide();
  layout->addWidget(editingBar_);

  pendingRow_ = new QWidget(box);
  pendingLayout_ = new QHBoxLayout(pendingRow_);
  pendingLayout_->setContentsMargins(metrics.px(8), metrics.px(4), metrics.px(8), metrics.px(4));
  pendingLayout_->setSpacing(metrics.px(6));
  pendingRow_->hide();
  auto* pendingScroll = new QScrollArea(box);
  // refreshPending finds the scroll area by this name, so the two strings must stay equal.
  pendingScroll->setObjectName(QStringLiteral("chatPendingScroll"));
  pendingScroll->setWidget(pendingRow_);
  pendingScroll->setWidgetResizable(true);
  pendingScroll->setFrameShape(QFrame::NoFrame);
  pendingScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pendingScroll->setFixedHeight(metrics.px(44));
  pendingScroll->hide();
  layout->addWidget(pendingScroll);

  auto* input = new QWidget(box);
  auto* row = new QHBoxLayout(input);
  row->setContentsMargins(metrics.px(8), metrics.px(6), metrics.px(8), metrics.px(8));
  row->setSpacing(metrics.px(6));
  attach_ = new QToolButton(input);
  attach_->setObjectName(QStringLiteral("chatAttach"));
  attach_->setAutoRaise(true);
  attach_->setIcon(
      widgets::icon(QStringLiteral("attach_file"), palette().color(QPalette::WindowText)));
  widgets::setToolTipText(attach_, l10n::tr("Прикрепить"));
  attach_->setPopupMode(QToolButton::InstantPopup);
  attach_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  auto* menu = new QMenu(attach_);
  QAction* photo = menu->addAction(
      widgets::icon(QStringLiteral("image"), palette().color(QPalette::WindowText)), QString());
  widgets::setActionText(photo, l10n::tr("Фото"));
  QAction* file = menu->addAction(
      widgets::icon(QStringLiteral("insert_drive_file"), palette().color(QPalette::WindowText)),
      QString());
  widgets::setActionText(file, l10n::tr("Файл"));
  connect(photo, &QAction::triggered, this, [this] { attach(true); });
  connect(file, &QAction::triggered, this, [this] { attach(false); });
  attach_->setMenu(menu);
  // As tall as the one line of the field and the send button: the three
  // share a middle until the field grows, then stay at its bottom.
  attach_->setFixedSize(metrics.px(40), metrics.px(40));
  row->addWidget(attach_, 0, Qt::AlignBottom);
  composer_ = new ChatComposer(input);
  composer_->setObjectName(QStringLiteral("chatComposer"));
  composer_->setAccessibleName(l10n::tr("Сообщение"));
  row->addWidget(composer_, 1);
  // Both signals lead to the same slot, because a query depends on the text and on where the
  // cursor stands. One key press can fire both; the second call finds the query unchanged and
  // returns.
  connect(composer_, &QPlainTextEdit::textChanged, this, &ProjectChatView::onTextChanged);
  connect(composer_, &QPlainTextEdit::cursorPositionChanged, this, &ProjectChatView::onTextChanged);
  // While suggestions are listed, Enter takes the first one instead of sending a half-typed
  // mention.
  connect(composer_, &ChatComposer::enterPressed, this, [this] {
    if (!suggestions_->nicknames().isEmpty()) {
      insertMention(suggestions_->nicknames().front());
    } else {
      send();
    }
  });
  spinner_ = new QLabel(input);
  spinner_->setPixmap(widgets::iconPixmap(QStringLiteral("hourglass_empty"),
                                          palette().color(QPalette::WindowText), metrics.px(20)));
  spinner_->hide();
  row->addWidget(spinner_, 0, Qt::AlignBottom);
  send_ = new QToolButton(input);
  send_->setObjectName(QStringLiteral("chatSend"));
  widgets::setVariant(send_, widgets::ButtonVariant::filled);
  // Set before styleSendButton, which reads the height to work out the corner radius.
  send_->setFixedSize(metrics.px(40), metrics.px(40));
  send_->setIconSize(QSize(metrics.px(20), metrics.px(20)));
  styleSendButton();
  // The style sheet has the colours written into it, so it is built again whenever the theme
  // changes.
  if (widgets::Theme* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, &ProjectChatView::styleSendButton);
  }
  connect(send_, &QToolButton::clicked, this, &ProjectChatView::send);
  row->addWidget(send_, 0, Qt::AlignBottom);
  layout->addWidget(input);
  widgets::keepMessagesAbove(input);
  return box;
}

// Merges several changes within one turn of the event loop into one rebuild. The flag is cleared
// before rebuild runs, so a change that arrives during it schedules another. The timer is tied to
// this view and does not fire after its end.
void ProjectChatView::rebuildSoon() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    rebuildPending_ = false;
    rebuild();
  });
}

// Reads the rows and everything that depends on them in one go. shown_ stays as the snapshot that
// the mention list, the history button and the message menu use until the next rebuild.
void ProjectChatView::rebuild() {
  shown_ = container_.read(chatRowsProvider(projectId_));
  ChatRowDelegate::Context context;
  context.nicknames = shown_.nicknames;
  context.taskIds = shown_.taskIds;
  // The button needs both older messages to fetch and at least kHistoryMinimum messages on screen;
  // historyButtonShown repeats this test, so keep the two in step.
  context.historyButton = session_->hasMore() && shown_.messages.size() >= kHistoryMinimum;
  context.loadingOlder = session_->loadingOlder();
  model_->setReading(context.historyButton && !context.loadingOlder,
                     container_.read(state::clockProvider)->now());
  // Must come before applyRows, whose measuring uses this context.
  delegate_->setContext(std::move(context));
  // The cast gives both branches of the conditional a common type; the two widget classes differ.
  stack_->setCurrentWidget(shown_.messages.empty() ? static_cast<QWidget*>(empty_) : list_);
  applyRows(shown_.rows);
  // The members or their profiles may have changed along with the rows, so an open query is
  // matched again.
  if (mentionQuery_) showSuggestions();
  scheduleMarkRead();
}

// Replaces the rows and puts the scroll position back. It notes an anchor, swaps the model, lays
// out, and then either returns to the bottom or shifts the bar by as much as the anchor moved.
void ProjectChatView::applyRows(std::vector<ChatRow> rows) {
  auto* list = chatList(list_);
  // Before the first show the width is not known: the rows are laid out then.
  const bool shown = list_->isVisible();
  if (shown && delegate_->width() != list_->viewport()->width()) {
    delegate_->setWidth(list_->viewport()->width());
  }
  // What is seen stays in place unless the list follows the newest message.
  QString anchorId;
  int anchorTop = 0;
  // The anchor is the top visible message, kept by id because row numbers shift when older
  // messages are put in front. A top row without a message gives no anchor, and the bar is left
  // where the layout puts it.
  if (!stickToBottom_) {
    const QModelIndex top = list_->indexAt(QPoint(1, 1));
    if (top.isValid() && model_->row(top.row()).message) {
      anchorId = model_->row(top.row()).message->id;
      anchorTop = list_->visualRect(top).top();
    }
  }
  // From here to the reset below, the bar moves as a side effect of the model change and the
  // layout; none of that may alter stickToBottom_.
  relayouting_ = true;
  const bool stick = stickToBottom_;
  model_->setRows(std::move(rows));
  // The rows' heights also follow the context (a notice's task known or
  // not), which no row compares: every row is measured again, from the
  // delegate's cache where nothing changed.
  emit delegate_->sizeHintChanged(model_->index(0));
  // The positions read below are right only after the layout has run.
  if (shown) list->layOutNow();
  QScrollBar* bar = list_->verticalScrollBar();
  if (stick) {
    bar->setValue(bar->maximum());
  } else if (!anchorId.isEmpty()) {
    // Say the anchor's top was at -20 and 600 px of older messages came in above it: it now lies
    // at 580, and the bar moves on by 580 - (-20) = 600, so the text stays still. A deleted anchor
    // has no row, and nothing is moved.
    const int row = model_->rowOf(anchorId);
    if (row >= 0)
      bar->setValue(bar->value() + list_->visualRect(model_->index(row)).top() - anchorTop);
  }
  // Restores the choice noted before the swap, whatever happened to the bar in between.
  stickToBottom_ = stick;
  relayouting_ = false;
  if (shown) fillToBottom();
}

// Runs after each layout, on scrolling, and when the delegate reports a row painted unmeasured. It
// compares the exact heights near the view with those the list is using, and lays out again only
// if one differs.
void ProjectChatView::measureSeen() {
  // Rows are measured as they come near the view: a chat of ten thousand
  // messages would otherwise shape every word at open. The others have a
  // guessed height until then; a wrong guess lays the list out again with
  // what is seen kept in place (the bottom while the list follows it).
  const int rows = model_->rowCount();
  const int seen = list_->viewport()->height();
  // The layout started below ends in afterLayout and so calls this method again; measuring_ turns
  // that call away. Without rows or a viewport height there is nothing to measure.
  if (measuring_ || rows == 0 || seen <= 0) return;
  measuring_ = true;
  // What stays in place: the keyboard's row where it is in view (a key
  // just brought it there), else the top row.
  const QModelIndex current = list_->currentIndex();
  const QModelIndex top = list_->indexAt(QPoint(1, 0));
  // A point above or between rows gives no index, and the first row then serves as anchor.
  int anchor = top.isValid() ? top.row() : 0;
  if (current.isValid() && list_->viewport()->rect().intersects(list_->visualRect(current))) {
    anchor = current.row();
  }
  // Noted before any new layout, as it is the position to return the anchor to.
  const int anchorTop = list_->visualRect(model_->index(anchor)).top();
  bool wrong = false;
  // Asking for the layout also leaves the exact height with the delegate, so the new layout below
  // can use it. Once one row differs, wrong stays true.
  const auto exact = [&](int row) {
    const QModelIndex index = model_->index(row);
    const int height = delegate_->layoutOf(index).height;
    wrong = wrong || list_->visualRect(index).height() != height;
    return height;
  };
  // The view and a view's height on either side, by the rows' own heights
  // (the anchor is in view, so the walks cover it whole).
  int y = anchorTop;
  // With a viewport of 600 and the anchor at -30, this walk goes on until y reaches 1200, and the
  // one upwards until it reaches -600: one screen to spare on each side.
  for (int row = anchor; row < rows && y < 2 * seen; ++row) y += exact(row);
  y = anchorTop;
  for (int row = anchor - 1; row >= 0 && y > -seen; --row) y -= exact(row);
  // When each height matched, the list is left alone, so ordinary scrolling costs no new layout.
  if (wrong) {
    QScrollBar* bar = list_->verticalScrollBar();
    const bool stick = stickToBottom_;
    relayouting_ = true;
    list_->doItemsLayout();
    if (stick) {
      bar->setValue(bar->maximum());
    } else {
      // Moves the bar by the distance the anchor shifted, the same correction applyRows makes.
      bar->setValue(bar->value() + list_->visualRect(model_->index(anchor)).top() - anchorTop);
    }
    stickToBottom_ = stick;
    relayouting_ = false;
  }
  measuring_ = false;
}

// Gives row 0 extra height so that a short chat sits at the bottom of the list, next to the
// composer. In a hidden list or one of 200 rows or more the filler is zero.
void ProjectChatView::fillToBottom() {
  // Only a chat shorter than the list needs it; a long one is never summed.
  constexpr int kShortChat = 200;
  int filler = 0;
  const int rows = model_->rowCount();
  if (rows < kShortChat && list_->isVisible()) {
    const int before = delegate_->filler();
    // Row 0's height already includes the present filler, so it is taken off first. With a 600 px
    // viewport and 250 px of real content the filler is 350; the next call sees 600 - 350 = 250
    // and gets 350 again.
    int total = delegate_->layoutOf(model_->index(0)).height - before;
    for (int r = 1; r < rows; ++r) total += delegate_->layoutOf(model_->index(r)).height;
    // Content taller than the viewport would give a negative filler, so it stops at zero.
    filler = std::max(0, list_->viewport()->height() - total);
  }
  // An unchanged filler ends here, which keeps repeated calls from laying out the list each time.
  if (filler == delegate_->filler()) return;
  delegate_->setFiller(filler);
  emit delegate_->sizeHintChanged(model_->index(0));
  chatList(list_)->layOutNow();
}

// Reads the session directly rather than the delegate's context, so the Enter key cannot start a
// second load while one is under way.
bool ProjectChatView::historyButtonShown() const {
  return session_->hasMore() && !session_->loadingOlder() &&
         shown_.messages.size() >= kHistoryMinimum;
}

// ---- activity, polling and read marks ---------------------------------------------

bool ProjectChatView::isActive() const {
  if (!tabs_ || tabs_->currentIndex() != tabIndex_) return false;
  if (!isVisible()) return false;
  const QWidget* w = window();
  return !(w && (w->windowState() & Qt::WindowMinimized));
}

// Acts on the change between active and inactive, so it may be called from any event that could
// matter; repeated calls do not restart the timer.
void ProjectChatView::updateActive() {
  const bool active = isActive();
  if (active == active_) return;
  active_ = active;
  if (active_) {
    timer_->start(kChatPollMs);
    scheduleMarkRead();
    // Opening the chat again tries the pictures that failed meanwhile.
    pictures_->retryFailed();
  } else {
    timer_->stop();
  }
}

// Checks again on each tick, so a change that no event reported stops the polling at the next tick
// instead of fetching unseen.
void ProjectChatView::tick() {
  if (!isActive()) {
    updateActive();
    return;
  }
  session_->refresh();
}

// Leaving the tab also arrives here and stops the timer through updateActive. On arrival the chat
// is refreshed at once rather than after a full polling period.
void ProjectChatView::onTab(int index) {
  updateActive();
  if (index != tabIndex_) return;
  scheduleMarkRead();
  if (isActive()) tick();
}

// The viewport has its real width only now, so rows set while hidden are laid out here. The list
// may still be hidden behind the empty page, and is then left alone.
void ProjectChatView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const int width = list_->viewport()->width();
  if (list_->isVisible() && width != delegate_->width()) {
    delegate_->setWidth(width);
    list_->doItemsLayout();
  }
  // Minimising reaches the top window and not this widget, hence the filter. Qt does not add the
  // same filter twice, so showing the view again does no harm.
  if (QWidget* w = window(); w && w != this) w->installEventFilter(this);
  updateActive();
}

void ProjectChatView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  updateActive();
}

// Only watches: events pass on unchanged. A filter runs before the window has handled the event,
// so the check waits for the next turn, when the window's state has settled.
bool ProjectChatView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && (event->type() == QEvent::WindowStateChange ||
                              event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    QTimer::singleShot(0, this, [this] { updateActive(); });
  }
  return QWidget::eventFilter(watched, event);
}

// Calls within one turn are merged. An inactive view schedules nothing; becoming active calls this
// again, so the mark is not lost.
void ProjectChatView::scheduleMarkRead() {
  if (markPending_ || !isActive()) return;
  markPending_ = true;
  // After the list is drawn, and only while the view still exists.
  QTimer::singleShot(0, this, [this] {
    markPending_ = false;
    markRead();
  });
}

// Checks activity once more, since the tab may have changed or the window been hidden in the turn
// between.
void ProjectChatView::markRead() {
  if (isActive()) session_->markRead();
}

// ---- mentions ---------------------------------------------------------------------

void ProjectChatView::onTextChanged() {
  std::optional<QString> query;
  const QTextCursor cursor = composer_->textCursor();
  if (!cursor.hasSelection())
    query = models::mentionQueryBefore(composer_->rawText(), cursor.position());
  if (query == mentionQuery_) return;
  mentionQuery_ = std::move(query);
  showSuggestions();
}

// No query leaves the matches empty, and setMatches hides the panel for that.
void ProjectChatView::showSuggestions() {
  std::vector<std::shared_ptr<const models::Profile>> matches;
  if (mentionQuery_) {
    matches = mentionMatches(*mentionQuery_, shown_.memberIds,
                             container_.read(state::profilesByIdProvider), shown_.myId);
  }
  suggestions_->setMatches(matches);
}

// Replaces the text from the last "@" before the cursor up to the cursor. With "hi @an" and the
// cursor at 6, choosing "anna" finds the "@" at 3, gives "hi @anna " and puts the cursor at 3 + 6
// = 9. Text after the cursor is kept.
void ProjectChatView::insertMention(const QString& nickname) {
  const QString text = composer_->rawText();
  const QTextCursor cursor = composer_->textCursor();
  // A query is held only without a selection, where anchor and position are equal. An offset
  // outside the raw text falls back to its end.
  qsizetype offset = cursor.anchor();
  if (offset < 0 || offset > text.size()) offset = text.size();
  const qsizetype at = text.left(offset).lastIndexOf(u'@');
  // Without an "@" before the cursor there is nothing to replace, so the text stays as it is.
  if (at < 0) return;
  const QString inserted = QStringLiteral("@") + nickname + u' ';
  const QString next = text.left(at) + inserted + text.mid(offset);
  composer_->setRawText(next, at + inserted.size());
  composer_->setFocus();
}

// Used from the message menu, where no query was typed: the mention goes at the end of the draft,
// with a space before it if needed. "hi" becomes "hi @anna ".
void ProjectChatView::mention(const models::Profile& profile) {
  if (!profile.nickname) return;
  QString text = composer_->rawText();
  if (!text.isEmpty() && !text.endsWith(u' ')) text += u' ';
  text += QStringLiteral("@") + *profile.nickname + u' ';
  composer_->setRawText(text);
  composer_->setFocus();
}

// ---- the composer -----------------------------------------------------------------

void ProjectChatView::styleSendButton() {
  // The kit fills push buttons only; this one is an icon button, filled in
  // the primary colour under its on-primary icon.
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const QColor primary = QColor::fromRgba(scheme.primary);
  const QColor on = QColor::fromRgba(scheme.onPrimary);
  // Moves each channel from the primary colour towards the icon's colour by the given share: a
  // channel of 0.2 against 1.0 at 0.08 gives 0.264. Hover uses 0.08 and pressed 0.12.
  const auto mixed = [&](double amount) {
    return QColor::fromRgbF(primary.redF() + (on.redF() - primary.redF()) * amount,
                            primary.greenF() + (on.greenF() - primary.greenF()) * amount,
                            primary.blueF() + (on.blueF() - primary.blueF()) * amount)
        .name();
  };
  // Half the button's height as radius makes the square button round: a height of 40 gives 20.
  send_->setStyleSheet(
      QStringLiteral("QToolButton#chatSend { background: %1; border: none; border-radius: %2px; }"
                     "QToolButton#chatSend:hover { background: %3; }"
                     "QToolButton#chatSend:pressed { background: %4; }"
                     "QToolButton#chatSend:focus { border: 2px solid %5; }")
          .arg(primary.name())
          .arg(send_->height() / 2)
          .arg(mixed(0.08), mixed(0.12), QColor::fromRgba(scheme.onSurface).name()));
}

// Derives the composer's whole look from the session's editing and sending state, so it can run
// after any change. While sending, the spinner takes the send button's place; while editing, files
// cannot be attached.
void ProjectChatView::refreshComposer() {
  const QColor onPrimary = QColor::fromRgba(widgets::Theme::scheme(this).onPrimary);
  const bool editing = session_->editing().has_value();
  const bool sending = session_->sending();
  if (editing) {
    send_->setIcon(widgets::icon(QStringLiteral("check"), onPrimary));
    widgets::setToolTipText(send_, l10n::tr("Сохранить"));
  } else {
    send_->setIcon(widgets::icon(QStringLiteral("send"), onPrimary));
    widgets::setToolTipText(send_, l10n::tr("Отправить"));
  }
  editingBar_->setVisible(editing);
  attach_->setVisible(!editing);
  send_->setVisible(!sending);
  spinner_->setVisible(sending);
}

// Builds all chips anew on each change. That keeps the index held by each chip's click handler in
// step with the session's list of files.
void ProjectChatView::refreshPending() {
  // takeAt hands over ownership of the layout item but not of its widget, so the two are disposed
  // of separately. The trailing stretch is an item without a widget.
  while (QLayoutItem* item = pendingLayout_->takeAt(0)) {
    // Later: the chip being clicked may be the one removed.
    if (QWidget* w = item->widget()) {
      // Hidden at once, because the deletion happens later and the old chip would otherwise stay
      // visible beside the new ones.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  const QColor color = palette().color(QPalette::WindowText);
  const std::vector<models::OutgoingFile>& pending = session_->pending();
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const models::OutgoingFile& file = pending[i];
    auto* chip = new QToolButton(pendingRow_);
    chip->setObjectName(QStringLiteral("chatPendingChip"));
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A file without a MIME type is shown with the general file icon.
    const bool image = file.mimeType.value_or(QString()).startsWith(QLatin1String("image/"));
    chip->setIcon(widgets::icon(
        image ? QStringLiteral("image") : QStringLiteral("insert_drive_file"), color));
    widgets::setButtonText(chip, file.fileName + QStringLiteral(" · ") +
                                     models::formatBytes(file.bytes.size()) +
                                     QStringLiteral("  ✕"));
    widgets::setToolTipText(chip, file.fileName);
    chip->setIconSize(QSize(metrics.px(18), metrics.px(18)));
    // The chip's delete mark removes that file.
    connect(chip, &QToolButton::clicked, this, [this, i] { session_->removePending(i); });
    pendingLayout_->addWidget(chip);
  }
  // Takes up the spare width, so a few chips stay on the left at their own size.
  pendingLayout_->addStretch(1);
  pendingRow_->setVisible(!pending.empty());
  if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("chatPendingScroll"))) {
    scroll->setVisible(!pending.empty());
  }
}

void ProjectChatView::onSessionChanged() {
  refreshPending();
  refreshComposer();
}

// New messages and edits leave the field differently. A new message is cleared by messageTaken
// while it is still on its way, so a failure has to put the text back; an edit stays in the field
// until it succeeds, and is cleared here.
void ProjectChatView::send() {
  jobs_.run(QStringLiteral("chat.send"), [this]() -> widgets::Job {
    QCoro::Task<ChatSession::SendResult> sending = session_->send(composer_->rawText());
    const ChatSession::SendResult result = co_await std::move(sending);
    // Nothing was sent, so the draft and the focus are left alone.
    if (result.status == ChatSession::SendResult::Status::skipped) co_return;
    if (result.error) widgets::showMessage(this, *result.error);
    if (result.edit && !result.error) composer_->clear();
    if (!result.edit && result.error) {
      // Put back in front of whatever was typed while it was sending.
      const QString typed = composer_->rawText();
      composer_->setRawText(typed.isEmpty() ? result.text : result.text + u'\n' + typed);
    }
    composer_->setFocus();
  });
}

// The flag picks photos or files in general. Picked files do not come back here: they show as
// chips through the session's changed signal, and this only shows a notice if there is one.
void ProjectChatView::attach(bool images) {
  jobs_.run(QStringLiteral("chat.attach"), [this, images]() -> widgets::Job {
    QCoro::Task<std::optional<QString>> attaching = session_->attach(images);
    const std::optional<QString> notice = co_await std::move(attaching);
    if (notice) widgets::showMessage(this, *notice);
  });
}

// ---- older history ---------------------------------------------------------------

void ProjectChatView::loadOlder() {
  jobs_.run(QStringLiteral("chat.older"), [this]() -> widgets::Job {
    QCoro::Task<std::optional<QString>> loading = session_->loadOlder();
    const std::optional<QString> error = co_await std::move(loading);
    if (error) widgets::showMessage(this, *error);
  });
}

// ---- the message menu and clicks ------------------------------------------------

void ProjectChatView::openMenu(int row) {
  jobs_.run(QStringLiteral("chat.menu"), [this, row]() -> widgets::Job {
    // Row 0 never gets a menu; rows without a message or without hasMenu are turned away below.
    if (row <= 0 || row >= model_->rowCount()) co_return;
    const ChatRow& r = model_->row(row);
    if (!r.message || !r.hasMenu) co_return;
    // Copies what is needed later: r points into the model, and a rebuild while the sheet is open
    // may replace the rows. The shared pointer keeps the author's profile alive.
    const models::ChatMessage message = *r.message;
    const std::shared_ptr<const models::Profile> author = r.author;
    const bool mine = r.mine;
    auto* sheet = new ChatMenuSheet;
    sheet->setObjectName(QStringLiteral("chatMenu"));
    if (!message.body.isEmpty())
      sheet->add(MenuChoice::copy, l10n::tr("Копировать текст"), QStringLiteral("content_copy"));
    // One cannot mention oneself, nor an author who has no nickname.
    if (!mine && author && author->nickname) {
      sheet->add(MenuChoice::mention, l10n::tr("Упомянуть @{nick}", {{"nick", *author->nickname}}),
                 QStringLiteral("alternate_email"));
    }
    // Only the author may edit, and only a message with text. Deleting is also open to those for
    // whom shown_.canManage holds, whoever wrote the message.
    if (mine && !message.body.isEmpty())
      sheet->add(MenuChoice::edit, l10n::tr("Изменить"), QStringLiteral("edit"));
    if (mine || shown_.canManage)
      sheet->add(MenuChoice::remove, l10n::tr("Удалить"), QStringLiteral("delete"));
    widgets::ModalOptions options{.placement = widgets::ModalPlacement::bottomSheet, .owner = this};
    QCoro::Task<std::optional<MenuChoice>> choosing =
        widgets::ModalLayer::of(this)->openAs<MenuChoice>(sheet, options);
    const std::optional<MenuChoice> choice = co_await std::move(choosing);
    // The sheet was closed without a choice.
    if (!choice) co_return;
    switch (*choice) {
      case MenuChoice::copy:
        container_.read(state::clipboardProvider)->setText(message.body);
        widgets::showMessage(this, l10n::tr("Текст скопирован"));
        break;
      case MenuChoice::mention:
        if (author) mention(*author);
        break;
      case MenuChoice::edit:
        startEditing(message);
        break;
      case MenuChoice::remove: {
        widgets::ConfirmOptions confirming{.message = l10n::tr("Оно исчезнет у всех участников.")};
        QCoro::Task<bool> asking =
            widgets::confirm(this, l10n::tr("Удалить сообщение?"), confirming);
        // Declining the confirmation ends the action with nothing deleted.
        if (!co_await std::move(asking)) break;
        QCoro::Task<std::optional<QString>> deleting = session_->remove(message.id);
        const std::optional<QString> error = co_await std::move(deleting);
        if (error) widgets::showMessage(this, *error);
        break;
      }
    }
  });
}

// The message's text replaces whatever draft was in the field. The session is told first, so send
// will treat the text as an edit of this message.
void ProjectChatView::startEditing(const models::ChatMessage& message) {
  session_->startEditing(message);
  composer_->setRawText(message.body);
  composer_->setFocus();
}

// Clears the field too, since it holds the edited message's text and would otherwise be sent as a
// new message.
void ProjectChatView::cancelEditing() {
  session_->cancelEditing();
  composer_->clear();
}

// Takes a click at a position inside the row and lets the delegate say which part was hit, as it
// alone knows the painted layout. A hit on the bubble itself or on nothing has no effect.
void ProjectChatView::activate(int row, QPoint pos) {
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex index = model_->index(row);
  const ChatRowDelegate::Hit hit = delegate_->hitTest(index, pos);
  const ChatRow& r = model_->row(row);
  switch (hit.kind) {
    case ChatRowDelegate::HitKind::history:
      loadOlder();
      break;
    case ChatRowDelegate::HitKind::picture: {
      // The hit's index counts within the pictures alone, not within all attachments, so the same
      // split has to be made here. The bound is checked before the list is read.
      const SplitAttachments split = splitAttachments(r.attachments);
      if (hit.index < int(split.pictures.size()))
        openPicture(*split.pictures[std::size_t(hit.index)]);
      break;
    }
    case ChatRowDelegate::HitKind::file: {
      const SplitAttachments split = splitAttachments(r.attachments);
      if (hit.index < int(split.files.size())) {
        QCoro::Task<void> opening =
            openChatFile(this, &container_, *split.files[std::size_t(hit.index)]);
        jobs_.run(QStringLiteral("chat.file"), std::move(opening));
      }
      break;
    }
    case ChatRowDelegate::HitKind::notice:
      openNoticeTask(r);
      break;
    case ChatRowDelegate::HitKind::bubble:
    case ChatRowDelegate::HitKind::none:
      break;
  }
}

// Looks the task up by id among the loaded tasks. If the list has not arrived or the task is not
// in it, nothing opens.
void ProjectChatView::openNoticeTask(const ChatRow& row) {
  if (!row.message || !row.message->taskId) return;
  for (const auto& t : container_.read(state::tasksProvider).valueOrEmpty()) {
    if (t->id != *row.message->taskId) continue;
    QCoro::Task<void> opening = tasks::openTaskEditor(this, container_, *t);
    jobs_.run(QStringLiteral("chat.task"), std::move(opening));
    return;
  }
}

// What a click does depends on the picture's state: a failed one is tried again, one that is not
// ready is left alone, and a ready one opens full screen.
void ProjectChatView::openPicture(const models::ChatAttachment& attachment) {
  const ChatPictures::State state = pictures_->state(attachment.id);
  if (state == ChatPictures::State::addressFailed || state == ChatPictures::State::imageFailed) {
    pictures_->retry(attachment.id);
    return;
  }
  if (state != ChatPictures::State::ready) return;
  auto* viewer = new notes::ImageViewer(pictures_->image(attachment.id), attachment.fileName);
  viewer->setObjectName(QStringLiteral("chatPictureViewer"));
  // The viewer's download action holds a guarded pointer, so it does nothing once the chat view is
  // gone. The attachment is captured by value, because the reference passed in belongs to a row
  // that may be replaced meanwhile.
  QPointer<ProjectChatView> self(this);
  viewer->addAction(l10n::tr("Скачать"), QStringLiteral("download"), [self, attachment] {
    if (!self) return;
    QCoro::Task<void> opening = openChatFile(self, &self->container_, attachment);
    self->jobs_.run(QStringLiteral("chat.file"), std::move(opening));
  });
  widgets::ModalOptions options;
  options.placement = widgets::ModalPlacement::fullScreen;
  options.owner = this;
  QCoro::Task<std::optional<std::any>> showing =
      widgets::ModalLayer::of(this)->open(viewer, options);
  // Wrapped because the viewer's closing value is of no use here; the job lasts until the viewer
  // closes.
  QCoro::Task<void> waiting = awaitRoute(std::move(showing));
  jobs_.run(QStringLiteral("chat.picture"), std::move(waiting));
}

}  // namespace features::projects
