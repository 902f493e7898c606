/*
 * Shows a project's members with their roles, and lets an owner or admin invite people, change
 * roles and remove members. MembersTab builds sorted MemberRow values from the members, profiles
 * and user id providers, MembersModel holds them and MembersDelegate draws them, menu button
 * included. That button is painted, not a widget, so eventFilter recognises clicks and tooltips on
 * it by the same rectangle. Changes go to the repository, and the rows follow when the providers
 * report new data. InviteDialog is separate and invites by phone number or by a code.
 */
#include "features/projects/members_tab.h"

#include "data/projects_repository.h"
#include "features/projects/avatar.h"
#include "features/tasks/level_controls.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/clipboard.h"
#include "platform/provider_binding.h"
#include "state/clipboard_provider.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/table_providers.h"
#include "widgets/dialog_box.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/max_width.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/route.h"
#include "widgets/row_actions.h"
#include "widgets/safe_text.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

namespace features::projects {

using models::ProjectRole;

namespace {

constexpr double kTabMaxWidth = 720;
// Empty room kept below the last item of the scrolled column.
constexpr double kEndClearance = 96;
// Width of the dialog's content; showInviteDialog allows 48 more for the whole dialog.
constexpr double kDialogWidth = 420;

// The rank is the role's position in models::allProjectRoles, so the order of that array is the
// order of the list. A role missing from it ranks after the others.
int roleRank(ProjectRole role) {
  for (int i = 0; i < static_cast<int>(std::size(models::allProjectRoles)); ++i) {
    if (models::allProjectRoles[i] == role) return i;
  }
  return static_cast<int>(std::size(models::allProjectRoles));
}

// The text of a failure exactly as the error gives it: the service's
// refusals are written for the user and read best unchanged.
QString ownErrorText(std::exception_ptr error) {
  const QString text = widgets::whatOf(error);
  // An error whose own text is blank gets the general wording, so the user does not see an empty
  // message.
  return text.trimmed().isEmpty() ? widgets::errorText(error) : text;
}

// Keeps only what a phone number is written with; anything else typed or
// pasted is dropped and the rest of a paste stays.
class PhoneCharacters final : public QValidator {
 public:
  using QValidator::QValidator;
  // Filters by rewriting the input in place. For "12ab3" with the cursor at 4 the result is "123"
  // with the cursor at 2, still just before the 3.
  State validate(QString& input, int& pos) const override {
    QString kept;
    kept.reserve(input.size());
    int cursor = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
      const QChar c = input.at(i);
      if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'(' || c == u')' ||
          c == u' ') {
        kept.append(c);
      } else if (i < pos) {
        // Only characters dropped to the left of the cursor move it; those dropped to its right do
        // not change what precedes it.
        --cursor;
      }
    }
    input = kept;
    pos = cursor;
    // Accepted even when incomplete: QLineEdit emits returnPressed only for acceptable input, and
    // whether the number makes sense is decided in invite().
    return Acceptable;
  }
};

// ---- the invitation dialog ---------------------------------------------------------------

class InviteDialog final : public widgets::DialogBox {
 public:
  // Builds the child widgets first and calls refresh() last, since refresh() writes to the
  // segments, the hint, both buttons and the code row.
  InviteDialog(platform::ProviderContainer& container, QString projectId)
      : widgets::DialogBox(l10n::tr("Пригласить в проект")),
        container_(container),
        projectId_(std::move(projectId)) {
    setObjectName(QStringLiteral("inviteDialog"));
    const widgets::Metrics m = widgets::Metrics::of(this);
    const core::ColorScheme& scheme = widgets::Theme::scheme(this);

    auto* content = new QWidget;
    setContentWidth(kDialogWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m.px(8));

    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    editorSegment_ = new tasks::LevelSegment(tasks::LevelSegment::Edge::first, l10n::tr("Участник"),
                                             QStringLiteral("person"), 40, content);
    editorSegment_->setObjectName(QStringLiteral("roleSegment_editor"));
    adminSegment_ =
        new tasks::LevelSegment(tasks::LevelSegment::Edge::last, l10n::tr("Администратор"),
                                QStringLiteral("admin_panel_settings"), 40, content);
    adminSegment_->setObjectName(QStringLiteral("roleSegment_admin"));
    // Only a request to switch on is followed. A request to switch off changes nothing, so one of
    // the two roles stays chosen.
    connect(editorSegment_, &tasks::LevelSegment::asked, this, [this](bool on) {
      if (on) setRole(ProjectRole::editor);
    });
    connect(adminSegment_, &tasks::LevelSegment::asked, this, [this](bool on) {
      if (on) setRole(ProjectRole::admin);
    });
    segments->addWidget(editorSegment_, 1);
    segments->addWidget(adminSegment_, 1);
    column->addLayout(segments);

    hint_ = widgets::plainLabel(QString());
    hint_->setObjectName(QStringLiteral("roleHint"));
    hint_->setWordWrap(true);
    widgets::setTextRole(hint_, widgets::TextRole::bodySmall);
    column->addWidget(hint_);

    column->addSpacing(m.px(8));
    column->addWidget(heading(l10n::tr("По номеру телефона")));
    auto* phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(m.px(8));
    phone_ = new QLineEdit;
    phone_->setObjectName(QStringLiteral("phoneField"));
    phone_->setAccessibleName(l10n::tr("По номеру телефона"));
    phone_->setValidator(new PhoneCharacters(phone_));
    phone_->setText(QStringLiteral("+7 "));
    widgets::limitLength(phone_, widgets::text_limits::phone);
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(phone_, &QLineEdit::returnPressed, this, [this] { startInvite(); });
    invite_ = new QPushButton;
    widgets::setButtonText(invite_, l10n::tr("Пригласить"));
    invite_->setObjectName(QStringLiteral("inviteByPhone"));
    widgets::setVariant(invite_, widgets::ButtonVariant::filled);
    connect(invite_, &QPushButton::clicked, this, [this] { startInvite(); });
    phoneRow->addWidget(phone_, 1);
    phoneRow->addWidget(invite_);
    column->addLayout(phoneRow);

    column->addSpacing(m.px(8));
    column->addWidget(heading(l10n::tr("Или по коду")));
    auto* note = widgets::plainLabel(l10n::tr("Отправьте код в мессенджере; он действует сутки."));
    note->setWordWrap(true);
    widgets::setTextRole(note, widgets::TextRole::bodySmall);
    widgets::setStyleProperty(note, "muted", true);
    column->addWidget(note);

    makeCode_ = new QPushButton;
    widgets::setButtonText(makeCode_, l10n::tr("Создать код приглашения"));
    makeCode_->setObjectName(QStringLiteral("makeCode"));
    makeCode_->setIcon(
        widgets::icon(QStringLiteral("vpn_key"), widgets::roleColor(scheme.primary)));
    widgets::setVariant(makeCode_, widgets::ButtonVariant::outlined);
    connect(makeCode_, &QPushButton::clicked, this,
            [this] { jobs().run(QStringLiteral("members.invite.code"), makeCode()); });
    column->addWidget(makeCode_, 0, Qt::AlignLeft);

    codeRow_ = new QWidget;
    auto* codeLine = new QHBoxLayout(codeRow_);
    codeLine->setContentsMargins(0, 0, 0, 0);
    codeLabel_ = widgets::plainLabel(QString());
    codeLabel_->setObjectName(QStringLiteral("inviteCode"));
    codeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    widgets::setTextRole(codeLabel_, widgets::TextRole::headlineSmall);
    QFont spaced = codeLabel_->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    codeLabel_->setFont(spaced);
    auto* copy = new QToolButton;
    copy->setObjectName(QStringLiteral("copyCode"));
    copy->setAutoRaise(true);
    copy->setIcon(
        widgets::icon(QStringLiteral("content_copy"), widgets::roleColor(scheme.onSurfaceVariant)));
    widgets::setToolTipText(copy, l10n::tr("Скопировать"));
    copy->setAccessibleName(l10n::tr("Скопировать"));
    connect(copy, &QToolButton::clicked, this, [this] { copyCode(); });
    codeLine->addWidget(codeLabel_);
    codeLine->addWidget(copy);
    codeLine->addStretch(1);
    codeRow_->hide();
    column->addWidget(codeRow_);
    addContent(content);

    QPushButton* close = addButton(l10n::tr("Закрыть"), widgets::ButtonVariant::text);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, [this] { widgets::dismiss(this); });
    // Focus given to the dialog goes to the phone field, so typing can start at once.
    setFocusProxy(phone_);
    refresh();
  }

 private:
  static QLabel* heading(const QString& text) {
    auto* label = widgets::plainLabel(text);
    widgets::setTextRole(label, widgets::TextRole::titleSmall);
    return label;
  }

  // The dialog object can outlast its time on screen, so a finished route counts as closed, as
  // does having no route. The jobs ask this after a wait before they show anything.
  bool isOpen() const {
    const widgets::Route* route = widgets::routeOf(this);
    return route && !route->isFinished();
  }

  void setRole(ProjectRole role) {
    role_ = role;
    refresh();
  }

  void setBusy(bool busy) {
    busy_ = busy;
    refresh();
  }

  // The one place that turns role_, busy_ and code_ into what the widgets show; the setters change
  // a field and call it. Once there is a code, its row takes the place of the button that makes
  // one.
  void refresh() {
    editorSegment_->setSelected(role_ == ProjectRole::editor);
    adminSegment_->setSelected(role_ == ProjectRole::admin);
    widgets::setPlainText(hint_, roleHint(role_));
    invite_->setEnabled(!busy_);
    makeCode_->setEnabled(!busy_);
    makeCode_->setVisible(!code_);
    codeRow_->setVisible(code_.has_value());
    if (code_) widgets::setPlainText(codeLabel_, *code_);
  }

  // Shared by the button and the Enter key in the phone field.
  void startInvite() { jobs().run(QStringLiteral("members.invite.phone"), invite()); }

  // Checks the number, asks the repository and reports the outcome. Success closes the dialog,
  // while a failure leaves it open with the typed number for another try.
  widgets::Job invite() {
    // Disabling the button is not enough here, because Enter in the phone field starts this job as
    // well.
    if (busy_) co_return;
    const std::optional<QString> phone = models::normalizePhone(phone_->text());
    // Checked before setBusy, so a bad number costs no request and leaves the dialog as it was.
    if (!phone) {
      widgets::showMessage(this, l10n::tr("Проверьте номер телефона"));
      co_return;
    }
    setBusy(true);
    std::shared_ptr<data::ProjectsRepository> repository =
        container_.read(state::projectsRepositoryProvider);
    QCoro::Task<QString> asking = repository->inviteByPhone(projectId_, *phone, role_);
    std::optional<QString> answer;
    // The exception is kept for later so that setBusy(false) runs on both outcomes, ahead of the
    // check whether the dialog is still open.
    std::exception_ptr failure;
    try {
      answer = co_await std::move(asking);
    } catch (...) {
      failure = std::current_exception();
    }
    setBusy(false);
    if (!isOpen()) co_return;
    if (failure) {
      widgets::showMessage(this, ownErrorText(failure));
      co_return;
    }
    QString text;
    // With no failure answer has a value, so it can be read directly. The two known words get
    // their own text; whatever else comes back is reported as a saved invitation.
    if (*answer == QStringLiteral("member")) {
      text = l10n::tr("Этот человек уже в проекте");
    } else if (*answer == QStringLiteral("invited")) {
      text = l10n::tr(
          "Приглашение отправлено. Человек попадёт в проект, когда примет его, срок — сутки");
    } else {
      text = l10n::tr(
          "Приглашение сохранено: человек увидит его, когда войдёт в Daybern с этим номером в "
          "течение суток");
    }
    widgets::showMessage(this, text);
    widgets::dismiss(this);
  }

  // Shares busy_ with invite(), so the two requests do not overlap. Unlike invite(), success
  // leaves the dialog open, since the code has to be read or copied from it.
  widgets::Job makeCode() {
    if (busy_) co_return;
    setBusy(true);
    std::shared_ptr<data::ProjectsRepository> repository =
        container_.read(state::projectsRepositoryProvider);
    QCoro::Task<QString> making = repository->createInviteCode(projectId_, role_);
    std::exception_ptr failure;
    QString code;
    try {
      code = co_await std::move(making);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (isOpen()) widgets::showMessage(this, ownErrorText(failure));
    } else {
      // Stored before setBusy(false), whose refresh() then reveals the code row.
      code_ = code;
    }
    setBusy(false);
  }

  // Copies a whole sentence with the code in it, ready to paste into a chat. The bare code can be
  // selected in its label.
  void copyCode() {
    if (!code_) return;
    container_.read(state::clipboardProvider)
        ->setText(l10n::tr("Присоединяйтесь к моему проекту в Daybern: Проекты → «Войти по коду» → "
                           "{code}",
                           {{"code", *code_}}));
    widgets::showMessage(this, l10n::tr("Скопировано"));
  }

  platform::ProviderContainer& container_;
  QString projectId_;
  ProjectRole role_ = ProjectRole::editor;
  // Empty until a code has been made; nothing clears it afterwards, so one dialog makes at most
  // one code.
  std::optional<QString> code_;
  // True while either request is running.
  bool busy_ = false;
  tasks::LevelSegment* editorSegment_;
  tasks::LevelSegment* adminSegment_;
  QLabel* hint_;
  QLineEdit* phone_;
  QPushButton* invite_;
  QPushButton* makeCode_;
  QWidget* codeRow_;
  QLabel* codeLabel_;
};

}  // namespace

// Used by the dialog for the chosen role and by the tab for its list of hints, so both explain a
// role in the same words.
QString roleHint(ProjectRole role) {
  switch (role) {
    case ProjectRole::owner:
      return l10n::tr("Создал проект: всё, включая удаление проекта");
    case ProjectRole::admin:
      return l10n::tr(
          "Настраивает доску, приглашает и исключает участников, работает с задачами и заметками");
    case ProjectRole::editor:
      return l10n::tr("Работает с задачами, заметками и чатом");
    case ProjectRole::viewer:
      return l10n::tr("Только просмотр и чат");
  }
  // Reached only for a value outside the four enumerators; the switch has no default, so a
  // compiler can warn when a new role is left out.
  return {};
}

QCoro::Task<> showInviteDialog(QWidget* parent, platform::ProviderContainer& container,
                               QString projectId) {
  // Without a parent there is no modal layer to open the dialog in, so the task ends at once.
  if (!parent) co_return;
  auto* dialog = new InviteDialog(container, std::move(projectId));
  widgets::ModalOptions options;
  options.owner = parent;
  // 420 for the content plus 48 gives 468 for the whole dialog.
  options.maxWidth = kDialogWidth + 48;
  QCoro::Task<std::optional<std::any>> shown =
      widgets::ModalLayer::of(parent)->open(dialog, options);
  // The dialog reports its outcome to the user itself, so the value it closes with is dropped.
  co_await std::move(shown);
}

// ---- the members list ----------------------------------------------------------------------

namespace {
namespace members_list {

constexpr double kAvatarRadius = 20;
constexpr double kRowPadV = 6;
constexpr double kGap = 12;
constexpr double kButton = 40;

// Both sizeHint and paint take their fonts from these two helpers; measuring with other fonts than
// those drawn would clip the text or leave gaps.
QFont titleFont(const QWidget* context, const QFont& base) {
  return widgets::Metrics::of(context).font(widgets::TextRole::bodyLarge, base);
}

QFont subtitleFont(const QWidget* context, const QFont& base) {
  return widgets::Metrics::of(context).font(widgets::TextRole::bodySmall, base);
}

}  // namespace members_list
}  // namespace

// A flat list: a valid parent is a row, and rows have no children.
int MembersModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Gives the row's texts and user id to views and accessibility. The delegate does not go through
// here; it takes the whole MemberRow from rowAt.
QVariant MembersModel::data(const QModelIndex& index, int role) const {
  const MemberRow* row = rowAt(index);
  if (!row) return {};
  switch (role) {
    case Qt::DisplayRole:
      return row->title;
    // Read aloud as one phrase, title first and then the nickname and role, which a sighted user
    // sees on two lines.
    case Qt::AccessibleTextRole:
      return row->title + QStringLiteral(", ") + row->subtitle;
    case userIdRole:
      return row->userId;
    case subtitleRole:
      return row->subtitle;
    default:
      return {};
  }
}

// Replaces the rows in a full reset, so earlier indexes, and pointers obtained from rowAt, must
// not be used after it.
void MembersModel::setRows(std::vector<MemberRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Returns null for an invalid or out-of-range index, which lets callers pass the result of indexAt
// unchecked. The pointer lasts until the next setRows.
const MemberRow* MembersModel::rowAt(const QModelIndex& index) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) {
    return nullptr;
  }
  return &rows_[static_cast<std::size_t>(index.row())];
}

// The single definition of where the menu button lies, used for painting, clicks, the tooltip and
// the menu's position. QRect::right() is the last pixel inside, hence the + 1: in a row from 0
// that is 300 wide, a side of 40 gives x = 260 and covers 260 to 299.
QRect MembersDelegate::menuButtonRect(const QWidget* context, const QRect& rect) {
  const int side = widgets::Metrics::of(context).px(members_list::kButton);
  return QRect(rect.right() + 1 - side, rect.center().y() - side / 2, side, side);
}

// The index is ignored, so rows come out equally high; setUniformItemSizes and fitList both depend
// on that. A row must change its height for all or not at all.
QSize MembersDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const QWidget* w = option.widget;
  const widgets::Metrics m = widgets::Metrics::of(w);
  const int text = QFontMetrics(members_list::titleFont(w, option.font)).height() +
                   QFontMetrics(members_list::subtitleFont(w, option.font)).height();
  // The tallest of the text, the avatar and the button decides. At scale 1 the last two are 40, so
  // with 38 of text the row is 40 + 2 * 6 = 52 high.
  const int inner =
      std::max({text, m.px(2 * members_list::kAvatarRadius), m.px(members_list::kButton)});
  return {m.px(200), inner + 2 * m.px(members_list::kRowPadV)};
}

void MembersDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  // Needs the view's model to be a MembersModel itself; with a proxy in between the cast gives
  // null and nothing is drawn.
  const auto* model = qobject_cast<const MembersModel*>(index.model());
  const MemberRow* row = model ? model->rowAt(index) : nullptr;
  if (!row) return;
  const QWidget* w = option.widget;
  const widgets::Metrics m = widgets::Metrics::of(w);
  const core::ColorScheme& scheme = widgets::Theme::scheme(w);
  const QRect r = option.rect;
  // The painter is shared by the rows, so its font, pen, brush and hints are restored at the end.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (option.state & QStyle::State_MouseOver) {
    p->fillRect(r, widgets::roleColor(scheme.onSurface, 0.04));
  }
  const double side = m.scaled(2 * members_list::kAvatarRadius);
  paintAvatar(*p, QRectF(r.left(), r.center().y() - side / 2.0, side, side),
              row->profile ? &*row->profile : nullptr);

  const int left = r.left() + int(side) + m.px(members_list::kGap);
  // One past the last pixel, so that right - left is the width without a correction.
  int right = r.right() + 1;
  if (row->hasMenu) {
    const QRect button = menuButtonRect(w, r);
    const int icon = m.px(24);
    widgets::paintIcon(
        *p, QRectF(button.center().x() - icon / 2.0, button.center().y() - icon / 2.0, icon, icon),
        QStringLiteral("more_vert"), widgets::roleColor(scheme.onSurfaceVariant));
    // The text ends a gap before the button. In a row 300 wide at scale 1 it runs from 52 to 248,
    // leaving 196; without a menu it runs to 300, leaving 248.
    right = button.left() - m.px(members_list::kGap);
  }
  const QFont title = members_list::titleFont(w, option.font);
  const QFont subtitle = members_list::subtitleFont(w, option.font);
  const QFontMetrics tf(title);
  const QFontMetrics sf(subtitle);
  // A very narrow row would give a negative width, so it stops at zero.
  const int width = std::max(0, right - left);
  // The two lines are centred as one block, the subtitle directly under the title.
  const int top = r.center().y() - (tf.height() + sf.height()) / 2;
  // Names are other users' text: drawn as plain text.
  p->setFont(title);
  p->setPen(widgets::roleColor(scheme.onSurface));
  p->drawText(QRect(left, top, width, tf.height()), Qt::AlignLeft | Qt::AlignVCenter,
              widgets::elidedText(tf, row->title, Qt::ElideRight, width));
  p->setFont(subtitle);
  p->setPen(widgets::roleColor(scheme.onSurfaceVariant));
  p->drawText(QRect(left, top + tf.height(), width, sf.height()), Qt::AlignLeft | Qt::AlignVCenter,
              widgets::elidedText(sf, row->subtitle, Qt::ElideRight, width));
  // Drawn only while the list itself has the focus. The half-pixel inset puts the one-pixel line
  // inside the row and onto whole pixels.
  if ((option.state & QStyle::State_HasFocus) && w && w->hasFocus()) {
    p->setPen(QPen(widgets::roleColor(scheme.primary), 1));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
  p->restore();
}

// ---- the members tab ---------------------------------------------------------------------

MembersTab::MembersTab(platform::ProviderContainer& container, QString projectId,
                       std::optional<ProjectRole> myRole, QWidget* parent)
    : QWidget(parent), container_(container), projectId_(std::move(projectId)), myRole_(myRole) {
  setObjectName(QStringLiteral("membersTab"));
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("membersScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(m.px(16), m.px(8), m.px(16), m.px(kEndClearance));
  rows->setSpacing(0);

  // The whole tab scrolls as one: the list is as tall as its rows, and Qt
  // paints only the rows in view.
  model_ = new MembersModel(this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("membersList"));
  list_->setModel(model_);
  list_->setItemDelegate(new MembersDelegate(list_));
  // Lets the view measure one row for the whole list, which holds because the delegate's sizeHint
  // does not depend on the index.
  list_->setUniformItemSizes(true);
  list_->setMouseTracking(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setContextMenuPolicy(Qt::NoContextMenu);
  list_->setAutoFillBackground(false);
  list_->viewport()->setAutoFillBackground(false);
  // The viewport receives the mouse, context menu and tooltip events, the list itself its resize,
  // font and style changes, so eventFilter watches both.
  list_->viewport()->installEventFilter(this);
  list_->installEventFilter(this);
  list_->setSpacing(0);
  // Opens the menu from the keyboard or by the platform's activating click. No point is given, so
  // it appears under the row's button.
  connect(list_, &QListView::activated, this,
          [this](const QModelIndex& index) { popUpMenu(index, std::nullopt); });
  // The accessible press opens a member's menu too.
  widgets::setRowActions(
      list_, {.open = [this](const QModelIndex& index) { popUpMenu(index, std::nullopt); }});
  rows->addWidget(list_);

  rows->addSpacing(m.px(12));
  QStringList hints;
  // The hints begin with a capital because they also stand alone in the dialog; here they continue
  // a sentence and are lowered.
  hints << l10n::tr("Владелец — {hint}.", {{"hint", roleHint(ProjectRole::owner).toLower()}})
        << l10n::tr("Администратор — {hint}.", {{"hint", roleHint(ProjectRole::admin).toLower()}})
        << l10n::tr("Участник — {hint}.", {{"hint", roleHint(ProjectRole::editor).toLower()}});
  hints_ = widgets::plainLabel(hints.join(QLatin1Char('\n')));
  hints_->setObjectName(QStringLiteral("roleHints"));
  hints_->setWordWrap(true);
  widgets::setTextRole(hints_, widgets::TextRole::bodySmall);
  hints_->setStyleSheet(
      QStringLiteral("color: %1;").arg(widgets::roleColor(scheme.outline).name(QColor::HexArgb)));
  rows->addWidget(hints_);

  rows->addSpacing(m.px(8));
  invite_ = new QPushButton;
  widgets::setButtonText(invite_, l10n::tr("Пригласить участника"));
  invite_->setObjectName(QStringLiteral("inviteButton"));
  invite_->setIcon(widgets::icon(QStringLiteral("person_add"), widgets::roleColor(scheme.primary)));
  widgets::setVariant(invite_, widgets::ButtonVariant::outlined);
  connect(invite_, &QPushButton::clicked, this, [this] {
    // Run as a job of the tab, since the call is a coroutine that waits for the dialog.
    jobs_.run(QStringLiteral("members.invite"), showInviteDialog(this, container_, projectId_));
  });
  rows->addWidget(invite_, 0, Qt::AlignLeft);
  rows->addStretch(1);
  auto* limited = new widgets::MaxWidth(column, kTabMaxWidth);
  scroll->setWidget(limited);
  outer->addWidget(scroll);

  // A generic lambda, because the three providers deliver different types; the value is ignored
  // and rebuild() reads the providers itself.
  auto again = [this](const auto&) { rebuildSoon(); };
  // Without this the bindings would also report their present values, though the direct rebuild()
  // at the end already covers them.
  const platform::ListenOptions later{.fireImmediately = false};
  platform::bind(
      this, container_, state::membersProvider,
      std::function<void(const platform::AsyncValue<data::TableRows<models::ProjectMember>>&)>(
          again),
      later);
  platform::bind(this, container_, state::profilesByIdProvider,
                 std::function<void(const state::ById<models::Profile>&)>(again), later);
  platform::bind(this, container_, state::userIdProvider,
                 std::function<void(const platform::AsyncValue<std::optional<QString>>&)>(again),
                 later);
  // Must come after the model, the list and the invite button exist, as it fills the first, sizes
  // the second and shows or hides the third.
  rebuild();
}

MembersTab::~MembersTab() = default;

// Does not touch the row itself: the new role appears when membersProvider reports it, so a
// refused change leaves the old one in view.
widgets::Job MembersTab::changeRole(QString userId, ProjectRole role) {
  std::shared_ptr<data::ProjectsRepository> repository =
      container_.read(state::projectsRepositoryProvider);
  // The action captures copies and not the tab, so it does not depend on the tab's members while
  // it runs.
  const QString projectId = projectId_;
  QCoro::Task<bool> running = widgets::runAction(this, [repository, projectId, userId, role] {
    return repository->setMemberRole(projectId, userId, role);
  });
  co_await std::move(running);
}

widgets::Job MembersTab::removeMember(QString userId) {
  widgets::ConfirmOptions options;
  options.action = l10n::tr("Исключить");
  QCoro::Task<bool> asking =
      widgets::confirm(this, l10n::tr("Исключить участника?"), std::move(options));
  const bool yes = co_await std::move(asking);
  // Nothing is sent unless the user confirms.
  if (!yes) co_return;
  // The repository of this moment, not of when the menu was built.
  std::shared_ptr<data::ProjectsRepository> repository =
      container_.read(state::projectsRepositoryProvider);
  const QString projectId = projectId_;
  QCoro::Task<bool> running = widgets::runAction(this, [repository, projectId, userId] {
    return repository->removeMember(projectId, userId);
  });
  co_await std::move(running);
}

// An unknown role compares unequal to both, so it gives no rights here: no row menus and no invite
// button.
bool MembersTab::isManager() const {
  return myRole_ == ProjectRole::owner || myRole_ == ProjectRole::admin;
}

void MembersTab::setMyRole(std::optional<ProjectRole> role) {
  // An unchanged role returns early, as a rebuild resets the model.
  if (role == myRole_) return;
  myRole_ = role;
  rebuild();
}

// Gathers changes into one rebuild: if members and profiles both change before the event loop runs
// again, the second call finds the flag set and returns. With the tab as its context, the timer's
// callback is dropped when the tab is destroyed.
void MembersTab::rebuildSoon() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before rebuilding, so a change that arrives during the rebuild can schedule another.
    rebuildPending_ = false;
    rebuild();
  });
}

// Makes the rows afresh from the providers, sorts them, then updates the model, the invite button
// and the list's height. It is cheap to reason about because nothing is carried over from the
// previous rows.
void MembersTab::rebuild() {
  const auto& profiles = container_.read(state::profilesByIdProvider);
  const auto& user = container_.read(state::userIdProvider);
  // While the user id has no value, me is empty and no row is marked as the user's own.
  const std::optional<QString> me = user.hasValue() ? *user.value() : std::nullopt;
  const bool manager = isManager();

  std::vector<MemberRow> rows;
  for (const auto& member : container_.read(state::membersProvider).valueOrEmpty()) {
    // The provider's rows are not limited to this project, so the others are passed over.
    if (member->projectId != projectId_) continue;
    std::shared_ptr<const models::Profile> profile = profiles.value(member->userId);
    const QString label = profile ? profile->label() : l10n::tr("Участник");
    const bool mine = me && member->userId == *me;
    MemberRow row;
    row.userId = member->userId;
    row.role = member->role;
    // Copied into the row, so painting does not depend on the profiles table after this.
    if (profile) row.profile = *profile;
    row.title = mine ? l10n::tr("{name} (вы)", {{"name", label}}) : label;
    QStringList parts;
    // The nickname is added only when it is not empty and the display name is not blank; otherwise
    // the subtitle is the role alone. With nickname anna it reads "@anna · " followed by the role.
    if (profile && profile->nickname && !profile->nickname->isEmpty() &&
        !profile->displayName.trimmed().isEmpty()) {
      parts << QStringLiteral("@") + *profile->nickname;
    }
    parts << models::labelOf(member->role);
    row.subtitle = parts.join(QStringLiteral(" · "));
    // Nobody changes the owner's role or their own from here.
    row.hasMenu = manager && !mine && member->role != ProjectRole::owner;
    rows.push_back(std::move(row));
  }
  // By role, then by name, so the rows keep their places between changes.
  std::sort(rows.begin(), rows.end(), [](const MemberRow& a, const MemberRow& b) {
    const int ra = roleRank(a.role);
    const int rb = roleRank(b.role);
    if (ra != rb) return ra < rb;
    // Compares the bare label, not the title, so the "(вы)" suffix does not affect the user's own
    // place. Members without a profile sort under the same word that is shown for them.
    const QString la = a.profile ? a.profile->label() : l10n::tr("Участник");
    const QString lb = b.profile ? b.profile->label() : l10n::tr("Участник");
    if (const int c = la.compare(lb, Qt::CaseInsensitive); c != 0) return c < 0;
    // std::sort may reorder equal elements, so two members with the same role and name are told
    // apart by id; otherwise they could swap places between rebuilds.
    return a.userId < b.userId;
  });
  model_->setRows(std::move(rows));
  invite_->setVisible(manager);
  // Last, because the height depends on the new number of rows.
  fitList();
}

// Sets the list exactly as high as its rows, so that the outer area does the scrolling. Five rows
// of 52 give 260, no rows give 0. This counts on equal rows, zero spacing and no frame.
void MembersTab::fitList() {
  const int count = model_->rowCount();
  QStyleOptionViewItem option;
  option.initFrom(list_);
  option.font = list_->font();
  option.widget = list_;
  // An empty index will do, since the delegate's sizeHint does not look at it.
  const int row = list_->itemDelegate()->sizeHint(option, QModelIndex()).height();
  list_->setFixedHeight(count * row);
}

// Builds the menu for one member, or returns null if the member has left the list or has no menu.
// It is built on request, so its entries match the role held at that moment.
QMenu* MembersTab::roleMenu(const QString& userId) {
  const MemberRow* row = nullptr;
  for (const MemberRow& r : model_->rows()) {
    if (r.userId == userId) row = &r;
  }
  if (!row || !row->hasMenu) return nullptr;
  // One menu exists at a time, so a pointer returned earlier is dead after the next successful
  // call. A refused call returns above this and leaves the old menu alone.
  delete menu_;
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("roleMenu"));
  const ProjectRole role = row->role;
  auto roleEntry = [&](const QString& text, const char* value) {
    QAction* action = menu_->addAction(QString());
    widgets::setActionText(action, text);
    action->setData(QString::fromLatin1(value));
    // The id is captured by value, because the rows may be rebuilt while the menu is open. The
    // role is a pointer to a string literal, which lives as long as the program.
    connect(action, &QAction::triggered, this, [this, userId, value] {
      jobs_.run(QStringLiteral("members.role"),
                changeRole(userId, models::parseProjectRole(QString::fromLatin1(value))));
    });
  };
  // The role already held is not offered: an admin can be made editor, an editor admin, and a
  // viewer either.
  if (role != ProjectRole::admin) roleEntry(l10n::tr("Сделать администратором"), "admin");
  if (role != ProjectRole::editor) roleEntry(l10n::tr("Сделать участником"), "editor");
  QAction* remove = menu_->addAction(QString());
  widgets::setActionText(remove, l10n::tr("Исключить"));
  remove->setData(QStringLiteral("remove"));
  connect(remove, &QAction::triggered, this,
          [this, userId] { jobs_.run(QStringLiteral("members.remove"), removeMember(userId)); });
  return menu_;
}

// Without a point the menu opens at the row's button. Rows without a menu end at the null from
// roleMenu, so callers need not check for that first.
void MembersTab::popUpMenu(const QModelIndex& index, std::optional<QPoint> global) {
  const MemberRow* row = model_->rowAt(index);
  if (!row) return;
  QMenu* menu = roleMenu(row->userId);
  if (!menu) return;
  if (!global) {
    // Under the row's button, as the button's own menu opened.
    const QRect button = MembersDelegate::menuButtonRect(list_, list_->visualRect(index));
    // visualRect is in viewport coordinates, so the viewport and not the list has to map it.
    global = list_->viewport()->mapToGlobal(button.bottomLeft());
  }
  // popup() returns at once; the choice arrives later through the actions' triggered signals.
  menu->popup(*global);
}

// Returning true keeps the event from the list; what is not handled goes on to the base class.
bool MembersTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = list_->indexAt(mouse->position().toPoint());
        const MemberRow* row = model_->rowAt(index);
        // Acts only on a left release inside the painted button. Beyond the last row rowAt gives
        // null and the rectangle is not computed; other releases are left to the list.
        if (mouse->button() == Qt::LeftButton && row && row->hasMenu &&
            MembersDelegate::menuButtonRect(list_, list_->visualRect(index))
                .contains(mouse->position().toPoint())) {
          popUpMenu(index, std::nullopt);
          return true;
        }
        break;
      }
      case QEvent::ContextMenu: {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        const QModelIndex index = list_->indexAt(menu->pos());
        // A context menu may be asked for anywhere on the row, not just on the button. It opens at
        // the mouse, or under the button when the keyboard asked. The event is consumed even if
        // the row has no menu.
        if (index.isValid()) {
          popUpMenu(index, menu->reason() == QContextMenuEvent::Keyboard
                               ? std::nullopt
                               : std::optional<QPoint>(menu->globalPos()));
          return true;
        }
        break;
      }
      case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = list_->indexAt(help->pos());
        const MemberRow* row = model_->rowAt(index);
        const QRect button = MembersDelegate::menuButtonRect(list_, list_->visualRect(index));
        if (row && row->hasMenu && button.contains(help->pos())) {
          QToolTip::showText(help->globalPos(), widgets::tooltipSafe(l10n::tr("Роль и доступ")),
                             list_->viewport(), button);
        } else {
          // Moving off the button takes away a tip still on show. The event is consumed either
          // way, so the list adds no tip of its own.
          QToolTip::hideText();
        }
        return true;
      }
      default:
        break;
    }
  }
  // fitList changes the height and so may cause one more resize, but the next pass computes the
  // same height and it ends there.
  if (watched == list_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
                           event->type() == QEvent::StyleChange)) {
    // Row heights follow the font and the scale, which a new look changes.
    fitList();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace features::projects
