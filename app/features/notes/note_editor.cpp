/*
 * Shows one note as a page for reading, writing, attaching files and deleting, and creates new
 * notes and opens them on a Navigator. NoteSession holds the working note and does the saving,
 * uploading and deleting, while title and body stay in their widgets until current() joins them
 * with it. Controls change the session's note or the body field, and the refresh functions then
 * redraw from that state and the user's rights. Toolbar commands take body_->value(), transform it
 * and hand it back to body_->apply(). Work that waits is written as coroutines: they take the
 * body's value before waiting and check the answer afterwards. Back, the navigator's guard and a
 * window close with unsaved changes all go through leave(), which keeps the page open when saving
 * fails.
 */
#include "features/notes/note_editor.h"

#include "core/markdown/markdown_edit.h"
#include "features/common/edit_notice.h"
#include "features/common/voice_dictation.h"
#include "features/common/voice_sheet.h"
#include "features/notes/markdown_editing_controller.h"
#include "features/notes/markdown_view.h"
#include "features/notes/note_export.h"
#include "features/notes/note_session.h"
#include "features/notes/table_editor.h"
#include "l10n/l10n.h"
#include "models/json.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/provider_binding.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "state/voice_providers.h"
#include "widgets/check_state.h"
#include "widgets/color_picker.h"
#include "widgets/dialog_box.h"
#include "widgets/flow_layout.h"
#include "widgets/held_title.h"
#include "widgets/icon_picker.h"
#include "widgets/icons.h"
#include "widgets/item_icon.h"
#include "widgets/message_host.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"
#include "widgets/route.h"
#include "widgets/safe_text.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"
#include "widgets/ui_helpers.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace features::notes {

using models::Note;
using models::NoteAttachment;

namespace {

// Used where a note has no colour of its own, both for painting the tile and for opening the
// picker, so that the picker starts on the colour the tile shows.
constexpr qint64 kDefaultIconColor = 0xFF3949AB;

QToolButton* barButton(const QString& icon, const QString& tooltip, QWidget* context) {
  return widgets::barIconButton(icon, tooltip, context);
}

// Blank means nothing is left after trimming, not just an empty string. This decides the starting
// mode, the hint shown in place of the body, and whether a new note takes a file's name.
bool isBlank(const QString& text) { return models::trimText(text).isEmpty(); }

}  // namespace

// The id is made here, before anything is stored, so attachments can be matched to the note by
// noteId from the start. createdAt is not set: the editor takes a note without it for a new one
// and opens it for writing.
Note newNote(platform::ProviderContainer& container, std::optional<QString> projectId) {
  Note note;
  note.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  note.ownerId = container.read(state::notesRepositoryProvider)->userId();
  note.projectId = std::move(projectId);
  return note;
}

// The context may be the navigator itself or a widget that lives on one. The task ends when the
// pushed page's own task does, so a caller that awaits it goes on only after the editor has
// closed.
QCoro::Task<void> openNoteEditor(QWidget* context, platform::ProviderContainer& container,
                                 Note note) {
  widgets::Navigator* navigator = qobject_cast<widgets::Navigator*>(context);
  if (!navigator) navigator = widgets::Navigator::of(context);
  if (!navigator) {
    qWarning("notes: no navigator to open the note on");
    co_return;
  }
  auto* editor = new NoteEditor(container, std::move(note));
  // The push begins here but is awaited at the very end. Awaiting it at once would set the guard
  // below only after the page had gone, and leaving would then skip the save.
  QCoro::Task<std::optional<std::any>> showing = navigator->push(editor);
  // The navigator keeps the guard for as long as it likes, so the guard holds the editor weakly
  // and does nothing once it is destroyed.
  QPointer<NoteEditor> guarded(editor);
  navigator->guardLeave(editor, [guarded] {
    if (guarded) guarded->requestLeave();
  });
  co_await std::move(showing);
}

// ---- NoteEditor --------------------------------------------------------------------

NoteEditor::NoteEditor(platform::ProviderContainer& container, Note note, QWidget* parent)
    : QWidget(parent),
      container_(container),
      session_(new NoteSession(container, std::move(note), this)),
      editing_(!session_->opened().createdAt || isBlank(session_->opened().body)) {
  // A note without createdAt or with a blank body starts in writing mode, any other in the
  // rendered view.
  setObjectName(QStringLiteral("noteEditor"));
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The app bar and the header are built first because refreshRights() and refresh(), at the end
  // of the constructor, write to their widgets without testing for null.
  outer->addWidget(buildAppBar());

  auto* centre = new QWidget;
  auto* centreRow = new QHBoxLayout(centre);
  centreRow->setContentsMargins(0, 0, 0, 0);
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("noteColumn"));
  // Past this width the column stops growing, and the row layout centres it in the space that is
  // left.
  column->setMaximumWidth(widgets::Metrics::of(this).px(kMaxWidth));
  auto* columnLayout = new QVBoxLayout(column);
  const widgets::Metrics m = widgets::Metrics::of(this);
  columnLayout->setContentsMargins(m.px(16), m.px(8), m.px(16), m.px(8));
  columnLayout->setSpacing(m.px(8));
  columnLayout->addWidget(buildHeader());

  bodyStack_ = new QStackedWidget;
  bodyStack_->setMinimumHeight(m.px(240));
  body_ = new NoteBodyField;
  body_->setAccessibleName(l10n::tr("Текст заметки"));
  // The field holds the body once it is shown (in writing mode): a note of
  // megabytes opens in the rendered view without laying it out twice.
  connect(
      body_, &NoteBodyField::loaded, this, [this] { session_->setLoadedBody(body_->text()); },
      Qt::SingleShotConnection);
  // The field is not visible yet, so load() only keeps the text and loaded() comes later, when the
  // field is shown or changed. The connection above must exist by then. It passes on the body as
  // the document gives it back, where "\r\n" has become "\n", and it fires for the first load
  // only.
  body_->load(session_->opened().body);
  body_->setMinimumHeight(QFontMetrics(body_->font()).lineSpacing() * 12 + m.px(16));
  controller_ = new MarkdownEditingController(container_, body_, body_);
  // In the rendered view an edit comes from a ticked box or a table rather than from typing, and
  // the view has to catch up with it. In writing mode the field already shows the change.
  connect(body_, &NoteBodyField::edited, this, [this] {
    if (!editing()) scheduleViewText();
  });
  // The first widget added becomes the stack's current page. refresh() therefore has to choose the
  // right one before the editor is shown, or the field would be shown and would load and lay out a
  // body that was to open rendered.
  bodyStack_->addWidget(body_);
  view_ = new MarkdownView(container_, QString());
  view_->setObjectName(QStringLiteral("noteView"));
  // In a scroll area mouse events go to the viewport, not to the area itself, so the filter that
  // turns a click into writing mode sits there.
  view_->viewport()->installEventFilter(this);
  bodyStack_->addWidget(view_);
  blank_ = widgets::plainLabel(QString());
  blank_->setObjectName(QStringLiteral("blankBody"));
  blank_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette palette = blank_->palette();
  palette.setColor(QPalette::WindowText, widgets::schemeColor(this, &core::ColorScheme::outline));
  blank_->setPalette(palette);
  blank_->installEventFilter(this);
  bodyStack_->addWidget(blank_);
  columnLayout->addWidget(bodyStack_, 1);

  centreRow->addWidget(column, 1);
  outer->addWidget(centre, 1);

  // The voice setting is read once, while the toolbar is built: when it is off, onDictate is an
  // empty function. A later change of the setting does not reach a page that is already open.
  toolbar_ = new FormatToolbar({
      .onFormat = [this](EditTransform transform) { format(transform); },
      .onLink = [this] { jobs_.run(QStringLiteral("notes.editor.link"), link()); },
      .onTable = [this] { jobs_.run(QStringLiteral("notes.editor.table"), table()); },
      .onImage = [this] { jobs_.run(QStringLiteral("notes.editor.image"), image()); },
      .onDictate = container_.read(state::voiceButtonProvider) ? std::function<void()>([this] {
        jobs_.run(QStringLiteral("notes.editor.dictate"), dictate());
      })
                                                               : std::function<void()>(),
  });
  outer->addWidget(toolbar_);

  // A change in the projects can alter both the rights and the choices in the box. refresh() does
  // not rebuild that list, so refreshProjects() has to be called on its own.
  platform::bind(this, container_, state::projectsProvider, [this](const auto&) {
    refreshRights();
    refreshProjects();
  });
  platform::bind(this, container_, state::membersProvider,
                 [this](const auto&) { refreshRights(); });
  platform::bind(this, container_, state::attachmentsProvider,
                 [this](const auto&) { refreshAttachments(); });
  connect(session_, &NoteSession::changed, this, &NoteEditor::refresh);
  // refreshRights() redraws only when the right differs from the one held, so refresh() follows to
  // make sure that the page is filled in at least once.
  refreshRights();
  refresh();
  // Focus waits for a later event-loop turn, because the page is not on the navigator while its
  // constructor runs. With body_ as the timer's context, nothing happens if the field is destroyed
  // first.
  if (!session_->opened().createdAt && editing()) {
    QTimer::singleShot(0, body_, [body = body_] { body->setFocus(Qt::OtherFocusReason); });
  }
}

// The watched window is not owned by the page, so the filter set in showEvent() is taken off it
// here.
NoteEditor::~NoteEditor() {
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
}

QWidget* NoteEditor::buildAppBar() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("noteAppBar"));
  widgets::setStyleProperty(bar, "surface", QStringLiteral("appBar"));
  auto* row = new QHBoxLayout(bar);
  widgets::setTitleBarSpacing(row, this);
  QToolButton* back = widgets::backButton(l10n::tr("Назад"), this);
  connect(back, &QToolButton::clicked, this, [this] { requestLeave(); });
  row->addWidget(back);
  barTitle_ = widgets::plainLabel(QString());
  barTitle_->setObjectName(QStringLiteral("noteBarTitle"));
  widgets::setTextRole(barTitle_, widgets::TextRole::titleLarge);
  row->addWidget(barTitle_, 1);

  pin_ = barButton(QStringLiteral("push_pin"), l10n::tr("Закрепить"), this);
  pin_->setObjectName(QStringLiteral("pinButton"));
  connect(pin_, &QToolButton::clicked, this, [this] {
    // Only the session's working note changes. Nothing is sent from here: the new state goes out
    // with the next save.
    session_->note().isPinned = !session_->note().isPinned;
    refresh();
  });
  row->addWidget(pin_);
  attach_ = barButton(QStringLiteral("attach_file"), l10n::tr("Прикрепить файл"), this);
  attach_->setObjectName(QStringLiteral("attachButton"));
  connect(attach_, &QToolButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("notes.editor.attach"), attach()); });
  row->addWidget(attach_);
  delete_ = barButton(QStringLiteral("delete"), l10n::tr("Удалить"), this);
  delete_->setObjectName(QStringLiteral("deleteButton"));
  connect(delete_, &QToolButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("notes.editor.delete"), remove()); });
  row->addWidget(delete_);
  more_ = barButton(QStringLiteral("more_vert"), l10n::tr("Ещё"), this);
  more_->setObjectName(QStringLiteral("moreButton"));
  // One press opens the menu, as the button has no action of its own. The style sheet below hides
  // the small arrow that Qt draws on a button with a menu.
  more_->setPopupMode(QToolButton::InstantPopup);
  more_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  auto* menu = new QMenu(more_);
  menu->setToolTipsVisible(true);
  QAction* exportAction =
      addSubtitledAction(menu,
                         widgets::icon(QStringLiteral("share"),
                                       widgets::schemeColor(this, &core::ColorScheme::onSurface)),
                         l10n::tr("Экспорт"), l10n::tr("Markdown, текст или веб-страница"));
  exportAction->setObjectName(QStringLiteral("exportAction"));
  // current() is read when the action is chosen, so the export holds what is typed at that moment,
  // saved or not.
  connect(exportAction, &QAction::triggered, this, [this] {
    jobs_.run(QStringLiteral("notes.export"), exportNote(this, container_, current()));
  });
  more_->setMenu(menu);
  row->addWidget(more_);
  return bar;
}

QWidget* NoteEditor::buildHeader() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("noteHeader"));
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(m.px(8));

  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(m.px(12));
  iconTile_ = new QToolButton;
  iconTile_->setObjectName(QStringLiteral("noteIconTile"));
  iconTile_->setAutoRaise(true);
  iconTile_->setIconSize(QSize(m.px(40), m.px(40)));
  widgets::setToolTipText(iconTile_, l10n::tr("Значок заметки"));
  iconTile_->setAccessibleName(l10n::tr("Значок заметки"));
  connect(iconTile_, &QToolButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("notes.editor.icon"), pickIcon()); });
  titleRow->addWidget(iconTile_);
  title_ = new QLineEdit;
  title_->setObjectName(QStringLiteral("noteTitle"));
  widgets::limitLength(title_, widgets::text_limits::title);
  title_->setFrame(false);
  title_->setStyleSheet(
      QStringLiteral("QLineEdit, QLineEdit:focus { background: transparent; border: none; "
                     "padding: 4px 0; }"));
  title_->setPlaceholderText(l10n::tr("Заголовок"));
  title_->setAccessibleName(l10n::tr("Заголовок"));
  widgets::setTextRole(title_, widgets::TextRole::headlineSmall);
  titleRow->addWidget(title_, 1);
  // The stored title is handed to HeldTitle together with the limit, not set on the line edit
  // here. titleText() asks the same object, so the title must not be read from title_ directly.
  heldTitle_ =
      new widgets::HeldTitle(title_, session_->opened().title, widgets::text_limits::title);
  titleRow->addWidget(heldTitle_->button());
  column->addLayout(titleRow);

  // Whose note it is, in a row like every editor's drop-downs: its icon,
  // then the box across the row.
  auto* scopeRow = new QHBoxLayout;
  scopeRow->setContentsMargins(0, 0, 0, 0);
  scopeRow->setSpacing(m.px(12));
  auto* scopeIcon = new QLabel;
  scopeIcon->setObjectName(QStringLiteral("noteProjectIcon"));
  const int scopeIconSide = m.px(20);
  scopeIcon->setPixmap(
      widgets::iconPixmap(QStringLiteral("folder_shared"),
                          widgets::schemeColor(this, &core::ColorScheme::onSurfaceVariant),
                          scopeIconSide, devicePixelRatioF()));
  scopeIcon->setFixedSize(scopeIconSide, scopeIconSide);
  scopeRow->addWidget(scopeIcon);
  project_ = new QComboBox;
  project_->setObjectName(QStringLiteral("noteProject"));
  project_->setAccessibleName(l10n::tr("Проект"));
  // The box's width hint comes from a fixed count of characters, not from its items, so a long
  // project name cannot force the page wider.
  project_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  project_->setMinimumContentsLength(12);
  project_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // activated comes only from the user's choice, not from setCurrentIndex(), so refreshProjects()
  // can fill the box and select a row without changing the note. The index is a row of
  // projectIds_, where row 0 is no project.
  connect(project_, &QComboBox::activated, this, [this](int index) {
    if (!canEdit_ || index < 0 || index >= int(projectIds_.size())) return;
    session_->note().projectId = projectIds_[size_t(index)];
    // Rights belong to the project the note is in now, so they are asked again as soon as it
    // moves, before any save.
    refreshRights();
    refreshProjects();
  });
  scopeRow->addWidget(project_, 1);
  column->addLayout(scopeRow);

  attachments_ = new QWidget;
  attachments_->setObjectName(QStringLiteral("noteAttachments"));
  chipsLayout_ = new widgets::FlowLayout(attachments_, m.px(8), m.px(8));
  chipsLayout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(attachments_);

  modeSwitch_ = new QWidget;
  modeSwitch_->setObjectName(QStringLiteral("modeSwitch"));
  auto* modes = new QHBoxLayout(modeSwitch_);
  modes->setContentsMargins(0, 0, 0, 0);
  modes->setSpacing(0);
  // The kit's joined segments: the chosen one filled, as every mode switch.
  editSegment_ = new QPushButton;
  editSegment_->setObjectName(QStringLiteral("editSegment"));
  widgets::setButtonText(editSegment_, l10n::tr("Редактирование"));
  editSegment_->setIcon(widgets::choiceIcon(QStringLiteral("edit")));
  widgets::setChoice(editSegment_, widgets::ChoiceShape::segment, widgets::ChoiceEdge::first);
  viewSegment_ = new QPushButton;
  viewSegment_->setObjectName(QStringLiteral("viewSegment"));
  widgets::setButtonText(viewSegment_, l10n::tr("Просмотр"));
  viewSegment_->setIcon(widgets::choiceIcon(QStringLiteral("visibility")));
  widgets::setChoice(viewSegment_, widgets::ChoiceShape::segment, widgets::ChoiceEdge::last);
  for (QPushButton* segment : {editSegment_, viewSegment_}) modes->addWidget(segment);
  modes->addStretch(1);
  // Only switching on acts, so a segment that goes off never changes the mode by itself.
  // refreshBody() sets both checks from editing(), which keeps the pair in step however the mode
  // was changed.
  widgets::actOnCheck(
      editSegment_,
      [this](bool on) {
        if (on) setEditing(true);
      },
      [this] { return editing(); });
  widgets::actOnCheck(
      viewSegment_,
      [this](bool on) {
        if (on) setEditing(false);
      },
      [this] { return !editing(); });
  column->addWidget(modeSwitch_);
  return header;
}

// The window is known only once the page sits in one, so the filter is set on the first show
// rather than in the constructor. Later shows find watchedWindow_ set and add nothing. A page that
// is its own window is not watched.
void NoteEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Closing the window is a request to leave, too.
  if (!watchedWindow_ && window() != this) {
    watchedWindow_ = window();
    watchedWindow_->installEventFilter(this);
  }
}

// Two jobs share this filter: holding back a window close while there are unsaved changes, and
// starting to write on a left click in the rendered or blank body. Events that match neither go to
// the base class.
bool NoteEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Close) {
    // The close goes through when the page is already closing, when the user may not edit, or when
    // nothing has changed. The first case also lets through the second close, which leave(true)
    // asks for after saving.
    if (closing_ || !canEdit_ || !dirty()) return false;
    // Both steps are needed: ignore() tells Qt that the window stays open, and returning true
    // keeps the event from the window's own handler. leave(true) closes the window later if the
    // save succeeds.
    event->ignore();
    jobs_.run(QStringLiteral("notes.editor.leave"), leave(true));
    return true;
  }
  if ((watched == view_->viewport() || watched == blank_) &&
      event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && canEdit_) {
    // A tap on the body outside its links, boxes and buttons starts writing.
    setEditing(true);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QString NoteEditor::titleText() const { return heldTitle_->text(); }

QToolButton* NoteEditor::fullTitleButton() const { return heldTitle_->button(); }

// body_->text() answers with the whole body even while it waits to be loaded or is only partly in
// the document, so a note that was never switched to writing mode is not saved cut short.
Note NoteEditor::current() const { return session_->current(titleText(), body_->text()); }

// Each call builds the whole body as one string, so it is asked on leaving and closing, not on
// every keystroke.
bool NoteEditor::dirty() const { return session_->dirty(titleText(), body_->text()); }

// Asks about the project now chosen in the working note, which may not be saved yet. An unchanged
// answer returns early, so updates of projects or members do not redraw the page for nothing.
void NoteEditor::refreshRights() {
  const bool can = container_.read(state::canEditProjectProvider(session_->note().projectId));
  if (can == canEdit_) return;
  canEdit_ = can;
  refresh();
}

// Redraws what depends on the rights, the pin, the icon, the upload state and the mode, and can be
// called at any time. It leaves the typed title, the body's text and the project list alone.
void NoteEditor::refresh() {
  barTitle_->setText(session_->exists() ? l10n::tr("Заметка") : l10n::tr("Новая заметка"));
  pin_->setVisible(canEdit_);
  const QString pinTip = session_->note().isPinned ? l10n::tr("Открепить") : l10n::tr("Закрепить");
  widgets::setToolTipText(pin_, pinTip);
  pin_->setAccessibleName(pinTip);
  pin_->setIcon(
      widgets::icon(QStringLiteral("push_pin"),
                    widgets::schemeColor(this, session_->note().isPinned
                                                   ? &core::ColorScheme::primary
                                                   : &core::ColorScheme::onSurfaceVariant)));
  attach_->setVisible(canEdit_);
  // During an upload the button stays visible but cannot be pressed. refreshBody() does the same
  // for the toolbar's image button.
  attach_->setEnabled(!session_->uploading());
  delete_->setVisible(canEdit_);
  title_->setEnabled(canEdit_);
  project_->setEnabled(canEdit_);
  modeSwitch_->setVisible(canEdit_);
  body_->setReadOnly(!canEdit_);
  refreshIconTile();
  refreshAttachments();
  refreshBody();
}

void NoteEditor::refreshIconTile() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int side = m.px(40);
  const qreal ratio = devicePixelRatioF();
  // The pixmap is made in device pixels but painted in logical ones. With a side of 40 and a ratio
  // of 2 it holds 80 by 80 pixels, and a rectangle of 40 by 40 still covers it. A new QPixmap has
  // undefined content, so it is made transparent before painting.
  QPixmap pixmap(QSize(side, side) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  if (session_->note().icon) {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    widgets::paintItemIcon(painter, QRectF(0, 0, side, side), session_->note().icon,
                           session_->note().iconColor.value_or(kDefaultIconColor));
  } else {
    pixmap =
        widgets::iconPixmap(QStringLiteral("add_reaction"),
                            widgets::schemeColor(this, &core::ColorScheme::outline), side, ratio);
  }
  iconTile_->setIcon(QIcon(pixmap));
  iconTile_->setEnabled(canEdit_);
}

void NoteEditor::refreshProjects() {
  // Only projects the user may write in, so that a choice never makes the
  // page read-only; the note's own project stays in the list to show it.
  project_->clear();
  // projectIds_ runs parallel to the rows of the box, so each addItem() needs its push_back(). Row
  // 0 is the personal note with no id, and the first project listed is row 1. A project skipped
  // below is left out of both.
  projectIds_.clear();
  project_->addItem(l10n::tr("Личная заметка"));
  projectIds_.push_back(std::nullopt);
  int shown = 0;
  const qreal ratio = devicePixelRatioF();
  const int dot = widgets::Metrics::of(this).px(10);
  for (const auto& project : container_.read(state::projectsProvider).valueOrEmpty()) {
    const bool current = session_->note().projectId == project->id;
    if (!current && !container_.read(state::canEditProjectProvider(project->id))) continue;
    // The box needs an icon, so a ColorDot that is never shown is painted into a pixmap with
    // grab(). The translucent attribute keeps the area around the dot from being filled.
    widgets::ColorDot colorDot(project->color, 10);
    colorDot.setAttribute(Qt::WA_TranslucentBackground);
    QPixmap pixmap = colorDot.grab();
    if (pixmap.isNull()) pixmap = QPixmap(QSize(dot, dot) * ratio);
    project_->addItem(QIcon(pixmap), project->name);
    projectIds_.push_back(project->id);
    if (current) shown = project_->count() - 1;
  }
  // Stays on row 0 unless the note's project turned up in the loop. This changes only what the box
  // shows, not the note's projectId.
  project_->setCurrentIndex(shown);
}

QList<QPushButton*> NoteEditor::attachmentChips() const {
  return attachments_->findChildren<QPushButton*>(QStringLiteral("attachmentChip"));
}

void NoteEditor::refreshAttachments() {
  // takeAt() hands over the layout item, which is deleted here, but not the widget in it. The
  // widget is hidden at once and deleted on a later turn, since this may run from a click on one
  // of these very chips.
  while (QLayoutItem* item = chipsLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QColor onSurface = widgets::schemeColor(this, &core::ColorScheme::onSurfaceVariant);
  int count = 0;
  // The provider's list is not limited to this note, so it is filtered by noteId. The count also
  // decides below whether the strip is shown at all: with no files and no upload it takes no room
  // in the header.
  for (const auto& a : container_.read(state::attachmentsProvider).valueOrEmpty()) {
    if (a->noteId != session_->note().id) continue;
    ++count;
    auto* chip = new QWidget;
    auto* line = new QHBoxLayout(chip);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("attachmentChip"));
    widgets::setVariant(button, widgets::ButtonVariant::outlined);
    widgets::setButtonText(button,
                           a->fileName + QStringLiteral(" · ") + models::formatBytes(a->sizeBytes));
    button->setIcon(widgets::icon(iconFor(a->fileName), onSurface));
    button->setProperty("fileIcon", iconFor(a->fileName));
    // A copy, because the click handlers live as long as the chip, while the provider's list can
    // be replaced in the meantime.
    NoteAttachment attachment = *a;
    connect(button, &QPushButton::clicked, this, [this, attachment] {
      jobs_.run(QStringLiteral("notes.editor.open"), open(attachment));
    });
    line->addWidget(button);
    if (canEdit_) {
      QToolButton* cross = barButton(QStringLiteral("close"), l10n::tr("Удалить"), this);
      cross->setObjectName(QStringLiteral("attachmentDelete"));
      cross->setIconSize(QSize(m.px(16), m.px(16)));
      connect(cross, &QToolButton::clicked, this, [this, attachment] {
        jobs_.run(QStringLiteral("notes.editor.unattach"), deleteAttachment(attachment));
      });
      line->addWidget(cross);
    }
    chipsLayout_->addWidget(chip);
  }
  if (session_->uploading()) {
    QLabel* progress = widgets::plainLabel(l10n::tr("Загрузка…"));
    progress->setObjectName(QStringLiteral("uploadingChip"));
    chipsLayout_->addWidget(progress);
  }
  attachments_->setVisible(count > 0 || session_->uploading());
}

// Shows one of three pages: the field when writing, a hint when the body is blank, else the
// rendered view. It also sets the segments and the toolbar to match, so each change of mode has to
// end here.
void NoteEditor::refreshBody() {
  const bool edit = editing();
  widgets::setShownChecked(editSegment_, edit);
  widgets::setShownChecked(viewSegment_, !edit);
  widgets::setVariant(editSegment_,
                      edit ? widgets::ButtonVariant::tonal : widgets::ButtonVariant::outlined);
  widgets::setVariant(viewSegment_,
                      edit ? widgets::ButtonVariant::outlined : widgets::ButtonVariant::tonal);
  toolbar_->setVisible(edit);
  toolbar_->setImageEnabled(!session_->uploading());
  if (edit) {
    bodyStack_->setCurrentWidget(body_);
    return;
  }
  // Reading the text does not load it into the document, so a long note shown in the rendered view
  // still costs no layout in the field.
  const QString text = body_->text();
  if (isBlank(text)) {
    widgets::setPlainText(
        blank_, canEdit_ ? l10n::tr("Нажмите, чтобы написать текст") : l10n::tr("Текста нет"));
    bodyStack_->setCurrentWidget(blank_);
    return;
  }
  // The callbacks are set again only when the rights differ from those last used. Without the
  // right to edit they are empty, so ticking a box or opening a table has nothing to call.
  if (viewRights_ != int(canEdit_)) {
    viewRights_ = int(canEdit_);
    if (canEdit_) {
      view_->setCallbacks([this](int line) { toggleCheck(line); },
                          [this](const core::MdTableBlock& block) {
                            jobs_.run(QStringLiteral("notes.editor.tableBlock"),
                                      editTableBlock(block));
                          });
    } else {
      view_->setCallbacks({}, {});
    }
  }
  // refresh() also runs for a pin or an upload. Comparing with the text last rendered saves
  // building the whole view again when the body is the same.
  if (text != viewText_) {
    viewText_ = text;
    view_->setText(text);
  }
  bodyStack_->setCurrentWidget(view_);
}

void NoteEditor::scheduleViewText() {
  // The view may be running the click that changed the text: it is rebuilt
  // on a later turn.
  if (viewTextQueued_) return;
  viewTextQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // The flag joins the requests of one turn into a single rebuild: toggleCheck() can ask twice,
    // through edited() and directly, and the second finds it set. It is cleared before the
    // rebuild, so an edit made during it can queue the next.
    viewTextQueued_ = false;
    refreshBody();
  });
}

// refreshBody() comes first, because showing the field is what loads a waiting body. The caret and
// the focus follow on a later turn.
void NoteEditor::setEditing(bool on) {
  editing_ = on;
  refreshBody();
  if (!on || !canEdit_) return;
  QPointer<NoteBodyField> body(body_);
  QTimer::singleShot(0, this, [body] {
    if (!body) return;
    // Without a caret placed by the user or a command, writing starts at the end of the body. This
    // must come before setFocus(), since taking focus marks the selection valid.
    if (!body->selectionValid()) body->moveCursor(QTextCursor::End);
    body->setFocus(Qt::OtherFocusReason);
  });
}

// Starts from the field's present value, so a command that waited for a dialog restores its
// remembered value first. The transform only computes a new value, and apply() puts it in as one
// undo step. Focus goes back to the field because a button or a dialog may have taken it.
void NoteEditor::format(const EditTransform& transform) {
  body_->apply(transform(body_->value()));
  refresh();
  body_->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<std::optional<QString>> NoteEditor::askLink() {
  auto* box = new widgets::DialogBox(l10n::tr("Ссылка"));
  box->setObjectName(QStringLiteral("linkDialog"));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(widgets::plainLabel(l10n::tr("Адрес")));
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("linkField"));
  widgets::limitLength(field, widgets::text_limits::address);
  field->setPlaceholderText(l10n::tr("https://…"));
  field->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  column->addWidget(field);
  box->addContent(content);
  QPushButton* cancel = box->addButton(l10n::tr("Отмена"), widgets::ButtonVariant::text);
  connect(cancel, &QPushButton::clicked, box, [box] { widgets::dismiss(box); });
  QPushButton* insert = box->addButton(l10n::tr("Вставить"), widgets::ButtonVariant::filled);
  insert->setObjectName(QStringLiteral("insertButton"));
  // The button and the Return key share one answer, so both close the dialog with the field's
  // text, even an empty one. The caller has to deal with that.
  auto answer = [box, field] { widgets::closeWith(box, field->text()); };
  connect(insert, &QPushButton::clicked, box, answer);
  connect(field, &QLineEdit::returnPressed, box, answer);
  QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
  widgets::ModalOptions options;
  options.owner = this;
  options.maxWidth = 440;
  QCoro::Task<std::optional<QString>> asking =
      widgets::ModalLayer::of(this)->openAs<QString>(box, options);
  co_return co_await std::move(asking);
}

widgets::Job NoteEditor::link() {
  // Taken before the dialog opens, so that the link goes where the caret or selection was. If the
  // text is still the same, applying it later only sets the selection: no undo step and no
  // edited().
  const core::EditValue remembered = body_->value();
  QCoro::Task<std::optional<QString>> asking = askLink();
  const std::optional<QString> address = co_await std::move(asking);
  // A cancelled dialog and a blank address both leave the body untouched.
  if (!address || isBlank(*address)) co_return;
  body_->apply(remembered);
  const QString target = *address;
  format([target](const core::EditValue& v) { return core::insertLink(v, target); });
}

widgets::Job NoteEditor::dictate() {
  const core::EditValue remembered = body_->value();
  QCoro::Task<std::optional<QString>> listening =
      common::listenSpeech(this, l10n::tr("Диктуйте текст заметки"), true);
  const std::optional<QString> words = co_await std::move(listening);
  if (!words) co_return;
  body_->apply(remembered);
  const QString text = *words;
  format([text](const core::EditValue& v) {
    // TextEditingValue has no optional selection, so -1 stands for none on the way in. On the way
    // back a negative anchor or position becomes no selection, and apply() then leaves the caret
    // alone.
    const common::TextEditingValue before{v.text, v.selection ? v.selection->base : -1,
                                          v.selection ? v.selection->extent : -1};
    const common::TextEditingValue after = common::insertDictation(before, text);
    core::EditValue result{after.text, std::nullopt};
    if (after.anchor >= 0 && after.position >= 0) {
      result.selection = core::EditSelection{after.anchor, after.position};
    }
    return result;
  });
}

widgets::Job NoteEditor::table() {
  const core::EditValue remembered = body_->value();
  if (remembered.selection) {
    // The base can lie after the extent when text was selected backwards. For a base of 30 and an
    // extent of 12 the search starts at 12.
    const int start = std::min(remembered.selection->base, remembered.selection->extent);
    if (std::optional<core::MdTableBlock> block = core::tableAt(remembered.text, start)) {
      // With the caret in a table, the command edits that table instead of adding another. It runs
      // as a job of its own and this one ends.
      jobs_.run(QStringLiteral("notes.editor.table_block"), editTableBlock(*block));
      co_return;
    }
  }
  QCoro::Task<std::optional<std::pair<int, int>>> asking = askTableSize(this);
  const std::optional<std::pair<int, int>> size = co_await std::move(asking);
  if (!size) co_return;
  const core::MdTable fresh = core::MdTable::empty(size->first, size->second);
  QCoro::Task<std::optional<TableEditResult>> editing = editTable(this, fresh, false);
  const std::optional<TableEditResult> result = co_await std::move(editing);
  // Once a size is chosen a table is always inserted: if the editor is cancelled or gives back no
  // table, the empty one of that size goes in. Only cancelling the question about the size leaves
  // the body as it was.
  const QString markdown =
      result && result->table ? result->table->toMarkdown() : fresh.toMarkdown();
  body_->apply(remembered);
  format([markdown](const core::EditValue& v) { return core::insertBlock(v, markdown); });
}

widgets::Job NoteEditor::image() {
  const core::EditValue remembered = body_->value();
  std::shared_ptr<platform::FileDialogs> dialogs = container_.read(state::fileDialogsProvider);
  platform::OpenFileOptions options{.title = l10n::tr("Вставить картинку"),
                                    .nameFilters = {},
                                    .multiple = false,
                                    .withData = false};
  QCoro::Task<std::vector<platform::PickedFile>> picking = dialogs->openFiles(options);
  std::vector<platform::PickedFile> files = co_await std::move(picking);
  if (files.empty()) co_return;
  // The dialog is asked for one file, and any more that came back are dropped. It has no name
  // filter, so the type is checked afterwards, from the file's name and not its content.
  files.resize(1);
  const std::optional<QString> mime = models::mimeForFileName(files.front().name);
  if (!mime || !mime->startsWith(QStringLiteral("image/"))) {
    widgets::showMessage(this, l10n::tr("Вставить можно картинку JPG, PNG, GIF или WebP"));
    co_return;
  }
  // Copied before files is moved into upload(), because the inserted Markdown needs the name
  // afterwards.
  const QString name = files.front().name;
  // Like attaching: a new empty note takes the picture's name and is saved
  // first, so that the upload names a note the service has.
  QCoro::Task<QList<NoteAttachment>> uploading = upload(std::move(files), true);
  const QList<NoteAttachment> stored = co_await std::move(uploading);
  // Nothing was stored, so there is no id to point at and the body stays as it is. uploadJob() has
  // already shown any messages.
  if (stored.isEmpty()) co_return;
  // The body may be edited while the upload runs. The remembered caret is restored only if the
  // text is still the same. Otherwise the newer text is kept and the picture goes in at its
  // present selection.
  if (body_->text() == remembered.text) body_->apply(remembered);
  const QString markdown = core::attachmentImageMarkdown(name, stored.front().id);
  format([markdown](const core::EditValue& v) { return core::insertImage(v, markdown); });
}

widgets::Job NoteEditor::attach() {
  std::shared_ptr<platform::FileDialogs> dialogs = container_.read(state::fileDialogsProvider);
  platform::OpenFileOptions options{.title = l10n::tr("Прикрепить файлы"),
                                    .nameFilters = {},
                                    .multiple = true,
                                    .withData = false};
  QCoro::Task<std::vector<platform::PickedFile>> picking = dialogs->openFiles(options);
  std::vector<platform::PickedFile> files = co_await std::move(picking);
  if (files.empty()) co_return;
  // The result is not needed here: new files reach the page through the binding to
  // attachmentsProvider, which rebuilds the chips.
  QCoro::Task<QList<NoteAttachment>> uploading = upload(std::move(files), true);
  co_await std::move(uploading);
}

QCoro::Task<QList<NoteAttachment>> NoteEditor::upload(std::vector<platform::PickedFile> files,
                                                      bool titleFromFile) {
  return jobs_.call("notes.editor.upload", uploadJob(std::move(files), titleFromFile));
}

platform::Work<QList<NoteAttachment>> NoteEditor::uploadJob(std::vector<platform::PickedFile> files,
                                                            bool titleFromFile) {
  // Files that are too large are taken out of the list, with a message for each. The rest go on,
  // so one large file does not stop the others.
  for (const QString& refused : NoteSession::dropOversized(files))
    widgets::showMessage(this, refused);
  if (files.empty()) co_return {};
  if (!session_->exists()) {
    // Only a note with neither title nor body takes the first file's name: adding "plan.pdf" to an
    // empty new note makes that its title. It is set before save(), which reads the title through
    // current().
    if (titleFromFile && isBlank(titleText()) && isBlank(body_->text())) {
      title_->setText(files.front().name);
    }
    QCoro::Task<bool> saving = save();
    const bool saved = co_await std::move(saving);
    // The note must exist in the session before files can refer to it, so a failed save ends the
    // upload too.
    if (!saved || !session_->exists()) co_return {};
  }
  QCoro::Task<NoteSession::UploadResult> uploading = session_->upload(std::move(files));
  const NoteSession::UploadResult result = co_await std::move(uploading);
  // An upload can succeed in part: the failures are shown, and the files that were stored are
  // still returned to the caller.
  for (const QString& error : result.errors) widgets::showMessage(this, error);
  co_return result.stored;
}

// The attachment is passed by value because a coroutine outlives the call that started it, and a
// reference could dangle after the first wait. The session answers with a message on failure and
// with nothing on success.
widgets::Job NoteEditor::open(NoteAttachment attachment) {
  QCoro::Task<std::optional<QString>> opening = session_->open(std::move(attachment));
  const std::optional<QString> failure = co_await std::move(opening);
  if (failure) widgets::showMessage(this, *failure);
}

widgets::Job NoteEditor::deleteAttachment(NoteAttachment attachment) {
  QCoro::Task<std::optional<QString>> deleting = session_->deleteAttachment(std::move(attachment));
  const std::optional<QString> failure = co_await std::move(deleting);
  if (failure) widgets::showMessage(this, *failure);
}

void NoteEditor::toggleCheck(int line) {
  const QString text = core::toggleCheckbox(body_->text(), line);
  // No selection is given, so apply() changes only the text. The caret that remains was not placed
  // by the user, so it is then marked invalid and the next switch to writing starts at the end.
  body_->apply({text, std::nullopt});
  body_->invalidateSelection();
  scheduleViewText();
}

widgets::Job NoteEditor::editTableBlock(core::MdTableBlock block) {
  // block.start and block.end are line numbers in this very text. In a changed body they could
  // point at other lines, which is why the text is compared again after the wait.
  const QString remembered = body_->text();
  QCoro::Task<std::optional<TableEditResult>> editing = editTable(this, block.table, true);
  const std::optional<TableEditResult> result = co_await std::move(editing);
  // An edit made meanwhile wins: the table's answer is dropped.
  if (!result || body_->text() != remembered) co_return;
  // There are three outcomes: no result leaves the body alone, a result with a table replaces its
  // lines, and a result without one replaces them with an empty string.
  const QString markdown = result->table ? result->table->toMarkdown() : QString();
  body_->apply({core::replaceLines(remembered, block.start, block.end, markdown), std::nullopt});
  body_->invalidateSelection();
  scheduleViewText();
}

QCoro::Task<bool> NoteEditor::save() { return jobs_.call("notes.editor.save", saveJob(), false); }

platform::Work<bool> NoteEditor::saveJob() {
  // Looked up before the wait and held weakly, because the page may have left its place by the
  // time the save ends. The notice about overridden changes can then still be shown if the host is
  // there.
  QPointer<widgets::MessageHost> host = widgets::MessageHost::of(this);
  // current() is taken once, when the save starts. What is typed while it runs is not part of it.
  QCoro::Task<NoteSession::SaveResult> saving = session_->save(current());
  const NoteSession::SaveResult result = co_await std::move(saving);
  if (result.error) widgets::showMessage(this, *result.error);
  if (!result.overridden.empty() && host) host->showMessage(overriddenNotice(result.overridden));
  co_return result.ok;
}

void NoteEditor::requestLeave() { jobs_.run(QStringLiteral("notes.editor.leave"), leave(false)); }

widgets::Job NoteEditor::leave(bool closeWindow) {
  // A second request while the save runs, such as another press on the back button, ends here, so
  // the page is saved and closed only once.
  if (leaving_ || closing_) co_return;
  leaving_ = true;
  if (canEdit_ && dirty()) {
    QCoro::Task<bool> saving = save();
    const bool ok = co_await std::move(saving);
    if (!ok) {
      // After a failed save the page stays with everything typed, and the flag is cleared so that
      // leaving can be tried again. After a success it stays set, as the page is about to go.
      leaving_ = false;
      co_return;
    }
  }
  // Copied to a local before closePage(), so that what follows does not read the page's members
  // once it has been dismissed.
  QPointer<QWidget> window = watchedWindow_;
  closePage();
  // The save may have finished inside the close event that asked: the
  // window closes on a later turn, once that event is done.
  if (closeWindow && window) {
    QTimer::singleShot(0, window, [window] {
      if (window) window->close();
    });
  }
}

void NoteEditor::closePage() {
  // Set before dismiss(), so that a window close arriving while the page goes away passes the
  // filter without another save.
  closing_ = true;
  widgets::dismiss(this);
}

widgets::Job NoteEditor::remove() {
  widgets::ConfirmOptions options;
  options.message = l10n::tr("Вложенные файлы тоже будут удалены.");
  QCoro::Task<bool> asking = widgets::confirm(this, l10n::tr("Удалить заметку?"), options);
  const bool yes = co_await std::move(asking);
  if (!yes) co_return;
  QCoro::Task<std::optional<QString>> deleting = session_->remove();
  const std::optional<QString> failure = co_await std::move(deleting);
  if (failure) {
    widgets::showMessage(this, *failure);
    co_return;
  }
  // Goes straight to closePage() rather than leave(), which would save any unsaved changes to the
  // note just deleted. If the deletion fails, the page stays open.
  closePage();
}

widgets::Job NoteEditor::pickIcon() {
  if (!canEdit_) co_return;
  QCoro::Task<std::optional<widgets::ItemIconChoice>> picking = widgets::pickItemIcon(
      this, session_->note().iconColor.value_or(kDefaultIconColor), session_->note().icon);
  const std::optional<widgets::ItemIconChoice> choice = co_await std::move(picking);
  // No choice means the picker was cancelled and nothing changes. A choice without an icon removes
  // the present one, and its colour goes with it, so the next pick starts from the default colour.
  if (!choice) co_return;
  session_->note().icon = choice->icon;
  session_->note().iconColor = choice->icon ? std::optional<int64_t>(choice->color) : std::nullopt;
  // The tile is the only part of the page drawn from the icon, so a full refresh() is not needed.
  refreshIconTile();
}

QString NoteEditor::iconFor(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // Only the part after the last dot counts, in lower case: "Report.PDF" gives "pdf" and
  // "a.tar.gz" gives "gz". A name without a dot is compared whole, so a file called just "pdf"
  // gets the PDF icon. A name ending in a dot gives an empty string, which matches no entry.
  const QString ext = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
  struct Kind {
    std::initializer_list<const char*> extensions;
    const char* icon;
  };
  // Extensions are written in lower case, since the name is lowered before the comparison. None is
  // listed twice, so the order of the rows does not matter. An extension in no row, such as "gz",
  // gets the general file icon at the end.
  static const Kind kinds[] = {
      {{"jpg", "jpeg", "png", "gif", "webp", "heic"}, "image"},
      {{"pdf"}, "picture_as_pdf"},
      {{"doc", "docx", "txt", "rtf", "odt"}, "description"},
      {{"xls", "xlsx", "csv", "ods"}, "table_chart"},
      {{"zip", "rar", "7z"}, "folder_zip"},
      {{"mp3", "wav", "m4a", "ogg"}, "audio_file"},
      {{"mp4", "mov", "avi", "mkv"}, "video_file"},
  };
  for (const Kind& kind : kinds) {
    for (const char* e : kind.extensions) {
      if (ext == QLatin1String(e)) return QString::fromLatin1(kind.icon);
    }
  }
  return QStringLiteral("insert_drive_file");
}

}  // namespace features::notes
