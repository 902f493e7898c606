/*
 * Turns the task tree into a flat list of rows, keeps the list model in step with it, and measures
 * and paints the rows. buildListRows() makes the whole list for setRows(), while followListRows()
 * tries to apply only the keeper's recorded changes and returns false when the list has to be
 * built anew. Rows enter the model with just their place in the tree; TaskListModel::row() fills
 * in facts and meta items on first use, so the delegate must get its rows through it. sizeHint()
 * and paint() share geometry(), which keeps the measured height and the drawn content in
 * agreement.
 */
#include "features/tasks/task_list_rows.h"

#include "features/tasks/task_tree.h"

#include "l10n/l10n.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"
#include "widgets/wrapped_text.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace features::tasks {

namespace {

// Sizes before scaling: geometry() and paint() pass them through Metrics::scaled(), so they are
// not device pixels. kTitleLines is a plain count.
constexpr double kToggleWidth = 28;
constexpr double kCheckWidth = 40;
constexpr double kPendingWidth = 48;
constexpr double kLevelWidth = 32;
constexpr double kLevelGap = 8;
constexpr double kPadding = 10;
constexpr double kMinHeight = 48;
constexpr double kMetaIcon = 14;
constexpr int kTitleLines = 3;

// Depth first, with a stack of its own: a long chain of subtasks cannot
// exhaust the call stack.
void addRowsOf(const TaskNode& root, const ListRowsInput& input, std::vector<TaskListRow>& out) {
  // The stack points into the tree's nodes, so the tree must not change during the walk. The rows
  // themselves take only the task pointer, not the node.
  std::vector<std::pair<const TaskNode*, int>> stack{{&root, 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    TaskListRow row;
    row.kind = TaskListRow::Kind::task;
    row.key = node->task->id;
    row.task = node->task;
    row.depth = depth;
    row.hasChildren = !node->children.empty();
    // An id in the collapsed set counts only while the task has children; a leaf is not marked
    // collapsed.
    row.collapsed = row.hasChildren && input.collapsed.contains(node->task->id);
    row.doneChildren = node->doneCount();
    row.childCount = static_cast<int>(node->children.size());
    const bool expand = row.hasChildren && !row.collapsed;
    out.push_back(std::move(row));
    if (!expand) continue;
    // Pushed in reverse so that the first child is popped first: with children A and B, B goes on
    // before A, and A comes out with its whole subtree ahead of B.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      stack.emplace_back(&*it, depth + 1);
    }
  }
}

// Counts nodes under collapsed tasks too, so the result is an upper bound for the task rows, good
// enough to reserve space with.
size_t countNodes(const std::vector<TaskNode>& nodes) {
  size_t n = 0;
  std::vector<const TaskNode*> stack;
  for (const TaskNode& node : nodes) stack.push_back(&node);
  while (!stack.empty()) {
    const TaskNode* node = stack.back();
    stack.pop_back();
    ++n;
    for (const TaskNode& child : node->children) stack.push_back(&child);
  }
  return n;
}

}  // namespace

// Fills the fields of a row that depend on the facts source rather than on the tree. It writes
// through a const reference because row() completes rows on reading; sameRow() leaves these fields
// out for the same reason. The meta items appear in the order they are pushed here.
void completeRow(const TaskListRow& row, FactsSource& source, const core::ColorScheme& scheme,
                 bool showProject) {
  // Set before the kind is checked, so that headers and the tail, which have no facts, are not
  // tried again on every read.
  row.ready = true;
  if (row.kind != TaskListRow::Kind::task) return;
  row.facts = source.factsOf(row.task);
  row.meta.clear();
  const models::Task& t = *row.task;
  const QColor outline = outlineColor(scheme);
  const TaskFacts& f = row.facts;
  auto plain = [&row](QString icon, QString text, QColor color) {
    row.meta.push_back({MetaItem::Kind::plain, std::move(icon), std::move(text), color});
  };
  if (t.dueAt) {
    plain(QStringLiteral("event"), f.dueText,
          f.overdue ? widgets::roleColor(scheme.error) : outline);
  }
  if (t.isRecurring()) plain(QStringLiteral("repeat"), {}, outline);
  if (t.remindAt && !t.isDone) plain(QStringLiteral("notifications"), {}, outline);
  // Shows done over direct children, for example "2/5"; a task with a pending mark shows no count.
  if (row.hasChildren && !f.pending) {
    plain(QStringLiteral("checklist"),
          QString::number(row.doneChildren) + u'/' + QString::number(row.childCount), outline);
  }
  // Only root rows name the project: a subtask lives in its parent's project, so the name would
  // just repeat down the tree.
  if (showProject && row.depth == 0 && f.project) {
    plain(QStringLiteral("folder"), f.project->name,
          projectTextColor(f.project->color, scheme.surface));
  }
  if (f.assignee) plain(QStringLiteral("person"), *f.assignee, outline);
  if (!t.notes.isEmpty()) plain(QStringLiteral("notes"), {}, outline);
  if (f.attachments > 0) {
    plain(QStringLiteral("attach_file"), QString::number(f.attachments), outline);
  }
  if (t.requiresConfirmation && !t.isDone) plain(QStringLiteral("verified"), {}, outline);
  if (f.awaiting) row.meta.push_back({MetaItem::Kind::badge, {}, {}, outline});
  if (f.canConfirm) {
    row.meta.push_back({MetaItem::Kind::confirm, {}, l10n::tr("Подтвердить"), outline});
  }
}

// The order is fixed: active tasks (under day headers when grouped), then the done header and its
// tasks if there are done ones, then the tail. input.tree must not be null. The tail is added even
// to an empty list, and followListRows() relies on it being last.
std::vector<TaskListRow> buildListRows(const ListRowsInput& input) {
  std::vector<TaskListRow> rows;
  const TaskTree& tree = *input.tree;
  // Rows are large: growing the vector would copy them several times over.
  rows.reserve(countNodes(tree.active) + countNodes(tree.done) + 64);
  if (input.groupByDay) {
    for (const TaskDayGroup& group : groupByDay(tree.active, input.now)) {
      TaskListRow header;
      header.kind = TaskListRow::Kind::section;
      // The leading control character sets the header's key apart from the task ids that serve as
      // keys of the other rows.
      header.key = QStringLiteral("\x01section ") + QString::number(group.key);
      // Counts the root tasks of the group; their subtasks are not included.
      header.text = group.title + QStringLiteral(" · ") + QString::number(group.nodes.size());
      header.error = group.key < 0;
      rows.push_back(std::move(header));
      for (const TaskNode& node : group.nodes) addRowsOf(node, input, rows);
    }
  } else {
    for (const TaskNode& node : tree.active) addRowsOf(node, input, rows);
  }
  if (!tree.done.empty()) {
    TaskListRow header;
    header.kind = TaskListRow::Kind::doneHeader;
    header.key = QStringLiteral("\x01done");
    header.text = l10n::tr("Выполнено ({n})", {{"n", QString::number(tree.done.size())}});
    header.shown = input.showDone;
    rows.push_back(std::move(header));
    if (input.showDone) {
      for (const TaskNode& node : tree.done) addRowsOf(node, input, rows);
    }
  }
  TaskListRow tail;
  tail.kind = TaskListRow::Kind::tail;
  tail.key = QStringLiteral("\x01tail");
  rows.push_back(std::move(tail));
  return rows;
}

// ---- model ----------------------------------------------------------------------

bool sameRow(const TaskListRow& a, const TaskListRow& b) {
  // Compares what the list builders set and nothing that completeRow() or sizeHint() fills in
  // later. The task is compared by pointer, so a replaced record counts as a change even when its
  // fields are equal. The key is left out because callers have already matched the rows by it.
  return a.kind == b.kind && a.task == b.task && a.text == b.text && a.error == b.error &&
         a.shown == b.shown && a.depth == b.depth && a.hasChildren == b.hasChildren &&
         a.collapsed == b.collapsed && a.doneChildren == b.doneChildren &&
         a.childCount == b.childCount;
}

void TaskListModel::setRows(std::vector<TaskListRow> rows, std::shared_ptr<FactsSource> facts,
                            core::ColorScheme scheme, bool showProject) {
  // renewFacts() runs before the body of takeRows(), so rows that survive the update are already
  // marked stale when the model compares and keeps them.
  takeRows(std::move(rows), renewFacts(std::move(facts), scheme, showProject));
}

bool TaskListModel::renewFacts(std::shared_ptr<FactsSource> facts, core::ColorScheme scheme,
                               bool showProject) {
  // The comparison has to come before the two assignments below, which would make it true every
  // time.
  const bool factsHold =
      facts_.renew(std::move(facts), scheme == scheme_ && showProject == showProject_);
  scheme_ = scheme;
  showProject_ = showProject;
  if (!factsHold) {
    // Rows kept are read again when next shown, and measured again.
    for (const TaskListRow& r : this->rows()) {
      r.ready = false;
      // No viewport is -1 wide, so the next sizeHint() measures the row again.
      r.cachedWidth = -1;
    }
  }
  return factsHold;
}

void TaskListModel::takeRows(std::vector<TaskListRow> rows, bool factsHold) {
  updateRows(
      std::move(rows), [](const TaskListRow& r) -> const QString& { return r.key; }, sameRow);
  // Kept rows may now have other heights although no row was inserted or removed; the layout
  // signals make the view ask for sizes again.
  if (!factsHold && rowCount() > 0) {
    emit layoutAboutToBeChanged();
    emit layoutChanged();
  }
}

namespace {

// A run of rows of the model: a root task's row and its subtree's.
struct Block {
  // Null for the done header's block and for blocks whose rows have left the model; find() is
  // called with real tasks only, so it does not return those.
  const models::Task* root = nullptr;
  int start = 0;
  int end = 0;  // past the last row
};

// Keeps the blocks' places as rows are removed or inserted before them.
struct Places {
  std::vector<Block> blocks;
  // Takes the half-open range of rows that left. After removed(2, 5) a block at 5..7 stands at
  // 2..4. A block parked at -1 is not touched, here or in inserted().
  void removed(int start, int end) {
    for (Block& b : blocks) {
      if (b.start >= end) {
        b.start -= end - start;
        b.end -= end - start;
      }
    }
  }
  // A block that starts exactly at the insertion point moves down, while one that ends there keeps
  // its end, so new rows do not become part of the block before them.
  void inserted(int at, int count) {
    for (Block& b : blocks) {
      if (b.start >= at) {
        b.start += count;
        b.end += count;
      }
    }
  }
  Block* find(const models::Task* root) {
    for (Block& b : blocks)
      if (b.root == root) return &b;
    return nullptr;
  }
};

}  // namespace

// Applies the keeper's changes to the model in place, so that untouched rows keep their facts and
// measured heights. It first works out which root trees changed and where they belong, then
// removes, inserts, moves or rewrites their blocks. Every return of false comes before the first
// change to the model, so the caller can still build the whole list from an untouched state.
bool followListRows(TaskListModel& model, const ListRowsInput& input,
                    const TaskTreeKeeper& keeper) {
  using models::Task;
  const auto* changes = keeper.followedChanges();
  if (!changes || input.groupByDay || !input.tree) return false;
  const TaskTree& tree = *input.tree;
  const std::vector<TaskListRow>& rows = model.rows();
  if (rows.empty() || rows.back().kind != TaskListRow::Kind::tail) return false;
  if (tree.active.empty() && tree.done.empty()) return false;

  // The roots whose trees changed: the record the rows hold, and the one
  // the tree holds now (null where there is none).
  struct Root {
    const Task* before = nullptr;
    models::TaskPtr after;
  };
  QHash<QString, const Task*> changedBefore;
  for (const data::RowChange<Task>& change : *changes) {
    changedBefore.insert(change.key, change.before.get());
  }
  QHash<QString, Root> roots;
  for (const data::RowChange<Task>& change : *changes) {
    QString id;
    if (change.after) {
      const models::TaskPtr root = keeper.rootOf(change.key);
      if (!root) continue;  // in a loop of parents, never shown
      // A deleted subtask changes the tree of the root its parent has now; if that root cannot be
      // found, the deleted task is treated as a root itself.
      id = root->id;
    } else if (change.before->parentId && keeper.rootOf(*change.before->parentId)) {
      id = keeper.rootOf(*change.before->parentId)->id;
    } else {
      id = change.key;  // a root gone
    }
    // Several changes in one tree lead to the same root, which is handled once.
    if (roots.contains(id)) continue;
    Root root;
    const auto was = changedBefore.constFind(id);
    root.after = keeper.rootOf(id);
    // If only a subtask changed, its root is not among the changes and before equals after. If the
    // root itself changed, this is its old record, the one the rows still hold, or null when the
    // root is new.
    root.before = was != changedBefore.constEnd() ? *was : root.after.get();
    roots.insert(id, root);
  }

  // Where the changed roots stand in the tree now, in its order, and the
  // root before each.
  struct Placed {
    const TaskNode* node = nullptr;
    const Task* previous = nullptr;  // null: the first of its section
    bool done = false;
  };
  std::vector<Placed> placed;
  QSet<const Task*> afterRoots;
  for (const Root& root : std::as_const(roots))
    if (root.after) afterRoots.insert(root.after.get());
  const auto place = [&](const std::vector<TaskNode>& section, bool done) {
    for (std::size_t k = 0; k < section.size() && !afterRoots.isEmpty(); ++k) {
      if (!afterRoots.contains(section[k].task.get())) continue;
      placed.push_back({&section[k], k > 0 ? section[k - 1].task.get() : nullptr, done});
    }
  };
  place(tree.active, false);
  // With the done section closed, a root that is now done gets no place and is removed below like
  // one that has left the tree.
  if (input.showDone) place(tree.done, true);

  // One pass over the rows: the blocks of the changed roots as they were,
  // of the roots before the changed ones, and the done section's header.
  QSet<const Task*> wanted;
  // The rows still hold the old records, so changed roots are looked up by before and not by
  // after.
  for (const Root& root : std::as_const(roots))
    if (root.before) wanted.insert(root.before);
  for (const Placed& p : placed)
    if (p.previous) wanted.insert(p.previous);
  Places places;
  int doneHeader = -1;
  const int n = static_cast<int>(rows.size());
  for (int i = 0; i < n; ++i) {
    const TaskListRow& row = rows[static_cast<std::size_t>(i)];
    if (row.kind == TaskListRow::Kind::section) return false;
    if (row.kind == TaskListRow::Kind::doneHeader) doneHeader = i;
    if (row.kind != TaskListRow::Kind::task || row.depth != 0 || !wanted.contains(row.task.get())) {
      continue;
    }
    // A block runs to the next row that is not a deeper task: depths 0, 1, 2, 0 at rows 3 to 6
    // give a block with start 3 and end 6.
    int end = i + 1;
    while (end < n && rows[static_cast<std::size_t>(end)].kind == TaskListRow::Kind::task &&
           rows[static_cast<std::size_t>(end)].depth > 0) {
      ++end;
    }
    places.blocks.push_back({row.task.get(), i, end});
  }
  // The done header would have to appear or disappear, which is left to a full build.
  if ((doneHeader >= 0) == tree.done.empty()) return false;
  for (const Placed& p : placed) {
    // A root before a changed one that is itself unchanged must be there.
    if (p.previous && !afterRoots.contains(p.previous) && !places.find(p.previous)) return false;
  }
  // The header as a block of its own, to keep its place.
  const std::size_t header = places.blocks.size();
  // Reached later by index, since adding blocks may reallocate the vector. Without a done section
  // it starts at -1 and is not used, because no placed root is then done.
  places.blocks.push_back({nullptr, doneHeader, doneHeader + 1});

  // The done section's count first: its row stays where it is.
  if (doneHeader >= 0) {
    TaskListRow next;
    next.kind = TaskListRow::Kind::doneHeader;
    next.key = QStringLiteral("\x01done");
    next.text = l10n::tr("Выполнено ({n})", {{"n", QString::number(tree.done.size())}});
    next.shown = input.showDone;
    if (!sameRow(rows[static_cast<std::size_t>(doneHeader)], next)) {
      model.replaceRow(doneHeader, std::move(next));
    }
  }

  // The changed roots no longer shown leave.
  QSet<const Task*> shown;
  for (const Placed& p : placed) shown.insert(p.node->task.get());
  for (const Root& root : std::as_const(roots)) {
    if (!root.before || (root.after && shown.contains(root.after.get()))) continue;
    if (Block* block = places.find(root.before)) {
      // Copied because the block is parked at -1 before its old range is used to shift the others.
      // removeRowRange() takes the last row inclusively, hence end - 1.
      const Block gone = *block;
      model.removeRowRange(gone.start, gone.end - 1);
      block->root = nullptr;
      block->start = block->end = -1;
      places.removed(gone.start, gone.end);
    }
  }

  // The shown ones, in the tree's order, each after the root before it.
  for (const Placed& p : placed) {
    // Row 0 suits the first active root, as there are no day headers here. The first done root
    // goes right below the done header.
    int at = 0;
    if (p.previous) {
      at = places.find(p.previous)->end;
    } else if (p.done) {
      at = places.blocks[header].end;
    }
    std::vector<TaskListRow> fresh;
    addRowsOf(*p.node, input, fresh);
    const int count = static_cast<int>(fresh.size());
    const Task* before = roots.value(p.node->task->id).before;
    Block* block = before ? places.find(before) : nullptr;
    // A new root, or one that had no rows until now, for example because the done section was
    // closed. Its block is recorded so that the root after it can find its place.
    if (!block) {
      model.insertRowRange(at, std::move(fresh));
      places.inserted(at, count);
      places.blocks.push_back({p.node->task.get(), at, at + count});
      continue;
    }
    // Its rows as they were: to their place, then changed in it.
    const Block old = *block;
    const int length = old.end - old.start;
    // Both values mean that the block already stands where it belongs.
    if (at != old.start && at != old.end) {
      model.moveRowRange(old.start, old.end - 1, at);
      block->start = block->end = -1;
      places.removed(old.start, old.end);
      // The target was counted with the block still in its old place. Moving rows 2 to 4 to 8
      // gives 8 - 3 = 5, so the block ends up at 5..8.
      if (at > old.start) at -= length;
      places.inserted(at, length);
      block->start = at;
      block->end = at + length;
    }
    const int start = block->start;
    // With the same keys in the same order only the rows that differ are replaced. Otherwise a
    // subtask was added, removed, reordered or folded, and the whole block is exchanged.
    bool sameKeys = length == count;
    for (int k = 0; sameKeys && k < count; ++k) {
      sameKeys = model.rows()[static_cast<std::size_t>(start + k)].key ==
                 fresh[static_cast<std::size_t>(k)].key;
    }
    if (sameKeys) {
      for (int k = 0; k < count; ++k) {
        if (!sameRow(model.rows()[static_cast<std::size_t>(start + k)],
                     fresh[static_cast<std::size_t>(k)])) {
          model.replaceRow(start + k, std::move(fresh[static_cast<std::size_t>(k)]));
        }
      }
    } else {
      model.removeRowRange(start, start + length - 1);
      block->start = block->end = -1;
      places.removed(start, start + length);
      model.insertRowRange(start, std::move(fresh));
      places.inserted(start, count);
      block->start = start;
      block->end = start + count;
    }
    // From here on the block answers to the new record, which is what the next placed root holds
    // as its previous.
    block->root = p.node->task.get();
  }
  return true;
}

// The one way to read a completed row. Without a facts source the row is returned as it is and
// tried again on the next call. The task read is reported to facts_, except for headers and the
// tail, which have none.
const TaskListRow& TaskListModel::row(int i) const {
  const TaskListRow& r = rows()[static_cast<size_t>(i)];
  if (!r.ready && facts_.source()) {
    completeRow(r, *facts_.source(), scheme_, showProject_);
    if (r.task) facts_.noteRead(*r.task);
  }
  return r;
}

QVariant TaskListModel::rowData(int i, int role) const {
  const TaskListRow& r = row(i);
  if (r.kind == TaskListRow::Kind::task) return taskRowData(r.facts, role);
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return r.text;
  return {};
}

// ---- delegate -------------------------------------------------------------------

ListFonts listFonts(const QWidget* view) {
  const widgets::Metrics m = widgets::Metrics::of(view);
  const QFont base = view->font();
  ListFonts f;
  f.title = m.font(widgets::TextRole::body, base);
  f.meta = m.font(widgets::TextRole::labelSmall, base);
  f.header = m.font(widgets::TextRole::titleSmall, base);
  f.button = m.font(widgets::TextRole::labelLarge, base);
  return f;
}

TaskListDelegate::TaskListDelegate(TaskListModel* model, QWidget* view)
    : QStyledItemDelegate(view), model_(model), view_(view) {}

// Lays out one row for a given rectangle; a task row must have been completed, since its facts are
// read here. Only the position and width of the rectangle matter: the height is a result, which is
// why sizeHint() can pass any height.
TaskRowGeometry TaskListDelegate::geometry(const TaskListRow& row, const QRect& full) const {
  const widgets::Metrics m = widgets::Metrics::of(view_);
  // The column is at most 900 wide, in the middle of the list.
  const int maxWidth = m.px(900);
  // At scale 1 a list 1200 wide gives a column 900 wide that starts 150 from the left.
  const QRect rect = full.width() > maxWidth ? QRect(full.left() + (full.width() - maxWidth) / 2,
                                                     full.top(), maxWidth, full.height())
                                             : full;
  const ListFonts fonts = listFonts(view_);
  TaskRowGeometry g;
  switch (row.kind) {
    case TaskListRow::Kind::tail:
      g.height = m.px(96);
      return g;
    case TaskListRow::Kind::section:
    case TaskListRow::Kind::doneHeader: {
      g.height = m.px(44);
      if (row.kind == TaskListRow::Kind::doneHeader) {
        const QString label = row.shown ? l10n::tr("Скрыть") : l10n::tr("Показать");
        const double w = QFontMetricsF(fonts.button).horizontalAdvance(label) + m.scaled(24);
        g.button = QRectF(rect.right() - m.scaled(8) - w, rect.top() + m.scaled(6), w,
                          g.height - m.scaled(12));
      }
      // The 24 taken off is the left margin of 16 plus a gap of 8 before the button or the right
      // edge.
      g.title =
          QRectF(rect.left() + m.scaled(16), rect.top(),
                 (g.button.isNull() ? rect.right() : g.button.left()) - rect.left() - m.scaled(24),
                 g.height);
      return g;
    }
    case TaskListRow::Kind::task:
      break;
  }
  const models::Task& t = *row.facts.task;
  // Each level indents by 28, so a task at depth 2 starts 60 from the left before scaling.
  double x = rect.left() + m.scaled(28 * row.depth + 4);
  const double right = rect.right() - m.scaled(12);
  // The toggle's width is reserved even without children, so check boxes of one depth line up. The
  // zero heights of the controls are set further down.
  g.toggle = QRectF(x, 0, m.scaled(kToggleWidth), 0);
  x += m.scaled(kToggleWidth);
  const double checkWidth = m.scaled(row.facts.pending ? kPendingWidth : kCheckWidth);
  g.check = QRectF(x, 0, checkWidth, 0);
  x += checkWidth + m.scaled(4);
  double textRight = right;
  // Two marks of 32 and a gap of 8 take 72, and 4 more keep the title clear of them. A done task
  // has no marks, and its title uses the full width.
  if (!t.isDone) {
    const double levels = m.scaled(2 * kLevelWidth + kLevelGap);
    textRight = right - levels - m.scaled(4);
    g.urgency = QRectF(right - levels, 0, m.scaled(kLevelWidth), 0);
    g.importance = QRectF(right - m.scaled(kLevelWidth), 0, m.scaled(kLevelWidth), 0);
  }
  // Deep nesting in a narrow list could leave a zero or negative width; the text keeps at least
  // 40.
  const double textWidth = std::max(m.scaled(40), textRight - x);
  const QString text = t.title.isEmpty() ? l10n::tr("Без названия") : t.title;
  // Beside the level marks, never under them; a long title ends its last
  // line with "…".
  g.titleLines = widgets::wrappedText(text, fonts.title, textWidth, kTitleLines);
  const double titleHeight =
      widgets::wrappedHeight(std::max<int>(1, static_cast<int>(g.titleLines.size())), fonts.title);
  const double top = rect.top() + m.scaled(kPadding);
  g.title = QRectF(x, top, textWidth, titleHeight);
  // A copy, because the items' rectangles hold for this width and position only, while row.meta is
  // shared by later calls.
  g.meta = row.meta;
  const double metaHeight =
      layoutWrap(g.meta, QPointF(x, top + titleHeight + m.scaled(2)), textWidth, m.scaled(10),
                 m.scaled(2), fonts.meta, m.scaled(kMetaIcon), fonts.meta);
  const double content = titleHeight + (g.meta.empty() ? 0 : m.scaled(2) + metaHeight);
  // Text of 22 with a padding of 10 on both sides needs 42 and gets the minimum of 48; text of 60
  // gives 80.
  g.height =
      static_cast<int>(std::ceil(std::max(m.scaled(kMinHeight), content + 2 * m.scaled(kPadding))));
  // The controls take the top band of the row, beside the first lines.
  const double band = m.scaled(kMinHeight);
  for (QRectF* r : {&g.toggle, &g.check, &g.urgency, &g.importance}) {
    // Zero width marks a control the row lacks, such as the level marks of a done task; it stays
    // empty.
    if (r->width() > 0) {
      r->setTop(rect.top());
      r->setHeight(band);
    }
  }
  // For text 22 high the shift is (48 - 22) / 2 - 10 = 3. The meta items move by the same amount
  // to stay under the title.
  if (content + 2 * m.scaled(kPadding) < band) {
    // A short text block stands in the middle of the row.
    const double shift = (band - content) / 2 - m.scaled(kPadding);
    g.title.translate(0, shift);
    for (MetaItem& item : g.meta) item.rect.translate(0, shift);
  }
  return g;
}

QSize TaskListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const TaskListRow& row = model_->row(index.row());
  (void)option;
  const int width = viewportWidth(view_);
  // Measuring wraps text, so the height is kept until the width changes or renewFacts() resets it.
  // The width is raised to 200 for measuring only; the returned hint has the real one.
  if (row.cachedWidth != width) {
    row.cachedHeight = geometry(row, QRect(0, 0, std::max(width, 200), 100)).height;
    row.cachedWidth = width;
  }
  return {width, row.cachedHeight};
}

void TaskListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const TaskListRow& row = model_->row(index.row());
  const core::ColorScheme& scheme = widgets::Theme::scheme(view_);
  const widgets::Metrics m = widgets::Metrics::of(view_);
  const ListFonts fonts = listFonts(view_);
  const TaskRowGeometry g = geometry(row, option.rect);
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  switch (row.kind) {
    case TaskListRow::Kind::tail:
      break;
    case TaskListRow::Kind::section:
    case TaskListRow::Kind::doneHeader: {
      p.setFont(fonts.header);
      p.setPen(widgets::roleColor(row.error ? scheme.error : scheme.primary));
      p.drawText(g.title, Qt::AlignVCenter | Qt::AlignLeft,
                 widgets::elidedText(QFontMetricsF(fonts.header), row.text, Qt::ElideRight,
                                     g.title.width()));
      if (!g.button.isNull()) {
        // The hover state covers the whole row, so the cursor is checked as well to light up the
        // button alone.
        if (option.state & QStyle::State_MouseOver) {
          const QPoint cursor = view_->mapFromGlobal(QCursor::pos());
          if (g.button.contains(cursor)) {
            QPainterPath path;
            path.addRoundedRect(g.button, g.button.height() / 2, g.button.height() / 2);
            p.fillPath(path, widgets::roleColor(scheme.primary, 0.08));
          }
        }
        p.setFont(fonts.button);
        p.setPen(widgets::roleColor(scheme.primary));
        p.drawText(g.button, Qt::AlignCenter,
                   row.shown ? l10n::tr("Скрыть") : l10n::tr("Показать"));
      }
      break;
    }
    case TaskListRow::Kind::task: {
      const TaskFacts& f = row.facts;
      const models::Task& t = *f.task;
      if (option.state & QStyle::State_MouseOver) {
        // Fills the full width of the list, beyond the centred column that holds the content.
        p.fillRect(option.rect, widgets::roleColor(scheme.onSurface, 0.04));
      }
      if (row.hasChildren) {
        widgets::paintIcon(
            p,
            QRectF(g.toggle.center().x() - m.scaled(10), g.toggle.center().y() - m.scaled(10),
                   m.scaled(20), m.scaled(20)),
            row.collapsed ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"),
            widgets::roleColor(scheme.onSurfaceVariant));
      }
      if (f.pending) {
        paintPendingMark(p, g.check, *f.pending, m.scaled(20), true, scheme, fonts.meta);
      } else {
        const double side = m.scaled(20);
        paintCheck(
            p, QRectF(g.check.center().x() - side / 2, g.check.center().y() - side / 2, side, side),
            t.isDone, f.canEdit, true, scheme);
      }
      QFont title = fonts.title;
      title.setStrikeOut(f.struck);
      p.setFont(title);
      p.setPen(f.struck ? outlineColor(scheme) : widgets::roleColor(scheme.onSurface));
      widgets::paintWrapped(p, g.title.topLeft(), g.titleLines);
      paintMeta(p, g.meta, fonts.meta, m.scaled(kMetaIcon), fonts.meta, scheme);
      if (!t.isDone) {
        // The marks are the last thing drawn in the row, so the lowered opacity reaches nothing
        // else, and restore() puts it back before the next row.
        p.setOpacity(f.canEdit ? 1.0 : 0.6);
        paintLevelMark(p, g.urgency, t.urgency, true, m.scaled(18), scheme);
        paintLevelMark(p, g.importance, t.importance, false, m.scaled(18), scheme);
      }
      break;
    }
  }
  p.restore();
}

}  // namespace features::tasks
