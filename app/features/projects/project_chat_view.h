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

#include "features/projects/chat_composer.h"
#include "features/projects/chat_rows.h"
#include "features/projects/chat_session.h"
#include "features/projects/mention_suggestions.h"
#include "models/chat.h"
#include "platform/clock.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QListView;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace widgets {
class EmptyState;
}

namespace features::projects {

class ChatPictures;
class ChatRowDelegate;

inline constexpr qint64 kChatPollMs = 3000;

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
  ChatSession& session() const { return *session_; }
  QListView* list() const { return list_; }
  ChatRowModel* rowModel() const { return model_; }
  ChatRowDelegate* rowDelegate() const { return delegate_; }
  ChatPictures* pictures() const { return pictures_; }
  widgets::EmptyState* emptyState() const { return empty_; }
  ChatComposer* composer() const { return composer_; }
  MentionSuggestions* suggestions() const { return suggestions_; }
  QToolButton* attachButton() const { return attach_; }
  QToolButton* sendButton() const { return send_; }
  QWidget* editingBar() const { return editingBar_; }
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
  QWidget* buildList();
  QWidget* buildComposer();
  void rebuildSoon();
  void rebuild();
  void applyRows(std::vector<ChatRow> rows);
  void fillToBottom();
  // Measures the rows in view and near it and lays the list out again
  // where their guessed heights were wrong.
  void measureSeen();
  void updateActive();
  void scheduleMarkRead();
  void markRead();
  void tick();
  void onTab(int index);
  void onTextChanged();
  void showSuggestions();
  void refreshPending();
  void refreshComposer();
  void onSessionChanged();
  void styleSendButton();
  void openPicture(const models::ChatAttachment& attachment);
  void openNoticeTask(const ChatRow& row);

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
  MentionSuggestions* suggestions_ = nullptr;
  QWidget* editingBar_ = nullptr;
  QWidget* pendingRow_ = nullptr;
  QHBoxLayout* pendingLayout_ = nullptr;
  QToolButton* attach_ = nullptr;
  ChatComposer* composer_ = nullptr;
  QToolButton* send_ = nullptr;
  QLabel* spinner_ = nullptr;

  ChatSession* session_ = nullptr;
  std::unique_ptr<platform::Timer> timer_;
  std::optional<QString> mentionQuery_;
  bool active_ = false;
  bool rebuildPending_ = false;
  bool markPending_ = false;
  bool stickToBottom_ = true;
  bool relayouting_ = false;
  bool measuring_ = false;

  // The chat as last shown.
  ChatRowsState shown_;
  // Last: its jobs end before any other member goes.
  widgets::Jobs jobs_{this};
};

}  // namespace features::projects
