/*
 * Lets the user edit a list of board columns in a modal dialog and returns the new list to an
 * awaiting caller. The columns and the texts being typed sit in two vectors with the same order,
 * and the row widgets are thrown away and built again from them after an add, a move or a
 * deletion. Typed text therefore has to be gathered from the fields before the vectors change.
 * Saving checks the list first and keeps the dialog open when the check fails.
 */
#include "features/tasks/board_columns_dialog.h"

#include "l10n/l10n.h"
#include "models/json.h"
#include "widgets/content_scroll_area.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/route.h"
#include "widgets/safe_text.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace features::tasks {

using models::BoardColumn;

namespace {

// The context gives the scale and the theme colour but does not become the parent; the button gets
// its parent when it is added to a row's layout.
QToolButton* smallButton(const QString& icon, const QString& tooltip, const QWidget* context) {
  auto* button = new QToolButton;
  button->setAutoRaise(true);
  const widgets::Metrics m = widgets::Metrics::of(context);
  button->setIcon(
      widgets::icon(icon, widgets::roleColor(widgets::Theme::scheme(context).onSurfaceVariant)));
  button->setIconSize(QSize(m.px(18), m.px(18)));
  widgets::setToolTipText(button, tooltip);
  button->setAccessibleName(tooltip);
  return button;
}

}  // namespace

BoardColumnsEditor::BoardColumnsEditor(std::vector<BoardColumn> columns, QWidget* parent)
    : widgets::DialogBox(l10n::tr("Колонки доски"), parent), columns_(std::move(columns)) {
  setObjectName(QStringLiteral("boardColumnsDialog"));
  for (const BoardColumn& column : columns_) {
    texts_.push_back(column.label());
    // Keyed by id, so moves and deletions do not disturb it. A column added later has no entry,
    // and result() then judges it by its present label.
    shownLabels_.insert(column.id, column.label());
  }

  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* rowsBox = new QWidget;
  rowsLayout_ = new QVBoxLayout(rowsBox);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(6);
  auto* scroll = new widgets::ContentScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(rowsBox);
  scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);

  // Above the rows: a new row grows the dialog downwards (its top stays),
  // so the button stays under the pointer for the next click.
  auto* above = new QHBoxLayout;
  add_ = new QPushButton(l10n::tr("Колонка"));
  add_->setObjectName(QStringLiteral("addColumn"));
  add_->setIcon(widgets::icon(QStringLiteral("add"),
                              widgets::roleColor(widgets::Theme::scheme(this).primary)));
  widgets::setVariant(add_, widgets::ButtonVariant::text);
  above->addWidget(add_);
  above->addStretch(1);
  auto* hint = widgets::plainLabel(l10n::tr("✓ — колонка выполненных"));
  widgets::setTextRole(hint, widgets::TextRole::labelSmall);
  widgets::setStyleProperty(hint, "muted", true);
  above->addWidget(hint);
  layout->addLayout(above);
  layout->addWidget(scroll, 1);
  setContentWidth(460);
  addContent(content);

  defaults_ = addLeadingButton(l10n::tr("По умолчанию"), widgets::ButtonVariant::text);
  defaults_->setObjectName(QStringLiteral("defaultColumns"));
  cancel_ = addButton(l10n::tr("Отмена"), widgets::ButtonVariant::text);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  save_ = addButton(l10n::tr("Сохранить"), widgets::ButtonVariant::filled);
  save_->setObjectName(QStringLiteral("saveButton"));
  setDefaultButton(save_);

  // With open, open, done the new column goes in at index 2, before the done one; with open, done,
  // open it goes in at 3, and with done columns alone at 0. The focus is set after rebuild(),
  // because the field for that index does not exist before.
  connect(add_, &QPushButton::clicked, this, [this] {
    takeTexts();
    // After the last open column, so done columns stay at the end.
    size_t at = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (!columns_[i].done) at = i + 1;
    }
    const QString name = l10n::tr("Новая колонка");
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(at), BoardColumn::create(name));
    texts_.insert(texts_.begin() + static_cast<std::ptrdiff_t>(at), name);
    rebuild();
    field(static_cast<int>(at))->setFocus();
    field(static_cast<int>(at))->selectAll();
  });
  // Closes at once with the default list: the edits are dropped, and result() is not asked.
  connect(defaults_, &QPushButton::clicked, this,
          [this] { widgets::closeWith(this, models::defaultBoardColumns()); });
  connect(cancel_, &QPushButton::clicked, this, [this] { widgets::dismiss(this); });
  connect(save_, &QPushButton::clicked, this, [this] {
    if (auto columns = result()) widgets::closeWith(this, std::move(*columns));
  });
  rebuild();
}

// Has to run while rows_ still matches columns_ and texts_ index by index, so before an insert,
// swap or erase. It also catches text that was set by code, for which textEdited is not emitted.
void BoardColumnsEditor::takeTexts() {
  for (size_t i = 0; i < rows_.size(); ++i) texts_[i] = rows_[i].field->text();
}

// Makes the rows anew instead of moving them, because the handlers below capture their index i and
// the enabled states depend on position and count. Texts come from texts_, so whatever was not
// taken over before this call is lost.
void BoardColumnsEditor::rebuild() {
  for (Row& row : rows_) delete row.widget;
  rows_.clear();
  for (size_t i = 0; i < columns_.size(); ++i) {
    Row row;
    row.widget = new QWidget;
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    row.field = new QLineEdit(texts_[i]);
    row.field->setObjectName(QStringLiteral("columnName"));
    widgets::limitLength(row.field, widgets::text_limits::name);
    row.field->setAccessibleName(l10n::tr("Колонка"));
    line->addWidget(row.field, 1);
    row.done = new QCheckBox;
    row.done->setChecked(columns_[i].done);
    widgets::setToolTipText(row.done, l10n::tr("Задачи в этой колонке выполнены"));
    row.done->setAccessibleName(l10n::tr("Задачи в этой колонке выполнены"));
    line->addWidget(row.done);
    row.left = smallButton(QStringLiteral("arrow_upward"), l10n::tr("Левее"), this);
    row.left->setEnabled(i > 0);
    line->addWidget(row.left);
    row.remove = smallButton(QStringLiteral("delete"), l10n::tr("Удалить колонку"), this);
    // Two columns are the least that can pass result(), which wants one open and one done.
    row.remove->setEnabled(columns_.size() > 2);
    line->addWidget(row.remove);
    connect(row.field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      if (i < texts_.size()) texts_[i] = text;
    });
    // The mark goes straight into columns_, so unlike the text it needs no gathering before a
    // rebuild.
    connect(row.done, &QCheckBox::toggled, this, [this, i](bool on) {
      if (i < columns_.size()) columns_[i] = columns_[i].copyWith({.done = on});
    });
    connect(row.left, &QToolButton::clicked, this, [this, i] {
      if (i == 0 || i >= columns_.size()) return;
      takeTexts();
      // Both vectors swap together; otherwise a column would take on its neighbour's typed name.
      std::swap(columns_[i], columns_[i - 1]);
      std::swap(texts_[i], texts_[i - 1]);
      rebuild();
    });
    connect(row.remove, &QToolButton::clicked, this, [this, i] {
      if (columns_.size() <= 2 || i >= columns_.size()) return;
      takeTexts();
      columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(i));
      texts_.erase(texts_.begin() + static_cast<std::ptrdiff_t>(i));
      rebuild();
    });
    rowsLayout_->addWidget(row.widget);
    rows_.push_back(row);
  }
}

// Reads the names from the fields and the done marks from columns_, and builds a copy, so a failed
// check leaves the editor as it was. A name of spaces alone trims to empty and gets the
// placeholder.
std::optional<std::vector<BoardColumn>> BoardColumnsEditor::result() const {
  std::vector<BoardColumn> out;
  bool open = false;
  bool done = false;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const QString text = models::trimText(rows_[i].field->text());
    BoardColumn column = columns_[i];
    if (text.isEmpty()) {
      column.name = l10n::tr("Без названия");
    } else if (text != column.label() && text != shownLabels_.value(column.id)) {
      // The label of a default column is its translation: leaving it as
      // shown keeps the stored name.
      column.name = text;
    }
    (column.done ? done : open) = true;
    out.push_back(std::move(column));
  }
  // Two open columns leave done false, so the message appears and the save button's handler does
  // not close the dialog.
  if (!open || !done) {
    widgets::showMessage(this,
                         l10n::tr("Нужна хотя бы одна обычная колонка и одна колонка «выполнено»"));
    return std::nullopt;
  }
  return out;
}

QCoro::Task<std::optional<std::vector<BoardColumn>>> editBoardColumns(
    QWidget* context, std::vector<BoardColumn> columns) {
  // The list is moved into the editor, so the caller's own columns change only if it stores the
  // answer. Save closes with the same vector type that openAs names below; an empty optional
  // stands for no answer.
  auto* editor = new BoardColumnsEditor(std::move(columns));
  widgets::ModalOptions options;
  options.owner = context;
  options.maxWidth = 560;
  QCoro::Task<std::optional<std::vector<BoardColumn>>> answer =
      widgets::ModalLayer::of(context)->openAs<std::vector<BoardColumn>>(editor, options);
  co_return co_await std::move(answer);
}

}  // namespace features::tasks
