#pragma once
// The page on which one note is read and written: icon, title, project,
// attached files and the Markdown body, edited with highlighting and a
// formatting toolbar or read rendered. Nothing is saved while the user
// works: leaving the page with changes saves the note (the back button,
// Escape, Alt+Left, the mouse's back button and closing the window all ask
// first); attachments are uploaded and deleted at once.

#include "core/markdown/markdown_commands.h"
#include "core/markdown/markdown_model.h"
#include "models/note.h"
#include "platform/file_dialogs.h"
#include "platform/providers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPlainTextEdit>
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

using EditTransform = std::function<core::EditValue(const core::EditValue&)>;

// The bar of formatting commands under the body in editing mode.
class FormatToolbar final : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(EditTransform)> onFormat;
    std::function<void()> onLink;
    std::function<void()> onTable;
    std::function<void()> onImage;    // none: the picture button is disabled
    std::function<void()> onDictate;  // none: no dictation button
  };
  static constexpr int kHeight = 48;

  explicit FormatToolbar(Actions actions, QWidget* parent = nullptr);
  // The buttons in their order.
  const QList<QToolButton*>& buttons() const { return buttons_; }
  QToolButton* button(const QString& tooltip) const;
  void setImageEnabled(bool enabled);

 private:
  Actions actions_;
  QList<QToolButton*> buttons_;
  QToolButton* image_ = nullptr;
};

// The body field: Enter continues lists, Shift+Enter is a plain line break.
class NoteBodyField final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit NoteBodyField(QWidget* parent = nullptr);

  // The text as stored: block separators as "\n", every other character kept.
  QString text() const;
  // Loads a text (no undo step, selection not valid).
  void load(const QString& text);
  // Whether the selection was put there by the user (or a command): false
  // until the field first takes focus or the caret is moved.
  bool selectionValid() const { return selectionValid_; }
  // The text and, when valid, the selection.
  core::EditValue value() const;
  // Makes the field hold value: the changed middle is replaced in one edit
  // (one undo step), then the selection is set when given.
  void apply(const core::EditValue& value);
  void invalidateSelection() { selectionValid_ = false; }

 signals:
  void edited();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  bool selectionValid_ = false;
  bool applying_ = false;
};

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
  QCoro::Task<void> link();
  QCoro::Task<void> dictate();
  QCoro::Task<void> table();
  QCoro::Task<void> image();
  QCoro::Task<void> attach();
  void toggleCheck(int line);
  QCoro::Task<void> editTableBlock(core::MdTableBlock block);
  QCoro::Task<QList<models::NoteAttachment>> upload(std::vector<platform::PickedFile> files,
                                                    bool titleFromFile = false);
  QCoro::Task<void> open(models::NoteAttachment attachment);
  QCoro::Task<bool> save();
  QCoro::Task<void> remove();

  // The parts, for tests.
  QLabel* barTitle() const { return barTitle_; }
  QToolButton* pinButton() const { return pin_; }
  QToolButton* attachButton() const { return attach_; }
  QToolButton* deleteButton() const { return delete_; }
  QToolButton* moreButton() const { return more_; }
  QToolButton* iconTile() const { return iconTile_; }
  QLineEdit* titleField() const { return title_; }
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
  bool isSaved() const { return saved_; }
  const models::Note& workingNote() const { return note_; }

  // The icon's name for an attachment's file name, by its extension.
  static QString iconFor(const QString& fileName);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<void> leave(bool closeWindow);
  QCoro::Task<void> pickIcon();
  QCoro::Task<std::optional<QString>> askLink();
  QCoro::Task<void> deleteAttachment(models::NoteAttachment attachment);
  QWidget* buildAppBar();
  QWidget* buildHeader();
  void refreshRights();
  void refresh();
  void refreshIconTile();
  void refreshProjects();
  void refreshAttachments();
  void refreshBody();
  void scheduleViewText();
  bool exists() const;
  // The note with this id as the table holds it now.
  std::optional<models::Note> liveNote() const;
  void closePage();

  platform::ProviderContainer& container_;
  const models::Note opened_;
  models::Note note_;
  // What the form's changes are made on: the note as opened, then as this
  // editor last stored it. A save sends only what differs from it, over the
  // note as the table holds it then (another device may have changed it).
  models::Note base_;
  QString loadedBody_;  // the body as the field held it right after loading
  bool editing_;
  bool canEdit_ = true;
  bool saved_ = false;
  bool uploading_ = false;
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
};

}  // namespace features::notes
