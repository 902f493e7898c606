#pragma once
// What the rows of a list over a model (the task list, board, matrix and
// archive, the notes grid, the day agenda) give keyboard and assistive-tool
// users: Enter does what a tap on the row does, Space what a tap on its done
// mark does (or the tap, on a row without one), and the view's accessible
// interface has one child per row with the row's press, focus and toggle
// actions.
//
// A row reads its name from Qt::AccessibleTextRole (else Qt::DisplayRole),
// its description from Qt::AccessibleDescriptionRole and its done state from
// Qt::CheckStateRole. A row without a name (a space at the end, a drop slot)
// is no item and is not exposed; a row the model does not enable (a heading)
// is exposed as text that takes no focus.

#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemView;

namespace widgets {

struct RowActions {
  // A tap on the row.
  std::function<void(const QModelIndex&)> open{};
  // A tap on the row's done mark; rows with a check state only.
  std::function<void(const QModelIndex&)> toggle{};
  // What the toggle does, named for assistive tools; empty where the user
  // may not tick the row (no toggle action is offered then).
  std::function<QString(const QModelIndex&)> toggleName{};
  // Whether the row is the current one of a choice (the section shown);
  // null where the rows are no choice.
  std::function<bool(const QModelIndex&)> selected{};
  // Further actions a row offers beside its tap (a task's "Подтвердить"),
  // named as the row shows them; none where empty.
  std::function<QStringList(const QModelIndex&)> moreNames{};
  std::function<void(const QModelIndex&, const QString& name)> more{};
};

// Call before the view is first shown; a stock interface that assistive tools
// had the view make before is replaced.
void setRowActions(QAbstractItemView* view, RowActions actions);

}  // namespace widgets
