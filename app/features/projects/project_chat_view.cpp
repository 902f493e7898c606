#include "features/projects/project_chat_view.h"

#include "features/notes/note_image.h"
#include "features/projects/chat_attachments.h"
#include "features/projects/chat_delegate.h"
#include "features/tasks/task_editor.h"
#include "l10n/l10n.h"
#include "models/note.h"
#include "platform/async.h"
#include "platform/file_dialogs.h"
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
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace features::projects {

// ---- the composer's field ----------------------------------------------------

ChatComposer::ChatComposer(QWidget* parent) : QPlainTextEdit(parent) {
  setPlaceholderText(l10n::tr("Сообщение"));
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  document()->setDocumentMargin(4);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    enforceLimit();
    fitHeight();
  });
  fitHeight();
}

QString ChatComposer::rawText() const {
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  return text;
}

void ChatComposer::setRawText(const QString& text, qsizetype cursor) {
  setPlainText(text);
  QTextCursor c = textCursor();
  c.setPosition(int(cursor < 0 ? document()->characterCount() - 1
                               : std::min<qsizetype>(cursor, document()->characterCount() - 1)));
  setTextCursor(c);
}

void ChatComposer::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
    event->accept();
    emit enterPressed();
    return;
  }
  if (enter) {
    // A real line break (a new block), read back as "\n".
    textCursor().insertBlock();
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void ChatComposer::enforceLimit() {
  const int count = document()->characterCount() - 1;  // without the final separator
  if (count <= kChatMaxChars) return;
  int cut = kChatMaxChars;
  // Never half of a surrogate pair.
  if (document()->characterAt(cut - 1).isHighSurrogate()) --cut;
  QTextCursor c(document());
  c.setPosition(cut);
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  const QSignalBlocker blocker(this);
  c.removeSelectedText();
}

void ChatComposer::fitHeight() {
  // The style sheet's padding and the font arrive with polishing: sized from
  // the widget as constructed, one line would not fit until the first key.
  ensurePolished();
  const qreal margin = document()->documentMargin();
  const qreal width = viewport()->width() - 2 * margin;
  int lines = 0;
  for (QTextBlock b = document()->begin(); b.isValid() && lines <= 6; b = b.next()) {
    if (width <= 0 || b.text().isEmpty()) {
      ++lines;
      continue;
    }
    QTextLayout layout(b.text(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++lines;
    }
    layout.endLayout();
  }
  // Up to six lines all show: a scroll bar only for more.
  setVerticalScrollBarPolicy(lines > 6 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  lines = std::clamp(lines, 1, 6);
  const QMargins around = viewportMargins();
  const int chrome = rect().height() - contentsRect().height() + around.top() + around.bottom();
  const int height =
      int(std::ceil(lines * QFontMetricsF(font()).lineSpacing() + 2 * margin)) + chrome + 2;
  if (height != this->height() || minimumHeight() != maximumHeight()) setFixedHeight(height);
}

bool ChatComposer::event(QEvent* event) {
  const bool handled = QPlainTextEdit::event(event);
  switch (event->type()) {
    case QEvent::Polish:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::Show:
      fitHeight();
      break;
    default:
      break;
  }
  return handled;
}

void ChatComposer::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  // Lines wrap at the new width.
  if (event->size().width() != event->oldSize().width()) fitHeight();
}

// ---- the list ------------------------------------------------------------------

namespace {

// A list that reports clicks, long presses, secondary clicks and the
// context-menu key by row, and lays out on request.
class ChatListView final : public QListView {
 public:
  explicit ChatListView(platform::TimerFactory& timers, QWidget* parent = nullptr)
      : QListView(parent), press_(timers) {
    press_.onLongPress = [this] {
      if (pressedRow_ >= 0 && onMenu) onMenu(pressedRow_);
    };
  }

  std::function<void(int row, QPoint pos)> onClick;
  std::function<void(int row)> onMenu;
  std::function<bool()> onResized;  // true when the rows need a new layout
  std::function<void()> afterResize;

  void layOutNow() { executeDelayedItemsLayout(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QListView::mousePressEvent(event);
    press_.cancel();
    pressedRow_ = -1;
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    pressedRow_ = index.row();
    press_.press(*event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (pressedRow_ >= 0 && press_.move(*event) == widgets::PressTracker::Gesture::drag) {
      press_.cancel();
      pressedRow_ = -1;
    }
    QListView::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QListView::mouseReleaseEvent(event);
    const bool tap = press_.release(*event) == widgets::PressTracker::Gesture::tap;
    const int row = pressedRow_;
    pressedRow_ = -1;
    if (event->button() != Qt::LeftButton || row < 0 || !tap) return;
    const QModelIndex index = model()->index(row, 0);
    const QRect rect = visualRect(index);
    if (!rect.contains(event->position().toPoint())) return;
    if (onClick) onClick(row, event->position().toPoint() - rect.topLeft());
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    int row = -1;
    if (event->reason() == QContextMenuEvent::Mouse) {
      row = indexAt(event->pos()).row();
    } else {
      row = currentIndex().isValid() ? currentIndex().row() : model()->rowCount() - 1;
    }
    if (row >= 0 && onMenu) onMenu(row);
    event->accept();
  }
  void resizeEvent(QResizeEvent* event) override {
    QListView::resizeEvent(event);
    // Rows are measured for the viewport's width: a new width lays them out again.
    if (onResized && onResized()) doItemsLayout();
    if (afterResize) afterResize();
  }

 private:
  widgets::PressTracker press_;
  int pressedRow_ = -1;
};

ChatListView* chatList(QListView* list) { return static_cast<ChatListView*>(list); }

enum class MenuChoice { copy, mention, edit, remove };

// The message menu as a bottom sheet; it answers with the MenuChoice.
class ChatMenuSheet final : public QWidget {
 public:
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

QCoro::Task<void> awaitRoute(QCoro::Task<std::optional<std::any>> route) {
  co_await std::move(route);
}

// Where the item keeps its display name (the nickname is in Qt::UserRole).
constexpr int kSuggestionNameRole = Qt::UserRole + 1;
constexpr double kSuggestionPadX = 16;
constexpr double kSuggestionPadY = 8;
constexpr double kSuggestionAvatar = 28;
constexpr double kSuggestionGap = 16;
constexpr double kSuggestionLineGap = 2;

// A mention suggestion: the avatar, then the nickname over the name, with a
// list row's room around them.
class MentionSuggestionDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const widgets::Metrics m = widgets::Metrics::of(option.widget);
    int text = QFontMetrics(nickFont(option)).height();
    if (!index.data(kSuggestionNameRole).toString().isEmpty()) {
      text += m.px(kSuggestionLineGap) + QFontMetrics(nameFont(option)).height();
    }
    const int inner = std::max(text, m.px(kSuggestionAvatar));
    return {option.rect.width(), inner + 2 * m.px(kSuggestionPadY)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const widgets::Metrics m = widgets::Metrics::of(option.widget);
    const core::ColorScheme& s = widgets::Theme::scheme(option.widget);
    const QRect row = option.rect;
    painter->save();
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
      const double layer = option.state & QStyle::State_Selected ? 0.12 : 0.08;
      painter->fillRect(row, widgets::roleColor(s.onSurface, layer));
    }
    const int avatar = m.px(kSuggestionAvatar);
    const int left = row.left() + m.px(kSuggestionPadX);
    const QRect avatarRect(left, row.center().y() - avatar / 2 + 1, avatar, avatar);
    index.data(Qt::DecorationRole).value<QIcon>().paint(painter, avatarRect);
    const QString nick = QStringLiteral("@") + index.data(Qt::UserRole).toString();
    const QString name = index.data(kSuggestionNameRole).toString();
    const QFont nickF = nickFont(option);
    const QFont nameF = nameFont(option);
    const QFontMetrics nickM(nickF);
    const QFontMetrics nameM(nameF);
    const int textLeft = avatarRect.right() + 1 + m.px(kSuggestionGap);
    const int textWidth = std::max(0, row.right() - m.px(kSuggestionPadX) - textLeft);
    const int textHeight =
        nickM.height() + (name.isEmpty() ? 0 : m.px(kSuggestionLineGap) + nameM.height());
    int y = row.top() + (row.height() - textHeight) / 2;
    painter->setFont(nickF);
    painter->setPen(widgets::roleColor(s.onSurface));
    painter->drawText(QRect(textLeft, y, textWidth, nickM.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      nickM.elidedText(nick, Qt::ElideRight, textWidth));
    if (!name.isEmpty()) {
      y += nickM.height() + m.px(kSuggestionLineGap);
      painter->setFont(nameF);
      painter->setPen(widgets::roleColor(s.onSurfaceVariant));
      painter->drawText(QRect(textLeft, y, textWidth, nameM.height()),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        nameM.elidedText(name, Qt::ElideRight, textWidth));
    }
    painter->restore();
  }

 private:
  static QFont nickFont(const QStyleOptionViewItem& option) {
    return widgets::Metrics::of(option.widget).font(widgets::TextRole::body, option.font);
  }
  static QFont nameFont(const QStyleOptionViewItem& option) {
    return widgets::Metrics::of(option.widget).font(widgets::TextRole::bodySmall, option.font);
  }
};

}  // namespace

// ---- the view -------------------------------------------------------------------

ProjectChatView::ProjectChatView(platform::ProviderContainer& container, QString projectId,
                                 QTabBar* tabs, int tabIndex, QWidget* parent)
    : QWidget(parent),
      container_(container),
      projectId_(std::move(projectId)),
      tabs_(tabs),
      tabIndex_(tabIndex) {
  buildUi();
  timer_ = container_.read(state::timerFactoryProvider)->periodic();
  timer_->setCallback([this] { tick(); });
  if (tabs_) connect(tabs_, &QTabBar::currentChanged, this, &ProjectChatView::onTab);
  bindSources();
  rebuild();
  updateActive();
}

ProjectChatView::~ProjectChatView() {
  timer_.reset();
  if (window() && window() != this) window()->removeEventFilter(this);
}

void ProjectChatView::buildUi() {
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  stack_ = new QStackedWidget(column);
  auto timers = container_.read(state::timerFactoryProvider);
  auto* list = new ChatListView(*timers, stack_);
  list_ = list;
  list_->setObjectName(QStringLiteral("chatList"));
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
  connect(pictures_, &ChatPictures::changed, this, [this](const QString& messageId) {
    delegate_->forget(messageId);
    const int row = model_->rowOf(messageId);
    if (row >= 0) emit delegate_->sizeHintChanged(model_->index(row));
    fillToBottom();
  });
  list->onClick = [this](int row, QPoint pos) { activate(row, pos); };
  list->onMenu = [this](int row) { openMenu(row); };
  list->afterResize = [this] { fillToBottom(); };
  list->onResized = [this] {
    const int width = list_->viewport()->width();
    if (width == delegate_->width()) return false;
    delegate_->setWidth(width);
    return true;
  };
  // Following the newest message while the list is at the bottom; a grown
  // list (older history, a loaded picture) otherwise keeps what is seen.
  QScrollBar* bar = list_->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
    if (!relayouting_) stickToBottom_ = value >= bar->maximum() - 2;
  });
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
  layout->addWidget(stack_, 1);

  // The composer, top to bottom: suggestions, the editing bar, picked files, the input row.
  suggestions_ = new QListWidget(column);
  suggestions_->setObjectName(QStringLiteral("chatSuggestions"));
  suggestions_->setIconSize(QSize(metrics.px(28), metrics.px(28)));
  suggestions_->setItemDelegate(new MentionSuggestionDelegate(suggestions_));
  suggestions_->setMouseTracking(true);
  suggestions_->hide();
  connect(suggestions_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { insertMention(item->data(Qt::UserRole).toString()); });
  layout->addWidget(suggestions_);

  editingBar_ = new QWidget(column);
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
  editingBar_->hide();
  layout->addWidget(editingBar_);

  pendingRow_ = new QWidget(column);
  pendingLayout_ = new QHBoxLayout(pendingRow_);
  pendingLayout_->setContentsMargins(metrics.px(8), metrics.px(4), metrics.px(8), metrics.px(4));
  pendingLayout_->setSpacing(metrics.px(6));
  pendingRow_->hide();
  auto* pendingScroll = new QScrollArea(column);
  pendingScroll->setObjectName(QStringLiteral("chatPendingScroll"));
  pendingScroll->setWidget(pendingRow_);
  pendingScroll->setWidgetResizable(true);
  pendingScroll->setFrameShape(QFrame::NoFrame);
  pendingScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pendingScroll->setFixedHeight(metrics.px(44));
  pendingScroll->hide();
  layout->addWidget(pendingScroll);

  auto* input = new QWidget(column);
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
  row->addWidget(attach_, 0, Qt::AlignBottom);
  composer_ = new ChatComposer(input);
  composer_->setObjectName(QStringLiteral("chatComposer"));
  composer_->setAccessibleName(l10n::tr("Сообщение"));
  row->addWidget(composer_, 1);
  connect(composer_, &QPlainTextEdit::textChanged, this, &ProjectChatView::onTextChanged);
  connect(composer_, &QPlainTextEdit::cursorPositionChanged, this, &ProjectChatView::onTextChanged);
  connect(composer_, &ChatComposer::enterPressed, this, [this] {
    if (!shownSuggestions_.isEmpty()) {
      insertMention(shownSuggestions_.front());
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
  send_->setFixedSize(metrics.px(40), metrics.px(40));
  send_->setIconSize(QSize(metrics.px(20), metrics.px(20)));
  styleSendButton();
  if (widgets::Theme* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, &ProjectChatView::styleSendButton);
  }
  connect(send_, &QToolButton::clicked, this, &ProjectChatView::send);
  row->addWidget(send_, 0, Qt::AlignBottom);
  layout->addWidget(input);
  widgets::keepMessagesAbove(input);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new widgets::MaxWidth(column, 900, this));
  refreshComposer();
}

void ProjectChatView::bindSources() {
  auto again = [this](const auto&) { rebuildSoon(); };
  const platform::ListenOptions later{.fireImmediately = false};
  platform::bind(this, container_, state::projectChatProvider(projectId_),
                 std::function<void(const data::Rows<models::ChatMessage>&)>(again), later);
  platform::bind(
      this, container_, state::chatFilesByMessageProvider,
      std::function<void(const QHash<QString, data::Rows<models::ChatAttachment>>&)>(again), later);
  platform::bind(this, container_, state::profilesByIdProvider,
                 std::function<void(const state::ById<models::Profile>&)>(again), later);
  platform::bind(this, container_, state::userIdProvider,
                 std::function<void(const platform::AsyncValue<std::optional<QString>>&)>(again),
                 later);
  platform::bind(this, container_, state::canManageProjectProvider(projectId_),
                 std::function<void(const bool&)>(again), later);
  platform::bind(
      this, container_, state::membersProvider,
      std::function<void(const platform::AsyncValue<data::Rows<models::ProjectMember>>&)>(again),
      later);
  platform::bind(this, container_, state::tasksProvider,
                 std::function<void(const platform::AsyncValue<data::Rows<models::Task>>&)>(again),
                 later);
}

void ProjectChatView::rebuildSoon() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    rebuildPending_ = false;
    rebuild();
  });
}

void ProjectChatView::rebuild() {
  messages_ = container_.read(state::projectChatProvider(projectId_));
  const auto& files = container_.read(state::chatFilesByMessageProvider);
  const auto& profiles = container_.read(state::profilesByIdProvider);
  const auto& user = container_.read(state::userIdProvider);
  myId_ = user.hasValue() ? *user.value() : std::nullopt;
  canManage_ = container_.read(state::canManageProjectProvider(projectId_));
  memberIds_.clear();
  ChatRowDelegate::Context context;
  for (const auto& m : container_.read(state::membersProvider).valueOrEmpty()) {
    if (m->projectId != projectId_) continue;
    memberIds_.insert(m->userId);
    const auto profile = profiles.value(m->userId);
    if (profile && profile->nickname) context.nicknames.insert(profile->nickname->toLower());
  }
  for (const auto& t : container_.read(state::tasksProvider).valueOrEmpty()) {
    context.taskIds.insert(t->id);
  }
  context.historyButton = hasMore_ && messages_.size() >= kHistoryMinimum;
  context.loadingOlder = loadingOlder_;
  delegate_->setContext(std::move(context));
  stack_->setCurrentWidget(messages_.empty() ? static_cast<QWidget*>(empty_) : list_);
  applyRows(buildChatRows({messages_, files, profiles, myId_}));
  if (mentionQuery_) showSuggestions();
  scheduleMarkRead();
}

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
  if (!stickToBottom_) {
    const QModelIndex top = list_->indexAt(QPoint(1, 1));
    if (top.isValid() && model_->row(top.row()).message) {
      anchorId = model_->row(top.row()).message->id;
      anchorTop = list_->visualRect(top).top();
    }
  }
  relayouting_ = true;
  const bool stick = stickToBottom_;
  model_->setRows(std::move(rows));
  if (shown) list->layOutNow();
  QScrollBar* bar = list_->verticalScrollBar();
  if (stick) {
    bar->setValue(bar->maximum());
  } else if (!anchorId.isEmpty()) {
    const int row = model_->rowOf(anchorId);
    if (row >= 0)
      bar->setValue(bar->value() + list_->visualRect(model_->index(row)).top() - anchorTop);
  }
  stickToBottom_ = stick;
  relayouting_ = false;
  if (shown) fillToBottom();
}

void ProjectChatView::fillToBottom() {
  // Only a chat shorter than the list needs it; a long one is never summed.
  constexpr int kShortChat = 200;
  int filler = 0;
  const int rows = model_->rowCount();
  if (rows < kShortChat && list_->isVisible()) {
    const int before = delegate_->filler();
    int total = delegate_->layoutOf(model_->index(0)).height - before;
    for (int r = 1; r < rows; ++r) total += delegate_->layoutOf(model_->index(r)).height;
    filler = std::max(0, list_->viewport()->height() - total);
  }
  if (filler == delegate_->filler()) return;
  delegate_->setFiller(filler);
  emit delegate_->sizeHintChanged(model_->index(0));
  chatList(list_)->layOutNow();
}

bool ProjectChatView::historyButtonShown() const {
  return hasMore_ && !loadingOlder_ && messages_.size() >= kHistoryMinimum;
}

// ---- activity, polling and read marks ---------------------------------------------

bool ProjectChatView::isActive() const {
  if (!tabs_ || tabs_->currentIndex() != tabIndex_) return false;
  if (!isVisible()) return false;
  const QWidget* w = window();
  return !(w && (w->windowState() & Qt::WindowMinimized));
}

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

void ProjectChatView::tick() {
  if (!isActive()) {
    updateActive();
    return;
  }
  try {
    std::shared_ptr<data::AppRepository> repository = container_.read(state::repositoryProvider);
    platform::spawn(repository->refreshNow(), QStringLiteral("Чат: обновление"));
  } catch (const state::NotSignedInError&) {
  }
}

void ProjectChatView::onTab(int index) {
  updateActive();
  if (index != tabIndex_) return;
  scheduleMarkRead();
  if (isActive()) tick();
}

void ProjectChatView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const int width = list_->viewport()->width();
  if (list_->isVisible() && width != delegate_->width()) {
    delegate_->setWidth(width);
    list_->doItemsLayout();
  }
  if (QWidget* w = window(); w && w != this) w->installEventFilter(this);
  updateActive();
}

void ProjectChatView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  updateActive();
}

bool ProjectChatView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && (event->type() == QEvent::WindowStateChange ||
                              event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    QTimer::singleShot(0, this, [this] { updateActive(); });
  }
  return QWidget::eventFilter(watched, event);
}

void ProjectChatView::scheduleMarkRead() {
  if (markPending_ || !isActive()) return;
  markPending_ = true;
  // After the list is drawn, and only while the view still exists.
  QTimer::singleShot(0, this, [this] {
    markPending_ = false;
    markRead();
  });
}

void ProjectChatView::markRead() {
  if (!isActive()) return;
  // The newest confirmed message: a pending copy carries the device's clock,
  // which may run ahead of the service's and hide others' messages.
  for (const auto& m : messages_) {
    if (m->pending) continue;
    container_.notifier(state::chatReadProvider).markRead(projectId_, m->createdAt);
    return;
  }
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

void ProjectChatView::showSuggestions() {
  QStringList nicknames;
  std::vector<std::shared_ptr<const models::Profile>> matches;
  if (mentionQuery_) {
    const QString q = mentionQuery_->toLower();
    const auto& profiles = container_.read(state::profilesByIdProvider);
    for (const QString& id : memberIds_) {
      if (myId_ && id == *myId_) continue;
      const auto profile = profiles.value(id);
      if (!profile || !profile->nickname) continue;
      if (profile->nickname->startsWith(q) || profile->displayName.toLower().contains(q)) {
        matches.push_back(profile);
      }
    }
    std::sort(matches.begin(), matches.end(),
              [](const auto& a, const auto& b) { return *a->nickname < *b->nickname; });
    if (matches.size() > std::size_t(kChatSuggestions)) matches.resize(kChatSuggestions);
  }
  for (const auto& p : matches) nicknames.append(*p->nickname);
  if (nicknames == shownSuggestions_) return;
  shownSuggestions_ = nicknames;
  suggestions_->clear();
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  for (const auto& p : matches) {
    QString text = QStringLiteral("@") + *p->nickname;
    if (!p->displayName.isEmpty()) text += u'\n' + p->displayName;
    auto* item = new QListWidgetItem(text, suggestions_);
    item->setData(Qt::UserRole, *p->nickname);
    item->setData(kSuggestionNameRole, p->displayName);
    QPixmap pixmap(metrics.px(28) * devicePixelRatio(), metrics.px(28) * devicePixelRatio());
    pixmap.setDevicePixelRatio(devicePixelRatio());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintAvatar(painter, QRectF(0, 0, metrics.px(28), metrics.px(28)), p.get());
    painter.end();
    item->setIcon(QIcon(pixmap));
  }
  // As tall as its rows, up to 220: one match is not a panel of six.
  int rows = 0;
  for (int i = 0; i < suggestions_->count(); ++i) rows += suggestions_->sizeHintForRow(i);
  const int frame = 2 * suggestions_->frameWidth();
  suggestions_->setFixedHeight(std::min(rows + frame, metrics.px(220)));
  suggestions_->setVisible(!matches.empty());
}

QStringList ProjectChatView::suggestionNicknames() const { return shownSuggestions_; }

void ProjectChatView::insertMention(const QString& nickname) {
  const QString text = composer_->rawText();
  const QTextCursor cursor = composer_->textCursor();
  qsizetype offset = cursor.anchor();
  if (offset < 0 || offset > text.size()) offset = text.size();
  const qsizetype at = text.left(offset).lastIndexOf(u'@');
  if (at < 0) return;
  const QString inserted = QStringLiteral("@") + nickname + u' ';
  const QString next = text.left(at) + inserted + text.mid(offset);
  composer_->setRawText(next, at + inserted.size());
  composer_->setFocus();
}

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
  const auto mixed = [&](double amount) {
    return QColor::fromRgbF(primary.redF() + (on.redF() - primary.redF()) * amount,
                            primary.greenF() + (on.greenF() - primary.greenF()) * amount,
                            primary.blueF() + (on.blueF() - primary.blueF()) * amount)
        .name();
  };
  send_->setStyleSheet(
      QStringLiteral("QToolButton#chatSend { background: %1; border: none; border-radius: %2px; }"
                     "QToolButton#chatSend:hover { background: %3; }"
                     "QToolButton#chatSend:pressed { background: %4; }"
                     "QToolButton#chatSend:focus { border: 2px solid %5; }")
          .arg(primary.name())
          .arg(send_->height() / 2)
          .arg(mixed(0.08), mixed(0.12), QColor::fromRgba(scheme.onSurface).name()));
}

void ProjectChatView::refreshComposer() {
  const QColor onPrimary = QColor::fromRgba(widgets::Theme::scheme(this).onPrimary);
  if (editing_) {
    send_->setIcon(widgets::icon(QStringLiteral("check"), onPrimary));
    widgets::setToolTipText(send_, l10n::tr("Сохранить"));
  } else {
    send_->setIcon(widgets::icon(QStringLiteral("send"), onPrimary));
    widgets::setToolTipText(send_, l10n::tr("Отправить"));
  }
  editingBar_->setVisible(editing_.has_value());
  attach_->setVisible(!editing_);
  send_->setVisible(!sending_);
  spinner_->setVisible(sending_);
}

void ProjectChatView::refreshPending() {
  while (QLayoutItem* item = pendingLayout_->takeAt(0)) {
    // Later: the chip being clicked may be the one removed.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  const QColor color = palette().color(QPalette::WindowText);
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const models::OutgoingFile& file = pending_[i];
    auto* chip = new QToolButton(pendingRow_);
    chip->setObjectName(QStringLiteral("chatPendingChip"));
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const bool image = file.mimeType.value_or(QString()).startsWith(QLatin1String("image/"));
    chip->setIcon(widgets::icon(
        image ? QStringLiteral("image") : QStringLiteral("insert_drive_file"), color));
    widgets::setButtonText(chip, file.fileName + QStringLiteral(" · ") +
                                     models::formatBytes(file.bytes.size()) +
                                     QStringLiteral("  ✕"));
    widgets::setToolTipText(chip, file.fileName);
    chip->setIconSize(QSize(metrics.px(18), metrics.px(18)));
    // The chip's delete mark removes that file.
    connect(chip, &QToolButton::clicked, this, [this, i] {
      if (i < pending_.size()) pending_.erase(pending_.begin() + qsizetype(i));
      refreshPending();
    });
    pendingLayout_->addWidget(chip);
  }
  pendingLayout_->addStretch(1);
  pendingRow_->setVisible(!pending_.empty());
  if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("chatPendingScroll"))) {
    scroll->setVisible(!pending_.empty());
  }
}

void ProjectChatView::send() {
  QCoro::Task<void> sending = sendNow();
  platform::spawn(std::move(sending), QStringLiteral("Чат: отправка"));
}

QCoro::Task<void> ProjectChatView::sendNow() {
  if (sending_) co_return;
  QPointer<ProjectChatView> self(this);
  const QString text = models::trimText(composer_->rawText());
  std::shared_ptr<data::AppRepository> repository;
  try {
    repository = container_.read(state::repositoryProvider);
  } catch (const state::NotSignedInError&) {
    co_return;
  }
  if (editing_) {
    if (text.isEmpty()) co_return;
    const QString id = editing_->id;
    widgets::Action action = [repository, id, text] {
      return repository->editChatMessage(id, text);
    };
    sending_ = true;
    refreshComposer();
    QCoro::Task<bool> running = widgets::runAction(this, std::move(action));
    const bool ok = co_await std::move(running);
    if (!self) co_return;
    sending_ = false;
    if (ok) {
      editing_.reset();
      composer_->clear();
    }
    refreshComposer();
    composer_->setFocus();
    co_return;
  }
  if (text.isEmpty() && pending_.empty()) co_return;
  std::vector<models::OutgoingFile> files = std::move(pending_);
  pending_.clear();
  sending_ = true;
  composer_->clear();
  refreshPending();
  refreshComposer();
  const QString projectId = projectId_;
  widgets::Action action = [repository, projectId, text, files] {
    return repository->sendChatMessage(projectId, text, files);
  };
  QCoro::Task<bool> running = widgets::runAction(this, std::move(action));
  const bool ok = co_await std::move(running);
  if (!self) co_return;
  sending_ = false;
  if (!ok) {
    // Put back in front of whatever was typed or picked while it was sending.
    const QString typed = composer_->rawText();
    composer_->setRawText(typed.isEmpty() ? text : text + u'\n' + typed);
    files.insert(files.end(), std::make_move_iterator(pending_.begin()),
                 std::make_move_iterator(pending_.end()));
    pending_ = std::move(files);
    if (pending_.size() > std::size_t(kChatMaxFiles)) pending_.resize(kChatMaxFiles);
    refreshPending();
  }
  refreshComposer();
  composer_->setFocus();
}

void ProjectChatView::attach(bool images) {
  QCoro::Task<void> attaching = attachNow(images);
  platform::spawn(std::move(attaching), QStringLiteral("Чат: вложения"));
}

QCoro::Task<void> ProjectChatView::attachNow(bool images) {
  const int free = kChatMaxFiles - int(pending_.size());
  if (free <= 0) {
    widgets::showMessage(
        this, l10n::tr("В одном сообщении не больше {n} файлов", {{"n", kChatMaxFiles}}));
    co_return;
  }
  QPointer<ProjectChatView> self(this);
  std::shared_ptr<platform::FileDialogs> dialogs = container_.read(state::fileDialogsProvider);
  platform::OpenFileOptions options;
  options.title = images ? l10n::tr("Выберите фото") : l10n::tr("Выберите файлы");
  if (images)
    options.nameFilters = {l10n::tr("Картинки") +
                           QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)")};
  options.multiple = true;
  options.withData = false;
  QCoro::Task<std::vector<platform::PickedFile>> picking = dialogs->openFiles(std::move(options));
  std::vector<platform::PickedFile> chosen = co_await std::move(picking);
  if (!self || chosen.empty()) co_return;
  const int freeNow = kChatMaxFiles - int(pending_.size());
  QStringList skipped;
  const int take = std::max(0, std::min<int>(freeNow, int(chosen.size())));
  for (int i = 0; i < take; ++i) {
    const platform::PickedFile& picked = chosen[std::size_t(i)];
    // A name, never a path.
    const QString name = QFileInfo(picked.name).fileName();
    qint64 size = picked.size;
    if (size <= 0 && !picked.path.isEmpty()) size = QFileInfo(picked.path).size();
    if (size > kChatMaxFileBytes) {
      skipped.append(name);
      continue;
    }
    QByteArray bytes = picked.bytes;
    if (bytes.isEmpty() && !picked.path.isEmpty()) {
      QFile file(picked.path);
      if (!file.open(QIODevice::ReadOnly)) {
        skipped.append(name);
        continue;
      }
      bytes = file.read(kChatMaxFileBytes + 1);
      if (bytes.size() > kChatMaxFileBytes) {
        skipped.append(name);
        continue;
      }
    }
    pending_.push_back(models::OutgoingFile::fromPicked(name, std::move(bytes)));
    refreshPending();
  }
  if (!skipped.isEmpty()) {
    widgets::showMessage(this,
                         l10n::tr("Больше {mb} МБ, не добавлены: {files}",
                                  {{"mb", 20}, {"files", skipped.join(QStringLiteral(", "))}}));
  } else if (int(chosen.size()) > freeNow) {
    widgets::showMessage(
        this, l10n::tr("Добавлено файлов: {n}, больше в одно сообщение нельзя", {{"n", freeNow}}));
  }
}

// ---- older history ---------------------------------------------------------------

void ProjectChatView::loadOlder() {
  QCoro::Task<void> loading = loadOlderNow();
  platform::spawn(std::move(loading), QStringLiteral("Чат: история"));
}

QCoro::Task<void> ProjectChatView::loadOlderNow() {
  if (loadingOlder_) co_return;
  QPointer<ProjectChatView> self(this);
  std::shared_ptr<data::AppRepository> repository;
  try {
    repository = container_.read(state::repositoryProvider);
  } catch (const state::NotSignedInError&) {
    co_return;
  }
  loadingOlder_ = true;
  rebuild();
  try {
    QCoro::Task<bool> loading = repository->loadOlderChatMessages(projectId_);
    const bool more = co_await std::move(loading);
    if (self) hasMore_ = more;
  } catch (const std::exception& e) {
    // The error's own text, as the service or the client wrote it.
    if (self) widgets::showMessage(self, QString::fromUtf8(e.what()));
  } catch (...) {
    if (self) widgets::showMessage(self, widgets::errorText(std::current_exception()));
  }
  if (!self) co_return;
  loadingOlder_ = false;
  rebuild();
}

// ---- the message menu and clicks ------------------------------------------------

void ProjectChatView::openMenu(int row) {
  QCoro::Task<void> menu = menuNow(row);
  platform::spawn(std::move(menu), QStringLiteral("Чат: меню"));
}

QCoro::Task<void> ProjectChatView::menuNow(int row) {
  if (row <= 0 || row >= model_->rowCount()) co_return;
  const ChatRow& r = model_->row(row);
  if (!r.message || !r.hasMenu) co_return;
  const models::ChatMessage message = *r.message;
  const std::shared_ptr<const models::Profile> author = r.author;
  const bool mine = r.mine;
  auto* sheet = new ChatMenuSheet;
  sheet->setObjectName(QStringLiteral("chatMenu"));
  if (!message.body.isEmpty())
    sheet->add(MenuChoice::copy, l10n::tr("Копировать текст"), QStringLiteral("content_copy"));
  if (!mine && author && author->nickname) {
    sheet->add(MenuChoice::mention, l10n::tr("Упомянуть @{nick}", {{"nick", *author->nickname}}),
               QStringLiteral("alternate_email"));
  }
  if (mine && !message.body.isEmpty())
    sheet->add(MenuChoice::edit, l10n::tr("Изменить"), QStringLiteral("edit"));
  if (mine || canManage_)
    sheet->add(MenuChoice::remove, l10n::tr("Удалить"), QStringLiteral("delete"));
  QPointer<ProjectChatView> self(this);
  widgets::ModalOptions options{.placement = widgets::ModalPlacement::bottomSheet, .owner = this};
  QCoro::Task<std::optional<MenuChoice>> choosing =
      widgets::ModalLayer::of(this)->openAs<MenuChoice>(sheet, options);
  const std::optional<MenuChoice> choice = co_await std::move(choosing);
  if (!self || !choice) co_return;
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
      QCoro::Task<void> deleting = deleteNow(message.id);
      co_await std::move(deleting);
      break;
    }
  }
}

QCoro::Task<void> ProjectChatView::deleteNow(QString messageId) {
  QPointer<ProjectChatView> self(this);
  widgets::ConfirmOptions options{.message = l10n::tr("Оно исчезнет у всех участников.")};
  QCoro::Task<bool> asking = widgets::confirm(this, l10n::tr("Удалить сообщение?"), options);
  const bool yes = co_await std::move(asking);
  if (!self || !yes) co_return;
  std::shared_ptr<data::AppRepository> repository;
  try {
    repository = container_.read(state::repositoryProvider);
  } catch (const state::NotSignedInError&) {
    co_return;
  }
  widgets::Action action = [repository, messageId] {
    return repository->deleteChatMessage(messageId);
  };
  QCoro::Task<bool> running = widgets::runAction(this, std::move(action));
  co_await std::move(running);
}

void ProjectChatView::startEditing(const models::ChatMessage& message) {
  editing_ = message;
  pending_.clear();  // files picked for a new message are dropped
  refreshPending();
  composer_->setRawText(message.body);
  refreshComposer();
  composer_->setFocus();
}

void ProjectChatView::cancelEditing() {
  editing_.reset();
  composer_->clear();
  refreshComposer();
}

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
        platform::spawn(std::move(opening), QStringLiteral("Чат: файл"));
      }
      break;
    }
    case ChatRowDelegate::HitKind::notice: {
      if (!r.message->taskId) break;
      for (const auto& t : container_.read(state::tasksProvider).valueOrEmpty()) {
        if (t->id != *r.message->taskId) continue;
        QCoro::Task<void> opening = tasks::openTaskEditor(this, container_, *t);
        platform::spawn(std::move(opening), QStringLiteral("Чат: задача"));
        break;
      }
      break;
    }
    case ChatRowDelegate::HitKind::bubble:
    case ChatRowDelegate::HitKind::none:
      break;
  }
}

void ProjectChatView::openPicture(const models::ChatAttachment& attachment) {
  const ChatPictures::State state = pictures_->state(attachment.id);
  if (state == ChatPictures::State::addressFailed || state == ChatPictures::State::imageFailed) {
    pictures_->retry(attachment.id);
    return;
  }
  if (state != ChatPictures::State::ready) return;
  auto* viewer = new notes::ImageViewer(pictures_->image(attachment.id), attachment.fileName);
  viewer->setObjectName(QStringLiteral("chatPictureViewer"));
  platform::ProviderContainer* container = &container_;
  QPointer<ProjectChatView> self(this);
  viewer->addAction(l10n::tr("Скачать"), QStringLiteral("download"), [self, container, attachment] {
    if (!self) return;
    QCoro::Task<void> opening = openChatFile(self, container, attachment);
    platform::spawn(std::move(opening), QStringLiteral("Чат: файл"));
  });
  widgets::ModalOptions options;
  options.placement = widgets::ModalPlacement::fullScreen;
  options.owner = this;
  QCoro::Task<std::optional<std::any>> showing =
      widgets::ModalLayer::of(this)->open(viewer, options);
  QCoro::Task<void> waiting = awaitRoute(std::move(showing));
  platform::spawn(std::move(waiting), QStringLiteral("Чат: картинка"));
}

}  // namespace features::projects
