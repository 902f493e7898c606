#pragma once
// The notes of one scope as a searchable grid of cards, with the export of
// what is shown. The notes screen shows it for all, personal or one
// project's notes; the project screen shows it for its project. Cards are
// painted by a delegate over a list model: no widget exists per note, and
// each note's lower-cased texts are kept with its row, so a keystroke only
// compares.

#include "data/app_repository.h"
#include "models/note.h"
#include "models/project.h"
#include "platform/clock.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLineEdit;
class QStackedLayout;
class QToolButton;

namespace widgets {
class AsyncViewBase;
class EmptyState;
}  // namespace widgets

namespace features::notes {

// One card's facts. Its texts are made the first time they are needed (the
// card is painted, a search looks at it): a heavy user's notes cost nothing
// before their cards are seen.
struct NoteCardRow {
  std::shared_ptr<const models::Note> note;
  const platform::Clock* clock = nullptr;
  int attachments = 0;
  std::shared_ptr<const models::Project> project;

  // The start of the plain body, enough for five lines.
  const QString& preview() const;
  // The day of the last change, empty without one.
  const QString& day() const;
  // Whether the title, the plain body or the Markdown source holds the
  // (lower-cased) query, in any case.
  bool matches(const QString& query) const;

 private:
  mutable std::optional<QString> preview_;
  mutable std::optional<QString> day_;
};

// Pinned first, then newest change first; no change time is the oldest.
bool noteShownBefore(const models::Note& a, const models::Note& b);
// clamp(floor(logical width / 300), 1, 5).
int notesGridColumns(double logicalWidth);

class NotesModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit NotesModel(std::shared_ptr<platform::Clock> clock, QObject* parent = nullptr);

  // The scope's notes (any order); rows are kept for notes that did not change.
  void setNotes(const data::Rows<models::Note>& notes);
  void setAttachmentCounts(const QHash<QString, int>& counts);
  void setProjects(const QHash<QString, std::shared_ptr<const models::Project>>& projects,
                   bool showProject);
  // Lower-cased; refilters.
  void setQuery(const QString& query);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const NoteCardRow& row(int index) const { return *shown_[size_t(index)]; }
  QList<models::Note> shownNotes() const;

 private:
  void refilter();
  std::vector<std::shared_ptr<NoteCardRow>> all_;  // in the grid's order
  std::vector<const NoteCardRow*> shown_;
  // What new and changed notes' rows take as they are made.
  QHash<QString, int> attachmentCounts_;
  QHash<QString, std::shared_ptr<const models::Project>> projects_;
  bool showProject_ = false;
  QString query_;
  std::shared_ptr<platform::Clock> clock_;
};

class NoteCardDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit NoteCardDelegate(QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setCellSize(QSize size) { cell_ = size; }
  static constexpr int kCardHeight = 170;
  static constexpr int kGap = 8;

 private:
  QSize cell_;
};

// The cards' list: as many columns as the width takes.
class NotesCardList final : public QListView {
  Q_OBJECT

 public:
  explicit NotesCardList(QWidget* parent = nullptr);
  int columns() const { return columns_; }
  NoteCardDelegate* cardDelegate() const { return delegate_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  NoteCardDelegate* delegate_;
  int columns_ = 1;
};

class NotesGrid final : public QWidget {
  Q_OBJECT

 public:
  NotesGrid(platform::ProviderContainer& container, std::optional<QString> projectId,
            bool personalOnly, bool showProject, QWidget* parent = nullptr);

  const std::optional<QString>& projectId() const { return projectId_; }
  bool personalOnly() const { return personalOnly_; }
  bool showProject() const { return showProject_; }

  QLineEdit* searchField() const { return search_; }
  QToolButton* moreButton() const { return more_; }
  QAction* exportAction() const { return export_; }
  widgets::AsyncViewBase* async() const { return async_; }
  NotesCardList* list() const { return list_; }
  NotesModel* model() const { return model_; }
  widgets::EmptyState* emptyState() const { return empty_; }
  // The name the export gives its archive: "Личные", the project's, or none.
  QString scopeName() const;
  QList<models::Note> shownNotes() const { return model_->shownNotes(); }

 private:
  QWidget* buildContent();
  void takeNotes(const data::Rows<models::Note>& notes);
  void refreshShown();
  void exportShown();

  platform::ProviderContainer& container_;
  std::optional<QString> projectId_;
  bool personalOnly_;
  bool showProject_;
  QLineEdit* search_;
  QToolButton* more_;
  QAction* export_;
  widgets::AsyncViewBase* async_ = nullptr;
  QWidget* content_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  NotesCardList* list_ = nullptr;
  NotesModel* model_;
  widgets::EmptyState* empty_ = nullptr;
  widgets::Jobs jobs_{this};
};

}  // namespace features::notes
