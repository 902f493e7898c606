#pragma once
// The chat tab of a project screen: the messages (a virtual list, newest at
// the bottom, with day chips, groups and task notices), older history on
// request, the composer with @-mention suggestions, attachments and editing
// of one's own messages, the message menu, and the read mark that drives the
// unread badges. While the chat is really seen (its tab selected, the view
// shown and its window not minimised) it asks the repository for fresh data
// every 3 s and moves the read mark to the newest confirmed message.
//
//   auto* chat = new ProjectChatView(container, projectId, tabBar, 3, page);

#include "features/projects/avatar.h"
#include "features/projects/chat_rows.h"
#include "models/chat.h"
#include "platform/clock.h"
#include "platform/providers.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QListView;
class QListWidget;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace widgets {
class EmptyState;
}

namespace features::projects {

class ChatPictures;
class ChatRowDelegate;

inline constexpr int kChatMaxFiles = 10;
inline constexpr qint64 kChatMaxFileBytes = 20 * 1024 * 1024;
inline constexpr int kChatMaxChars = 4000;
inline constexpr qint64 kChatPollMs = 3000;
inline constexpr int kChatSuggestions = 6;

// The composer's field: 1 to 6 lines, at most 4000 characters (never
// splitting a surrogate pair), Enter without Shift taken by the chat.
class ChatComposer final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit ChatComposer(QWidget* parent = nullptr);

  // The text with "\n" for line breaks.
  QString rawText() const;
  void setRawText(const QString& text, qsizetype cursor = -1);

 signals:
  // Enter or the keypad's Enter without Shift.
  void enterPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void enforceLimit();
  void fitHeight();
};

class ProjectChatView final : public QWidget {
  Q_OBJECT

 public:
  ProjectChatView(platform::ProviderContainer& container, QString projectId, QTabBar* tabs,
                  int tabIndex, QWidget* parent = nullptr);
  ~ProjectChatView() override;

  const QString& projectId() const { return projectId_; }
  int tabIndex() const { return tabIndex_; }
  // Its tab is selected, it is shown and its window is not minimised.
  bool isActive() const;

  // The parts, for tests and the project screen.
  QListView* list() const { return list_; }
  ChatRowModel* rowModel() const { return model_; }
  ChatRowDelegate* rowDelegate() const { return delegate_; }
  ChatPictures* pictures() const { return pictures_; }
  widgets::EmptyState* emptyState() const { return empty_; }
  ChatComposer* composer() const { return composer_; }
  QListWidget* suggestions() const { return suggestions_; }
  QToolButton* attachButton() const { return attach_; }
  QToolButton* sendButton() const { return send_; }
  QWidget* editingBar() const { return editingBar_; }
  QWidget* pendingRow() const { return pendingRow_; }
  const std::vector<models::OutgoingFile>& pendingFiles() const { return pending_; }
  const std::optional<models::ChatMessage>& editing() const { return editing_; }
  const std::optional<QString>& mentionQuery() const { return mentionQuery_; }
  // The nicknames the suggestions show, in order.
  QStringList suggestionNicknames() const;
  bool hasMore() const { return hasMore_; }
  bool isSending() const { return sending_; }
  bool isLoadingOlder() const { return loadingOlder_; }
  bool historyButtonShown() const;

  // What the controls do.
  void insertMention(const QString& nickname);
  void send();
  void attach(bool images);
  void loadOlder();
  // The menu of the message row (a bottom sheet); nothing for a row without one.
  void openMenu(int row);
  void startEditing(const models::ChatMessage& message);
  void cancelEditing();
  void mention(const models::Profile& profile);
  // A click on the row at pos (row coordinates): a picture, a file, the
  // history button or a notice.
  void activate(int row, QPoint pos);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildUi();
  void bindSources();
  void rebuildSoon();
  void rebuild();
  void applyRows(std::vector<ChatRow> rows);
  void fillToBottom();
  void updateActive();
  void scheduleMarkRead();
  void markRead();
  void tick();
  void onTab(int index);
  void onTextChanged();
  void showSuggestions();
  void refreshPending();
  void refreshComposer();
  void styleSendButton();
  void openPicture(const models::ChatAttachment& attachment);
  QCoro::Task<void> sendNow();
  QCoro::Task<void> attachNow(bool images);
  QCoro::Task<void> menuNow(int row);
  QCoro::Task<void> loadOlderNow();
  QCoro::Task<void> deleteNow(QString messageId);

  platform::ProviderContainer& container_;
  QString projectId_;
  QPointer<QTabBar> tabs_;
  int tabIndex_;

  QStackedWidget* stack_ = nullptr;
  QListView* list_ = nullptr;
  ChatRowModel* model_ = nullptr;
  ChatRowDelegate* delegate_ = nullptr;
  ChatPictures* pictures_ = nullptr;
  widgets::EmptyState* empty_ = nullptr;
  QListWidget* suggestions_ = nullptr;
  QWidget* editingBar_ = nullptr;
  QWidget* pendingRow_ = nullptr;
  QHBoxLayout* pendingLayout_ = nullptr;
  QToolButton* attach_ = nullptr;
  ChatComposer* composer_ = nullptr;
  QToolButton* send_ = nullptr;
  QLabel* spinner_ = nullptr;

  std::unique_ptr<platform::Timer> timer_;
  std::vector<models::OutgoingFile> pending_;
  std::optional<models::ChatMessage> editing_;
  std::optional<QString> mentionQuery_;
  QStringList shownSuggestions_;
  bool sending_ = false;
  bool hasMore_ = true;
  bool loadingOlder_ = false;
  bool active_ = false;
  bool rebuildPending_ = false;
  bool markPending_ = false;
  bool stickToBottom_ = true;
  bool relayouting_ = false;

  // The sources as last read.
  data::Rows<models::ChatMessage> messages_;
  std::optional<QString> myId_;
  bool canManage_ = false;
  QSet<QString> memberIds_;
};

}  // namespace features::projects
