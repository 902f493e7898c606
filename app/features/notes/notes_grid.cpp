/*
 * Shows one scope's notes as a searchable grid of painted cards and exports what is shown. Notes
 * arrive from a provider, takeNotes keeps those in scope, and the model sorts them into all_ and
 * filters them into shown_, which the list, the delegate and the export read. Attachment counts
 * and projects come from providers of their own; the model remembers them and writes them onto its
 * rows, so they may arrive before or after the notes. Once the notes or the query have changed,
 * refreshShown must run, because it takes the export text and the choice between list and empty
 * message from the model's row count.
 */
#include "features/notes/notes_grid.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/notes/note_editor.h"
#include "features/notes/note_export.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/derived_providers.h"
#include "state/root_providers.h"
#include "state/table_providers.h"
#include "widgets/async_view.h"
#include "widgets/elided_label.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/item_icon.h"
#include "widgets/metrics.h"
#include "widgets/row_actions.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/tooltip_access.h"
#include "widgets/wrapped_text.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace features::notes {

using models::Note;

namespace {

// The tint for a note that has an icon but no icon colour of its own.
constexpr qint64 kCardIconColor = 0xFF3949AB;
// Shared by previewOf, which cuts the text, and by paint, which caps the lines drawn; the two have
// to agree or the text would run out before the card does.
constexpr int kPreviewLines = 5;

// Enough of the plain body for five wrapped lines of the widest card.
QString previewOf(const QString& plain) {
  // Counted in UTF-16 units and applied before the newline scan, so a very long body costs no more
  // than a short one.
  constexpr qsizetype kChars = 700;
  QString text = plain.left(kChars);
  qsizetype lines = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Stops before the fifth line break, which leaves five lines: "a\nb\nc\nd\ne\nf" gives
    // "a\nb\nc\nd\ne".
    if (text[i] == QLatin1Char('\n') && ++lines == kPreviewLines) return text.left(i);
  }
  // Fewer than five breaks in the first 700 units: long paragraphs wrap, so the whole cut is kept.
  return text;
}

}  // namespace

// The first call cuts the text and stores it in the row; later calls return a reference to that
// copy, valid while the row lives. The field is mutable because the delegate holds the row as
// const.
const QString& NoteCardRow::preview() const {
  if (!preview_) preview_ = previewOf(note->plainBody());
  return *preview_;
}

// Worked out once like the preview. The change time is moved into the local zone first, since the
// day it falls on depends on the zone.
const QString& NoteCardRow::day() const {
  if (!day_) {
    // A note without a change time, or a row without a clock, stores an empty string rather than
    // leaving the optional unset, so the test is not made again on the next call.
    day_ = note->updatedAt && clock
               ? core::fmtDay(core::LocalZone::current()->toLocal(*note->updatedAt), *clock)
               : QString();
  }
  return *day_;
}

// The cheap fields are tried first, and the plain body is asked for when neither the title nor the
// source holds the query. An empty query would match everything; refilter skips the call in that
// case.
bool NoteCardRow::matches(const QString& query) const {
  return note->title.contains(query, Qt::CaseInsensitive) ||
         note->body.contains(query, Qt::CaseInsensitive) ||
         note->plainBody().contains(query, Qt::CaseInsensitive);
}

// A strict ordering, as the sort requires: two notes with equal pins and equal times give false
// both ways. The pin outweighs the time, so a pinned note without a change time still comes before
// an unpinned one changed today.
bool noteShownBefore(const Note& a, const Note& b) {
  if (a.isPinned != b.isPinned) return a.isPinned;
  if (a.updatedAt.has_value() != b.updatedAt.has_value()) return a.updatedAt.has_value();
  // Both lack a time here, since the line above has dealt with the mixed case; it also makes the
  // dereferences below valid.
  if (!a.updatedAt) return false;
  return *a.updatedAt > *b.updatedAt;
}

// One column for each full 300 logical pixels: 299 gives 0 and is raised to 1, 950 gives 3, and
// 1800 gives 6 and is lowered to 5. The result is at least 1, so relayout can divide by it.
int notesGridColumns(double logicalWidth) {
  return std::clamp(int(std::floor(logicalWidth / 300.0)), 1, 5);
}

// ---- NotesModel ----------------------------------------------------------------------

NotesModel::NotesModel(std::shared_ptr<platform::Clock> clock, QObject* parent)
    : QAbstractListModel(parent), clock_(std::move(clock)) {}

// Builds the new row list beside the old one, reusing rows by the address of their note, then
// sorts, fills in the outside facts and swaps it in. The incoming order matters just for ties.
void NotesModel::setNotes(const data::Rows<Note>& notes) {
  // A note that did not change is the same shared row: its texts stay.
  QHash<const Note*, std::shared_ptr<NoteCardRow>> kept;
  // Addresses serve as keys because all_ still owns the old notes until the swap below: no new
  // note can have been given the address of an old one.
  for (const auto& row : all_) kept.insert(row->note.get(), row);
  std::vector<std::shared_ptr<NoteCardRow>> rows;
  rows.reserve(notes.size());
  for (const auto& note : notes) {
    if (auto it = kept.find(note.get()); it != kept.end()) {
      rows.push_back(it.value());
      continue;
    }
    auto row = std::make_shared<NoteCardRow>();
    row->note = note;
    // A plain pointer is enough, as the model owns the clock through clock_ and the rows do not
    // leave the model as owners.
    row->clock = clock_.get();
    rows.push_back(std::move(row));
  }
  // Stable, so that notes the comparison calls equal keep the order they came in and do not trade
  // places between updates.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return noteShownBefore(*a->note, *b->note);
  });
  for (const auto& row : rows) {
    // A note edited since is a new record: its row counts its attachments
    // and names its project as the kept ones do.
    row->attachments = attachmentCounts_.value(row->note->id);
    // The project is left null when projects are not to be shown, when the note has none, or when
    // its id is not in projects_ yet; a later setProjects fills in the last case.
    row->project =
        showProject_ && row->note->projectId ? projects_.value(*row->note->projectId) : nullptr;
  }
  all_ = std::move(rows);
  // The filter has to run again even with the same query, because shown_ points into the rows of
  // all_.
  refilter();
}

// Keeps the counts for rows made later and writes them onto the present ones. A note missing from
// the hash gets 0, so a removed last attachment clears its count.
void NotesModel::setAttachmentCounts(const QHash<QString, int>& counts) {
  attachmentCounts_ = counts;
  for (const auto& row : all_) row->attachments = counts.value(row->note->id);
  // Counts change neither order nor filter, so a repaint is enough and the view keeps its scroll
  // position. With nothing shown the last index would be -1, hence the test.
  if (!shown_.empty()) emit dataChanged(index(0), index(int(shown_.size()) - 1));
}

// Takes the flag together with the projects, since both decide what a row's project is. Rows
// hidden by the query are updated too, because a later query may bring them back.
void NotesModel::setProjects(const QHash<QString, std::shared_ptr<const models::Project>>& projects,
                             bool showProject) {
  projects_ = projects;
  showProject_ = showProject;
  for (const auto& row : all_) {
    row->project =
        showProject && row->note->projectId ? projects.value(*row->note->projectId) : nullptr;
  }
  if (!shown_.empty()) emit dataChanged(index(0), index(int(shown_.size()) - 1));
}

void NotesModel::setQuery(const QString& query) {
  // A model reset makes the view drop its current card, so an unchanged query must not cause one.
  if (query == query_) return;
  query_ = query;
  refilter();
}

// Derives shown_ from all_ and query_ in one pass, which keeps the sorted order without another
// sort. The change is wrapped in a model reset, so views drop their old indexes.
void NotesModel::refilter() {
  beginResetModel();
  shown_.clear();
  shown_.reserve(all_.size());
  for (const auto& row : all_) {
    if (query_.isEmpty() || row->matches(query_)) {
      // A borrowed pointer: all_ owns the row, and shown_ is refilled after all_ is replaced.
      shown_.push_back(row.get());
    }
  }
  endResetModel();
}

int NotesModel::rowCount(const QModelIndex& parent) const {
  // A flat list: Qt asks for the children of an item by passing its index, and a card has none.
  return parent.isValid() ? 0 : int(shown_.size());
}

// Serves accessibility and lookups by id; the delegate reads the row itself and not these roles.
QVariant NotesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(shown_.size())) return {};
  const NoteCardRow& r = *shown_[size_t(index.row())];
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return r.note->displayTitle();
  if (role == Qt::UserRole) return r.note->id;
  if (role == Qt::AccessibleDescriptionRole) {
    // Either part may be missing, and joining a list leaves no stray separator: with no day the
    // description is the project's name alone.
    QStringList parts;
    if (!r.day().isEmpty()) parts << r.day();
    if (r.project) parts << r.project->name;
    return parts.join(QStringLiteral(" · "));
  }
  return {};
}

// Copies the notes in the order shown, so the caller's list does not depend on rows that the next
// setNotes may release.
QList<Note> NotesModel::shownNotes() const {
  QList<Note> out;
  out.reserve(qsizetype(shown_.size()));
  for (const NoteCardRow* row : shown_) out.append(*row->note);
  return out;
}

// ---- NoteCardDelegate ------------------------------------------------------------------

NoteCardDelegate::NoteCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The same size for each index, set by relayout through setCellSize; the list relies on this, as
// it declares its item sizes uniform.
QSize NoteCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return cell_;
}

// Lays the card out from its edges inward: the title line at the top, the footer at the bottom,
// and the body in what remains between them. Positions are computed from font metrics and the
// widget's scale, so they follow both.
void NoteCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const auto* model = qobject_cast<const NotesModel*>(index.model());
  // The card needs the whole row and not just roles, so an index of another model, a proxy
  // included, draws nothing.
  if (!model) return;
  const NoteCardRow& row = model->row(index.row());
  const Note& note = *row.note;
  const QWidget* widget = option.widget;
  const core::ColorScheme& scheme = widgets::Theme::scheme(widget);
  const widgets::Metrics m = widgets::Metrics::of(widget);
  const int gap = m.px(kGap);
  // The cell includes the gap to the right and below; taking it off here is what separates
  // neighbouring cards.
  const QRectF card = QRectF(option.rect).adjusted(0, 0, -gap, -gap);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const bool hover = option.state & QStyle::State_MouseOver;
  // Kept in a variable because the fade over the body must end in exactly this colour, hovered or
  // not.
  const QColor fill =
      widgets::roleColor(hover ? scheme.surfaceContainerHigh : scheme.surfaceContainerLow);
  QPainterPath shape;
  shape.addRoundedRect(card, m.scaled(12), m.scaled(12));
  p->fillPath(shape, fill);
  p->setPen(QPen(widgets::roleColor(scheme.outlineVariant), 1));
  p->drawPath(shape);
  if (option.state & QStyle::State_HasFocus) {
    p->setPen(QPen(widgets::roleColor(scheme.primary), 2));
    p->drawPath(shape);
  }

  const double pad = m.scaled(14);
  QRectF inner = card.adjusted(pad, pad, -pad, -pad);
  QFont base = widget ? widget->font() : QFont();
  // First line: icon, title, pin.
  const QFont titleFont = m.font(widgets::TextRole::titleMedium, base);
  const QFontMetricsF titleMetrics(titleFont);
  // An icon can be taller than the title's font, so the line takes the larger of the two and both
  // are centred in it.
  const double lineHeight = std::max(titleMetrics.height(), note.icon ? m.scaled(26) : 0.0);
  double x = inner.left();
  if (note.icon) {
    const double side = m.scaled(26);
    widgets::paintItemIcon(*p, QRectF(x, inner.top() + (lineHeight - side) / 2, side, side),
                           note.icon, note.iconColor.value_or(kCardIconColor));
    x += side + m.scaled(8);
  }
  // The pin is placed before the title is drawn, because it shortens the room the title may use.
  double right = inner.right();
  if (note.isPinned) {
    const double side = m.scaled(18);
    widgets::paintIcon(*p, QRectF(right - side, inner.top() + (lineHeight - side) / 2, side, side),
                       QStringLiteral("push_pin"), widgets::roleColor(scheme.primary));
    right -= side + m.scaled(6);
  }
  p->setFont(titleFont);
  p->setPen(widgets::roleColor(scheme.onSurface));
  // On a very narrow card the icon and pin can use up the line; the width then stays at zero
  // instead of turning negative.
  const QRectF titleRect(x, inner.top(), std::max(0.0, right - x), lineHeight);
  p->drawText(
      titleRect, Qt::AlignLeft | Qt::AlignVCenter,
      widgets::elidedText(titleMetrics, note.displayTitle(), Qt::ElideRight, titleRect.width()));

  // Last line: project, attachments, day.
  const QFont smallFont = m.font(widgets::TextRole::bodySmall, base);
  const QFontMetricsF smallMetrics(smallFont);
  const double footer = smallMetrics.height();
  const double footerTop = inner.bottom() - footer;
  p->setFont(smallFont);
  // The footer fills from both ends: fr moves left past the day and the attachment count, and the
  // project's name gets what is left between fx and fr. With an inner width of 300 at scale 1 and
  // a day 60 wide, fr ends up 70 from the right edge.
  double fx = inner.left();
  double fr = inner.right();
  if (const QString& day = row.day(); !day.isEmpty()) {
    const double w = smallMetrics.horizontalAdvance(day);
    p->setPen(widgets::roleColor(scheme.outline));
    p->drawText(QRectF(fr - w, footerTop, w, footer), Qt::AlignRight | Qt::AlignVCenter, day);
    fr -= w + m.scaled(10);
  }
  if (row.attachments > 0) {
    const QString count = QString::number(row.attachments);
    const double w = smallMetrics.horizontalAdvance(count);
    const double side = m.scaled(14);
    p->setPen(widgets::roleColor(scheme.onSurfaceVariant));
    p->drawText(QRectF(fr - w, footerTop, w, footer), Qt::AlignRight | Qt::AlignVCenter, count);
    widgets::paintIcon(
        *p, QRectF(fr - w - side - m.scaled(2), footerTop + (footer - side) / 2, side, side),
        QStringLiteral("attach_file"), widgets::roleColor(scheme.onSurfaceVariant));
    // Passes the number, the paper clip and their spacing, 2 between the two and 10 beyond, which
    // makes the 12.
    fr -= w + side + m.scaled(12);
  }
  if (row.project) {
    const double dot = m.scaled(8);
    p->setPen(Qt::NoPen);
    p->setBrush(widgets::itemColor(row.project->color));
    p->drawEllipse(QRectF(fx, footerTop + (footer - dot) / 2, dot, dot));
    fx += dot + m.scaled(6);
    p->setPen(widgets::roleColor(scheme.onSurfaceVariant));
    // The name comes last and is elided, so a long one gives way to the day and the count.
    const QRectF nameRect(fx, footerTop, std::max(0.0, fr - fx), footer);
    p->drawText(
        nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        widgets::elidedText(smallMetrics, row.project->name, Qt::ElideRight, nameRect.width()));
  }

  // The body in between: the whole lines that fit, at most five, fading out
  // at the bottom.
  const QFont bodyFont = m.font(widgets::TextRole::body, base);
  const QFontMetricsF bodyMetrics(bodyFont);
  const double top = inner.top() + lineHeight + m.scaled(6);
  // Rounded down so that no line is cut in half. At scale 1 a card of 170 has 142 inside its
  // padding; with a title line of 24, a footer of 16 and a line spacing of 20 the room is 126 - 6
  // - 30 = 90, and 4 lines fit.
  const int fit = std::min(
      kPreviewLines,
      static_cast<int>(std::floor((footerTop - m.scaled(6) - top) / bodyMetrics.lineSpacing())));
  const QStringList lines =
      widgets::wrappedText(row.preview(), bodyFont, inner.width(), fit, Qt::ElideNone);
  if (!lines.isEmpty()) {
    const QRectF bodyRect(inner.left(), top, inner.width(),
                          widgets::wrappedHeight(static_cast<int>(lines.size()), bodyFont));
    p->save();
    p->setFont(bodyFont);
    p->setPen(widgets::roleColor(scheme.onSurfaceVariant));
    widgets::paintWrapped(*p, bodyRect.topLeft(), lines);
    // One and a half lines fade, but no more than the text's own height, so a one-line body does
    // not carry the gradient up into the title.
    const double fade = std::min(bodyRect.height(), bodyMetrics.lineSpacing() * 1.5);
    QLinearGradient gradient(bodyRect.left(), bodyRect.bottom() - fade, bodyRect.left(),
                             bodyRect.bottom());
    // The card's own colour at zero alpha, so that along the gradient just the opacity changes and
    // no other tint shows over the text.
    QColor clear = fill;
    clear.setAlpha(0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(1, fill);
    p->fillRect(QRectF(bodyRect.left(), bodyRect.bottom() - fade, bodyRect.width(), fade),
                gradient);
    p->restore();
  }
  p->restore();
}

// ---- NotesCardList -------------------------------------------------------------------

NotesCardList::NotesCardList(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("notesCards"));
  setAccessibleName(l10n::tr("Заметки"));
  // List mode with a left-to-right flow and wrapping gives rows of cells, while Static keeps the
  // cards from being dragged.
  setViewMode(QListView::ListMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setMovement(QListView::Static);
  // Cards are opened, not selected; the keyboard position shows through the focus outline that the
  // delegate paints.
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Hover has to be tracked without a pressed button, or the delegate would not get the mouse-over
  // state it picks its fill by.
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  delegate_ = new NoteCardDelegate(this);
  setItemDelegate(delegate_);
}

// The cell size is set before the base class handles the event, so that its layout already works
// with the new size.
void NotesCardList::resizeEvent(QResizeEvent* event) {
  relayout();
  QListView::resizeEvent(event);
}

// Derives the column count and cell size from the list's width and hands them to both the delegate
// and the view, which must agree on them.
void NotesCardList::relayout() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int gap = m.px(NoteCardDelegate::kGap);
  // The count follows the grid's width (not the viewport's, which a scroll
  // bar narrows); each cell holds a card and the gap after it.
  columns_ = notesGridColumns(m.logicalWidth(width()));
  // A row of cells must be narrower than the width the view lays rows out
  // in: a cell that reaches it wraps, the first one too, and a single column
  // then starts below an empty row. That width leaves out a vertical scroll
  // bar's room whether the bar shows or not. The grid gives the list room for
  // the last card's gap beyond its margin.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  const int width = std::max(1, maximumViewportSize().width() - bar);
  // The 1 taken off keeps a full row narrower than the room. With 1000 available, a bar of 15 and
  // 3 columns, width is 985, a cell is 984 / 3 = 328, and the row takes 984.
  const int cellWidth = std::max(1, (width - 1) / columns_);
  const QSize cell(cellWidth, m.px(NoteCardDelegate::kCardHeight) + gap);
  // Setting the grid size makes the view lay itself out again, so a resize that leaves the cell as
  // it was skips it.
  if (cell != gridSize()) {
    delegate_->setCellSize(cell);
    setGridSize(cell);
  }
}

// ---- NotesGrid -------------------------------------------------------------------------

NotesGrid::NotesGrid(platform::ProviderContainer& container, std::optional<QString> projectId,
                     bool personalOnly, bool showProject, QWidget* parent)
    : QWidget(parent),
      container_(container),
      projectId_(std::move(projectId)),
      personalOnly_(personalOnly),
      showProject_(showProject),
      model_(new NotesModel(container.read(state::clockProvider), this)) {
  setObjectName(QStringLiteral("notesGrid"));
  const widgets::Metrics m = widgets::Metrics::of(this);
  auto* layout = new QVBoxLayout(this);
  // The cards' row holds each card's gap after it, so the last column's gap
  // takes the place of the right margin; everything else keeps the margin.
  const int gap = m.px(NoteCardDelegate::kGap);
  layout->setContentsMargins(m.px(12), m.px(4), m.px(12) - gap, 0);
  layout->setSpacing(m.px(8));

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, gap, 0);
  top->setSpacing(m.px(8));
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("notesSearch"));
  search_->setPlaceholderText(l10n::tr("Поиск по заметкам"));
  search_->setAccessibleName(l10n::tr("Поиск по заметкам"));
  search_->setClearButtonEnabled(true);
  // Qt's own clear button, named like the archive's.
  if (auto* clear = search_->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
    widgets::nameFieldAction(clear, l10n::tr("Очистить"));
  }
  widgets::nameFieldAction(
      search_->addAction(
          widgets::icon(QStringLiteral("search"),
                        widgets::roleColor(widgets::Theme::scheme(this).onSurfaceVariant)),
          QLineEdit::LeadingPosition),
      l10n::tr("Поиск"));
  // The model must take the query first, because refreshShown reads the row count it leaves.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    model_->setQuery(text.toLower());
    refreshShown();
  });
  top->addWidget(search_, 1);
  more_ = new QToolButton;
  more_->setObjectName(QStringLiteral("notesMore"));
  more_->setIcon(widgets::icon(QStringLiteral("more_vert"),
                               widgets::roleColor(widgets::Theme::scheme(this).onSurface)));
  more_->setIconSize(QSize(m.px(22), m.px(22)));
  more_->setAutoRaise(true);
  more_->setPopupMode(QToolButton::InstantPopup);
  more_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  widgets::setStyleProperty(more_, widgets::kVariantProperty, QStringLiteral("icon"));
  widgets::setToolTipText(more_, l10n::tr("Ещё"));
  more_->setAccessibleName(l10n::tr("Ещё"));
  auto* menu = new QMenu(more_);
  menu->setToolTipsVisible(true);
  // Starts with no text: the wording depends on the query and the count, so refreshShown supplies
  // it.
  export_ = addSubtitledAction(menu, QIcon(), QString(), l10n::tr("Архив .zip с файлами Markdown"));
  export_->setObjectName(QStringLiteral("exportNotesAction"));
  connect(export_, &QAction::triggered, this, [this] { exportShown(); });
  more_->setMenu(menu);
  top->addWidget(more_);
  layout->addLayout(top);

  // The first data fills the model and then builds the content; later data passes the existing
  // widget back, so the list, its scroll position and the search survive updates.
  auto* async = new widgets::AsyncView<data::TableRows<Note>>(
      [this](const data::TableRows<Note>& notes, QWidget* current) {
        takeNotes(notes);
        return current ? current : buildContent();
      });
  async_ = async;
  layout->addWidget(async, 1);
  // Watching starts after search_, more_ and export_ exist, since takeNotes leads to refreshShown,
  // which uses all three.
  async->watch(container_, state::notesProvider);

  platform::bind(
      this, container_, state::attachmentsProvider,
      [this](const platform::AsyncValue<data::TableRows<models::NoteAttachment>>& value) {
        // Counted afresh from the whole table each time; a note's first attachment starts from the
        // 0 that the hash inserts.
        QHash<QString, int> counts;
        for (const auto& a : value.valueOrEmpty()) ++counts[a->noteId];
        model_->setAttachmentCounts(counts);
      });
  platform::bind(this, container_, state::projectsByIdProvider,
                 [this](const state::ById<models::Project>& projects) {
                   model_->setProjects(projects, showProject_);
                 });
  // Gives the export action its text and the menu button its state even when no notes have arrived
  // yet.
  refreshShown();
}

// Creates the list and the empty message as two pages of one stack. The model may already hold
// notes by now, so refreshShown is called at the end to pick the page, once stack_, list_ and
// empty_ are all set.
QWidget* NotesGrid::buildContent() {
  content_ = new QWidget;
  stack_ = new QStackedLayout(content_);
  stack_->setContentsMargins(0, 0, 0, 0);
  list_ = new NotesCardList;
  list_->setModel(model_);
  auto open = [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    // A copy, because the row may be replaced by a model update while the editor is open.
    Note note = *model_->row(index.row()).note;
    jobs_.run(QStringLiteral("notes.open"), openNoteEditor(this, container_, std::move(note)));
  };
  connect(list_, &QListView::clicked, this, open);
  // Enter and Space open the focused card too, and so does its accessible
  // press.
  widgets::setRowActions(list_, {.open = open});
  stack_->addWidget(list_);
  empty_ = new widgets::EmptyState(QStringLiteral("sticky_note_2"), QString());
  empty_->setObjectName(QStringLiteral("notesEmpty"));
  // Restores on the right the gap that the outer layout's margin leaves out, so the message sits
  // centred between equal margins.
  empty_->setContentsMargins(0, 0, widgets::Metrics::of(this).px(NoteCardDelegate::kGap), 0);
  stack_->addWidget(empty_);
  refreshShown();
  return content_;
}

// Narrows the table to the scope: one project's notes, those without a project, or all when
// neither is asked for.
void NotesGrid::takeNotes(const data::Rows<Note>& notes) {
  data::Rows<Note> inScope;
  inScope.reserve(notes.size());
  for (const auto& note : notes) {
    // Both sides are optionals, so a note without a project differs from a set id and is left out.
    if (projectId_ && note->projectId != projectId_) continue;
    if (personalOnly_ && note->projectId) continue;
    inScope.push_back(note);
  }
  model_->setNotes(inScope);
  // Hands the model this grid's showProject_ along with the present projects; until the first such
  // call the model's own flag is false and its rows carry no project.
  model_->setProjects(container_.read(state::projectsByIdProvider), showProject_);
  refreshShown();
}

// Brings everything that depends on the number of shown notes up to date. It may run before the
// content is built, and then it stops after the export action and the menu button.
void NotesGrid::refreshShown() {
  const int n = model_->rowCount();
  const bool query = !search_->text().isEmpty();
  widgets::setActionText(
      export_, query ? l10n::tr("Экспортировать найденные ({n})", {{"n", QString::number(n)}})
                     : l10n::tr("Экспортировать все ({n})", {{"n", QString::number(n)}}));
  more_->setEnabled(n > 0);
  if (!stack_) return;
  if (n > 0) {
    stack_->setCurrentWidget(list_);
    return;
  }
  // An empty result has two meanings, nothing found and nothing written, and the search field
  // tells them apart.
  if (query) {
    empty_->setTexts(l10n::tr("Ничего не найдено"), QString());
  } else {
    empty_->setTexts(l10n::tr("Заметок пока нет"),
                     l10n::tr("Нажмите «Заметка», чтобы создать первую"));
  }
  stack_->setCurrentWidget(empty_);
}

// An id that is not among the loaded projects gives an empty name, the same as the scope of all
// notes.
QString NotesGrid::scopeName() const {
  if (personalOnly_) return l10n::tr("Личные");
  if (projectId_) {
    const auto projects = container_.read(state::projectsByIdProvider);
    if (auto it = projects.find(*projectId_); it != projects.end()) return it.value()->name;
  }
  return {};
}

// Exports what the search leaves, in the grid's order. The list is copied out first, so typing on
// during the export does not alter it.
void NotesGrid::exportShown() {
  QList<Note> notes = model_->shownNotes();
  if (notes.isEmpty()) return;
  jobs_.run(QStringLiteral("notes.export_all"),
            exportNotes(this, container_, std::move(notes), scopeName()));
}

}  // namespace features::notes
