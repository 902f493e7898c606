#pragma once
// The page on which one note is read and written: icon, title, project,
// attached files and the Markdown body, edited with highlighting and a
// formatting toolbar or read rendered. Nothing is saved while the user
// works: leaving the page with changes saves the note (the back button,
// Escape, Alt+Left, the mouse's back button and closing the window all ask
// first); attachments are uploaded and deleted at once. What it stores and
// uploads is its session's work (note_session.h); this is the page.

#include "core/markdown/markdown_model.h"
#include "features/notes/format_toolbar.h"
#include "features/notes/note_body_field.h"
#include "features/notes/note_session.h"
#include "models/note.h"
#include "platform/file_dialogs.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace widgets {
class FlowLayout;
}

namespace features::notes {

class MarkdownEditingController;
class MarkdownView;

// An unsaved note of the signed-in user: a fresh v4 id, the given project,
// nothing written, no stamps (so the editor treats it as new).
models::Note newNote(platform::ProviderContainer& container,
                     std::optional<QString> projectId = std::nullopt);

// Pushes the note's page on the navigator of context; returns when it closes.
QCoro::Task<void> openNoteEditor(QWidget* context, platform::ProviderContainer& container,
                                 models::Note note);

class NoteEditor final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMaxWidth = 820;

  NoteEditor(platform::ProviderContainer& container, models::Note note, QWidget* parent = nullptr);
  ~NoteEditor() override;

  // The working note with the fields' title (trimmed) and body.
  models::Note current() const;
  bool dirty() const;
  bool canEdit() const { return canEdit_; }
  bool editing() const { return editing_ && canEdit_; }
  void setEditing(bool on);
  // A request to leave: saves when needed, then closes (or stays on failure).
  void requestLeave();

  // Commands, as the toolbar and the view run them.
  void format(const EditTransform& transform);
  widgets::Job link();
  widgets::Job dictate();
  widgets::Job table();
  widgets::Job image();
  widgets::Job attach();
  void toggleCheck(int line);
  widgets::Job editTableBlock(core::MdTableBlock block);
  QCoro::Task<QList<models::NoteAttachment>> upload(std::vector<platform::PickedFile> files,
                                                    bool titleFromFile = false);
  platform::Work<QList<models::NoteAttachment>> uploadJob(std::vector<platform::PickedFile> files,
                                                          bool titleFromFile);
  widgets::Job open(models::NoteAttachment attachment);
  QCoro::Task<bool> save();
  platform::Work<bool> saveJob();
  widgets::Job remove();

  // The parts, for tests.
  QLabel* barTitle() const { return barTitle_; }
  QToolButton* pinButton() const { return pin_; }
  QToolButton* attachButton() const { return attach_; }
  QToolButton* deleteButton() const { return delete_; }
  QToolButton* moreButton() const { return more_; }
  QToolButton* iconTile() const { return iconTile_; }
  QLineEdit* titleField() const { return title_; }
  // Beside a title longer than the field: puts the whole title in it.
  QToolButton* fullTitleButton() const { return fullTitle_; }
  QComboBox* projectBox() const { return project_; }
  QWidget* modeSwitch() const { return modeSwitch_; }
  QPushButton* editSegment() const { return editSegment_; }
  QPushButton* viewSegment() const { return viewSegment_; }
  NoteBodyField* bodyField() const { return body_; }
  MarkdownView* view() const { return view_; }
  QLabel* blankLabel() const { return blank_; }
  FormatToolbar* toolbar() const { return toolbar_; }
  QWidget* attachmentsRow() const { return attachments_; }
  QList<QPushButton*> attachmentChips() const;
  NoteSession& session() const { return *session_; }

  // The icon's name for an attachment's file name, by its extension.
  static QString iconFor(const QString& fileName);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  widgets::Job leave(bool closeWindow);
  widgets::Job pickIcon();
  QCoro::Task<std::optional<QString>> askLink();
  widgets::Job deleteAttachment(models::NoteAttachment attachment);
  QWidget* buildAppBar();
  QWidget* buildHeader();
  // The title as the field holds it, or whole while the field shows its start.
  QString titleText() const;
  void showFullTitle();
  void refreshRights();
  void refresh();
  void refreshIconTile();
  void refreshProjects();
  void refreshAttachments();
  void refreshBody();
  void scheduleViewText();
  void closePage();

  platform::ProviderContainer& container_;
  NoteSession* session_;
  bool editing_;
  bool canEdit_ = true;
  bool leaving_ = false;
  bool closing_ = false;
  QPointer<QWidget> watchedWindow_;

  QLabel* barTitle_ = nullptr;
  QToolButton* pin_ = nullptr;
  QToolButton* attach_ = nullptr;
  QToolButton* delete_ = nullptr;
  QToolButton* more_ = nullptr;
  QToolButton* iconTile_ = nullptr;
  QLineEdit* title_ = nullptr;
  std::optional<QString> longTitle_;  // whole, while the field shows its start
  QToolButton* fullTitle_ = nullptr;
  QComboBox* project_ = nullptr;
  std::vector<std::optional<QString>> projectIds_;
  QWidget* attachments_ = nullptr;
  widgets::FlowLayout* chipsLayout_ = nullptr;
  QWidget* modeSwitch_ = nullptr;
  QPushButton* editSegment_ = nullptr;
  QPushButton* viewSegment_ = nullptr;
  QStackedWidget* bodyStack_ = nullptr;
  NoteBodyField* body_ = nullptr;
  MarkdownEditingController* controller_ = nullptr;
  MarkdownView* view_ = nullptr;
  QLabel* blank_ = nullptr;
  FormatToolbar* toolbar_ = nullptr;
  bool viewTextQueued_ = false;
  int viewRights_ = -1;  // the rights the view's callbacks were made for
  QString viewText_;     // the text the view shows
  // Last: its jobs end before any other member goes.
  widgets::Jobs jobs_{this};
};

}  // namespace features::notes
