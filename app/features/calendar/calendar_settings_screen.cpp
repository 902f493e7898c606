/*
 * Builds the calendar settings page: a card for each connected account, tiles that open the
 * connection forms, and rows for calendars that belong to no account. The accounts and calendars
 * providers drive it, and a change in either one replaces the whole body with one built from both.
 * Cards, rows and the dialog work on their own copies of the data and write through the repository
 * in coroutines. A widget can be gone by the time its coroutine resumes, so code that touches one
 * after a wait checks a QPointer first. A refused change returns the control to the stored copy.
 */
#include "features/calendar/calendar_settings_screen.h"

#include "core/dates.h"
#include "features/calendar/calendar_account_forms.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "widgets/color_picker.h"
#include "widgets/icons.h"
#include "widgets/max_width.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"
#include "widgets/route.h"
#include "widgets/safe_text.h"
#include "widgets/section_header.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace features {

using models::CalendarAccount;
using models::CalendarInfo;
using models::CalendarProvider;

namespace {

// Wraps long text. The small variant only sets the "muted" property, so its look is left to the
// style rules that match it.
QLabel* textLabel(const QString& text, bool small = false) {
  QLabel* label = widgets::plainLabel(text);
  label->setWordWrap(true);
  if (small) widgets::setStyleProperty(label, "muted", true);
  return label;
}

QColor roleOf(QRgb role) { return widgets::roleColor(role); }

std::shared_ptr<data::AppRepository> repositoryOf(platform::ProviderContainer& container) {
  return container.read(state::repositoryProvider);
}

// An entry of the connect section: badge, title, subtitle, chevron.
QPushButton* providerTile(QWidget* screen, platform::ProviderContainer& container,
                          CalendarProvider provider, const QString& subtitle,
                          std::function<QWidget*()> makeForm) {
  // Created without a parent, so the theme scheme and pixel ratio for the chevron are taken from
  // the screen instead.
  auto* tile = new QPushButton;
  tile->setObjectName(QStringLiteral("providerTile_") + models::nameOf(provider));
  tile->setFlat(true);
  tile->setMinimumHeight(64);
  // The visible text sits in child labels and the button's own text is empty, so assistive tools
  // need this name.
  tile->setAccessibleName(models::labelOf(provider));
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(8, 8, 8, 8);
  row->addWidget(new ProviderIcon(provider, 40));
  auto* text = new QVBoxLayout;
  text->addWidget(textLabel(models::labelOf(provider)));
  text->addWidget(textLabel(subtitle, true));
  row->addLayout(text, 1);
  auto* chevron = new QLabel;
  chevron->setPixmap(widgets::iconPixmap(QStringLiteral("chevron_right"),
                                         roleOf(widgets::Theme::scheme(screen).onSurfaceVariant),
                                         24, screen->devicePixelRatioF()));
  row->addWidget(chevron);
  (void)container;
  // makeForm runs on each click, so every opening gets a fresh form with nothing left from an
  // earlier attempt.
  QObject::connect(tile, &QPushButton::clicked, tile, [tile, makeForm] {
    // The new account arrives through the accounts provider; the answer is not needed.
    platform::spawn(
        [](QPointer<QPushButton> from, QWidget* form) -> QCoro::Task<void> {
          // The form has no owner yet at this point. If the tile is gone there is nothing to show
          // it from, so it is deleted here or it would leak. The tile and form come in as
          // parameters because a coroutine copies those into its frame, while captures of this
          // temporary lambda would be gone after the first suspension.
          if (!from) {
            delete form;
            co_return;
          }
          QCoro::Task<std::optional<std::any>> showing = widgets::showEditor(from, form, 520);
          co_await std::move(showing);
        }(QPointer<QPushButton>(tile), makeForm()),
        QStringLiteral("calendar.connectForm"));
  });
  return tile;
}

}  // namespace

// ---- CalendarSettingsScreen --------------------------------------------------------------

CalendarSettingsScreen::CalendarSettingsScreen(platform::ProviderContainer& container,
                                               QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("calendarSettingsScreen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* bar = new QWidget;
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 8, 8, 8);
  auto* back = new QToolButton;
  back->setObjectName(QStringLiteral("backButton"));
  back->setAutoRaise(true);
  back->setToolTip(l10n::tr("Назад"));
  back->setIcon(
      widgets::icon(QStringLiteral("arrow_back"), roleOf(widgets::Theme::scheme(this).onSurface)));
  // The navigator is looked up at the click rather than stored. Where there is none the button
  // does nothing.
  connect(back, &QToolButton::clicked, this, [this] {
    if (widgets::Navigator* navigator = widgets::Navigator::of(this)) navigator->pop();
  });
  auto* title = widgets::plainLabel(l10n::tr("Календари"));
  title->setObjectName(QStringLiteral("screenTitle"));
  QFont font = title->font();
  font = widgets::resizedFont(font, 1.25);
  font.setWeight(QFont::DemiBold);
  title->setFont(font);
  barRow->addWidget(back);
  barRow->addWidget(title, 1);
  outer->addWidget(bar);

  // The scroll area and column_ outlive every rebuild; only the body inside the column is
  // replaced.
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(16, 8, 16, 16);
  scroll->setWidget(new widgets::MaxWidth(content, 760));
  outer->addWidget(scroll, 1);

  // Both bindings ignore the value they are handed, because rebuild reads the two providers itself
  // and so always combines accounts with calendars. column_ has to be set before this, as rebuild
  // puts the body into it.
  platform::bind(this, container_, state::accountsProvider, [this](const auto&) { rebuild(); });
  platform::bind(this, container_, state::calendarsProvider, [this](const auto&) { rebuild(); });
}

// Replaces the whole body instead of updating rows in place. Anything held only in a control, card
// or row is lost here, and coroutines started by the old widgets can still be running.
void CalendarSettingsScreen::rebuild() {
  // The old body may be the sender of the change: it goes on a later turn.
  if (body_) {
    // Deletion is deferred, so until then the old body is still a child of the content widget.
    // Hiding it and taking it out of the layout keeps it from being drawn or taking up space
    // beside the new one.
    body_->hide();
    column_->removeWidget(body_);
    body_->deleteLater();
  }
  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("calendarSettingsBody"));
  auto* list = new QVBoxLayout(body_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(8);

  const auto accounts = container_.read(state::accountsProvider).valueOrEmpty();
  const auto calendars = container_.read(state::calendarsProvider).valueOrEmpty();

  if (!accounts.empty()) {
    list->addWidget(new widgets::SectionHeader(l10n::tr("Подключённые календари")));
    for (const auto& account : accounts) {
      // Each card gets copies of the calendars whose accountId equals its account's id. A calendar
      // whose account is not in the list appears nowhere on the page, since the local section
      // below skips everything with an accountId.
      std::vector<CalendarInfo> own;
      for (const auto& calendar : calendars)
        if (calendar->accountId == account->id) own.push_back(*calendar);
      list->addWidget(new calendar_detail::AccountCard(container_, *account, std::move(own)));
    }
  }

  list->addWidget(new widgets::SectionHeader(l10n::tr("Подключить календарь")));
  // The form factories run at click time, long after this method has returned, so they capture
  // this pointer by value. The container must outlive the tiles.
  platform::ProviderContainer* container = &container_;
  list->addWidget(providerTile(
      this, container_, CalendarProvider::yandex,
      l10n::tr("Пароль приложения Яндекса, одно- или двусторонняя синхронизация"),
      [container] { return new ConnectCalDavForm(*container, CalendarProvider::yandex); }));
  list->addWidget(providerTile(
      this, container_, CalendarProvider::apple,
      l10n::tr("Пароль приложения Apple ID, одно- или двусторонняя синхронизация"),
      [container] { return new ConnectCalDavForm(*container, CalendarProvider::apple); }));
  list->addWidget(providerTile(this, container_, CalendarProvider::google,
                               l10n::tr("Вход через Google или секретная ссылка iCal"),
                               [container] { return new ConnectGoogleForm(*container); }));
  list->addWidget(
      providerTile(this, container_, CalendarProvider::ics,
                   l10n::tr("Outlook, публичные календари и любые ссылки .ics — только чтение"),
                   [container] { return new ConnectIcsForm(*container, false); }));

  auto* add = new QToolButton;
  add->setObjectName(QStringLiteral("newCalendarButton"));
  add->setAutoRaise(true);
  add->setToolTip(l10n::tr("Новый календарь"));
  add->setAccessibleName(l10n::tr("Новый календарь"));
  add->setIcon(widgets::icon(QStringLiteral("add"), roleOf(widgets::Theme::scheme(this).primary)));
  // No calendar passed means a new one: editLocal then prepares the record itself.
  connect(add, &QToolButton::clicked, this,
          [this] { platform::spawn(editLocal(std::nullopt), QStringLiteral("calendar.new")); });
  list->addWidget(new widgets::SectionHeader(l10n::tr("Календари Daybern"), add));
  for (const auto& calendar : calendars) {
    // Calendars with an account already stand in that account's card; only those without one can
    // be edited here.
    if (calendar->accountId) continue;
    // The click handler needs its own copy, because the list read above ends with this method.
    const CalendarInfo row = *calendar;
    list->addWidget(new calendar_detail::CalendarRow(container_, row, [this, row] {
      platform::spawn(editLocal(row), QStringLiteral("calendar.edit"));
    }));
  }
  // Takes up the spare height so that the sections stay at the top when they are shorter than the
  // window.
  list->addStretch(1);
  column_->addWidget(body_);
}

// Opens the dialog for a new or an existing calendar. The argument is taken by value so that it
// lives in the coroutine's frame. Nothing of the screen is used after the wait, so no guard is
// needed if a rebuild or a closed page comes in between.
QCoro::Task<void> CalendarSettingsScreen::editLocal(std::optional<CalendarInfo> calendar) {
  const bool isNew = !calendar;
  if (isNew) {
    CalendarInfo fresh;
    // The id is made here, before anything is stored, so the dialog saves a new calendar the same
    // way as an edited one. Cancelling leaves nothing behind, since only the dialog's save writes
    // the record.
    fresh.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto repository = repositoryOf(container_);
    // Without a repository the owner stays empty instead of dereferencing a null pointer.
    fresh.ownerId = repository ? repository->userId() : QString();
    fresh.name = QString();
    fresh.color = kNewCalendarColor;
    fresh.isVisible = true;
    fresh.isReadonly = false;
    fresh.isDefault = false;
    calendar = fresh;
  }
  auto* dialog = new calendar_detail::LocalCalendarDialog(container_, *calendar, isNew);
  widgets::ModalOptions modal;
  // Names this screen as the one the dialog is opened for.
  modal.owner = this;
  QCoro::Task<std::optional<std::any>> showing = widgets::ModalLayer::of(this)->open(dialog, modal);
  co_await std::move(showing);
}

namespace calendar_detail {

// ---- CalendarRow -------------------------------------------------------------------------

CalendarRow::CalendarRow(platform::ProviderContainer& container, CalendarInfo calendar,
                         std::function<void()> onEdit, QWidget* parent)
    : QWidget(parent), container_(container), calendar_(std::move(calendar)) {
  setObjectName(QStringLiteral("calendarRow"));
  // Exposes the id as a dynamic property, so a row can be found by its calendar.
  setProperty("calendarId", calendar_.id);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  check_ = new QCheckBox;
  check_->setObjectName(QStringLiteral("visibleCheck"));
  // Set before the signal is connected below; the other way round, building a visible row would
  // already start a save.
  check_->setChecked(calendar_.isVisible);
  // The box carries no text of its own, as the name is a separate label, so it is named for
  // assistive tools.
  check_->setAccessibleName(calendar_.name);
  QPalette palette = check_->palette();
  // The number is read as ARGB with the top byte as opacity: 0xFF3366CC is an opaque blue, while
  // 0x003366CC would be fully transparent.
  const QColor color = QColor::fromRgba(static_cast<QRgb>(calendar_.color));
  palette.setColor(QPalette::Highlight, color);
  check_->setPalette(palette);
  row->addWidget(check_);
  row->addWidget(new widgets::ColorDot(calendar_.color, 12));
  auto* text = new QVBoxLayout;
  QLabel* name = textLabel(calendar_.name);
  name->setObjectName(QStringLiteral("calendarName"));
  text->addWidget(name);
  if (calendar_.isReadonly) text->addWidget(textLabel(l10n::tr("Только чтение"), true));
  row->addLayout(text, 1);
  // Account cards pass no callback, so their rows offer only the visibility box.
  if (onEdit) {
    auto* edit = new QToolButton;
    edit->setObjectName(QStringLiteral("editButton"));
    edit->setAutoRaise(true);
    edit->setToolTip(l10n::tr("Изменить"));
    edit->setIcon(widgets::icon(QStringLiteral("edit"),
                                roleOf(widgets::Theme::scheme(this).onSurfaceVariant)));
    connect(edit, &QToolButton::clicked, this, [onEdit] { onEdit(); });
    row->addWidget(edit);
  }
  connect(check_, &QCheckBox::stateChanged, this, [this](int state) {
    // A partly checked box counts as visible.
    platform::spawn(storeVisibility(state != Qt::Unchecked), QStringLiteral("calendar.visible"));
  });
}

// Saves a copy of the calendar with just the visibility changed. calendar_ itself keeps the old
// value, which is what the box falls back to when the save is refused.
QCoro::Task<void> CalendarRow::storeVisibility(bool visible) {
  QPointer<CalendarRow> self(this);
  auto repository = repositoryOf(container_);
  const CalendarInfo changed = calendar_.copyWith({.isVisible = visible});
  // The action holds the repository and the changed record by value, so it does not depend on the
  // row still existing while it runs.
  widgets::Action action = [repository, changed] { return repository->saveCalendar(changed); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  // A refused change shows the stored value again.
  if (!ok && self) {
    // Without the blocker, setting the box back would emit stateChanged and start another save,
    // which could be refused in turn and repeat.
    const QSignalBlocker blocker(check_);
    check_->setChecked(calendar_.isVisible);
  }
}

// ---- AccountCard -------------------------------------------------------------------------

AccountCard::AccountCard(platform::ProviderContainer& container, CalendarAccount account,
                         std::vector<CalendarInfo> calendars, QWidget* parent)
    : QFrame(parent), container_(container), account_(std::move(account)) {
  // Builds the card once from a snapshot of the account; later changes to the account show up in a
  // new card. The calendars are used only while building and are not kept.
  setObjectName(QStringLiteral("accountCard"));
  setProperty("accountId", account_.id);
  setFrameShape(QFrame::StyledPanel);
  const CalendarProvider kind = account_.kind();
  // An ics account is a read-only feed: it gets no password or sign-in entry and a fixed note in
  // place of the two-way box.
  const bool feed = kind == CalendarProvider::ics;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);

  auto* header = new QHBoxLayout;
  header->addWidget(new ProviderIcon(kind, 40));
  auto* headerText = new QVBoxLayout;
  headerText->addWidget(textLabel(account_.providerLabel()));
  // The condition groups as (feed or not two-way), so a feed is described as download only even if
  // its twoWay flag is set.
  const QString mode = feed || !account_.twoWay ? l10n::tr("только загрузка")
                                                : l10n::tr("двусторонняя синхронизация");
  QLabel* subtitle = textLabel(account_.username + QStringLiteral(" · ") + mode, true);
  subtitle->setObjectName(QStringLiteral("accountSubtitle"));
  headerText->addWidget(subtitle);
  header->addLayout(headerText, 1);
  auto* menuButton = new QToolButton;
  menuButton->setObjectName(QStringLiteral("accountMenuButton"));
  menuButton->setAutoRaise(true);
  menuButton->setToolTip(l10n::tr("Действия"));
  menuButton->setIcon(widgets::icon(QStringLiteral("more_vert"),
                                    roleOf(widgets::Theme::scheme(this).onSurfaceVariant)));
  menuButton->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(menuButton);
  menu->setObjectName(QStringLiteral("accountMenu"));
  // Google accounts renew access by signing in again, other two-way capable ones by a new app
  // password. A feed has neither entry, leaving only the disconnect action.
  if (kind == CalendarProvider::google) {
    menu->addAction(l10n::tr("Войти в Google заново"), this, [this] {
      platform::spawn(signInAgain(), QStringLiteral("calendar.googleAgain"));
    });
  } else if (!feed) {
    menu->addAction(l10n::tr("Сменить пароль приложения"), this, [this] {
      platform::spawn(changePassword(), QStringLiteral("calendar.password"));
    });
  }
  menu->addAction(l10n::tr("Отключить"), this, [this] {
    platform::spawn(disconnectAccount(), QStringLiteral("calendar.disconnect"));
  });
  menuButton->setMenu(menu);
  header->addWidget(menuButton);
  column->addLayout(header);

  auto* intervalRow = new QHBoxLayout;
  auto* refresh = new QLabel;
  refresh->setPixmap(widgets::iconPixmap(QStringLiteral("refresh"),
                                         roleOf(widgets::Theme::scheme(this).onSurfaceVariant), 20,
                                         devicePixelRatioF()));
  intervalRow->addWidget(refresh);
  intervalRow->addWidget(textLabel(l10n::tr("Загружать события")), 1);
  // A chosen interval is stored at once through changeAccount. The box is kept as a member so that
  // a refused choice can be undone.
  interval_ = makeIntervalBox(
      static_cast<int>(account_.syncIntervalMinutes),
      [this](int minutes) {
        platform::spawn(changeAccount({.syncIntervalMinutes = minutes}),
                        QStringLiteral("calendar.interval"));
      },
      nullptr);
  intervalRow->addWidget(interval_);
  column->addLayout(intervalRow);

  if (feed) {
    auto* readOnly = new QHBoxLayout;
    auto* crossed = new QLabel;
    crossed->setPixmap(widgets::iconPixmap(QStringLiteral("sync_disabled"),
                                           roleOf(widgets::Theme::scheme(this).onSurfaceVariant),
                                           20, devicePixelRatioF()));
    readOnly->addWidget(crossed);
    auto* texts = new QVBoxLayout;
    QLabel* title = textLabel(l10n::tr("Только чтение"));
    title->setObjectName(QStringLiteral("readOnlyTitle"));
    texts->addWidget(title);
    texts->addWidget(textLabel(twoWayHint(CalendarProvider::ics), true));
    readOnly->addLayout(texts, 1);
    column->addLayout(readOnly);
  } else {
    // Created only for accounts that are not feeds, so twoWay_ has to be checked for null wherever
    // it is used outside this branch.
    twoWay_ = new QCheckBox(l10n::tr("Двусторонняя синхронизация"));
    twoWay_->setObjectName(QStringLiteral("twoWaySwitch"));
    twoWay_->setChecked(account_.twoWay);
    column->addWidget(twoWay_);
    // The hint follows the stored setting, not the box, so toggling the box does not change it
    // within this card.
    column->addWidget(textLabel(
        account_.twoWay ? twoWayHint(kind)
                        : l10n::tr("Только загрузка: события из календаря появятся в Daybern"),
        true));
    // Connected after the initial setChecked, so showing the stored state does not count as a
    // change by the user.
    connect(twoWay_, &QCheckBox::toggled, this, [this](bool on) {
      platform::spawn(changeAccount({.twoWay = on}), QStringLiteral("calendar.twoWay"));
    });
  }

  // The null callback leaves out the edit button: calendars of an account can be shown or hidden
  // here but not renamed or deleted.
  for (const CalendarInfo& calendar : calendars)
    column->addWidget(new CalendarRow(container_, calendar, nullptr));

  auto* syncRow = new QHBoxLayout;
  QString last = l10n::tr("Ещё не синхронизировано");
  // An account that has never synced keeps the "not yet" text. Otherwise the time is turned into
  // local time before formatting, with the clock provider supplying the reference.
  if (account_.lastSyncedAt) {
    const auto clock = container_.read(state::clockProvider);
    last = l10n::tr("Синхронизировано: {date}",
                    {{"date", core::fmtDateTime(account_.lastSyncedAt->toLocalTime(), *clock)}});
  }
  QLabel* lastLabel = textLabel(last, true);
  lastLabel->setObjectName(QStringLiteral("lastSync"));
  syncRow->addWidget(lastLabel, 1);
  sync_ = new QPushButton(l10n::tr("Синхронизировать сейчас"));
  sync_->setObjectName(QStringLiteral("syncButton"));
  widgets::setVariant(sync_, widgets::ButtonVariant::text);
  connect(sync_, &QPushButton::clicked, this,
          [this] { platform::spawn(syncNow(), QStringLiteral("calendar.syncNow")); });
  syncRow->addWidget(sync_);
  column->addLayout(syncRow);
  // Sets the button's icon and enabled state, so it can only run once sync_ exists.
  showSyncing();

  if (account_.lastError) {
    QLabel* error = textLabel(*account_.lastError, true);
    error->setObjectName(QStringLiteral("lastError"));
    QPalette palette = error->palette();
    palette.setColor(QPalette::WindowText, roleOf(widgets::Theme::scheme(this).error));
    error->setPalette(palette);
    // A style sheet colour takes precedence over the palette in Qt, so the colour is set in both
    // places; otherwise a sheet rule for this muted label could hide it. name() yields #rrggbb
    // without the opacity.
    error->setStyleSheet(
        QStringLiteral("color: %1;").arg(roleOf(widgets::Theme::scheme(this).error).name()));
    column->addWidget(error);
  }
}

// Brings the button in line with syncing_: disabled with an hourglass while a sync runs, enabled
// with the sync icon otherwise. Call it after every change of the flag.
void AccountCard::showSyncing() {
  sync_->setEnabled(!syncing_);
  sync_->setIcon(widgets::icon(syncing_ ? QStringLiteral("hourglass_top") : QStringLiteral("sync"),
                               roleOf(widgets::Theme::scheme(this).primary)));
}

// Stores a copy of the account with only the patched fields replaced, so the interval box and the
// two-way box share this path. On success the controls already show the new value and nothing more
// is done. On refusal both are reset from account_, which was never altered.
QCoro::Task<void> AccountCard::changeAccount(CalendarAccount::Patch patch) {
  QPointer<AccountCard> self(this);
  auto repository = repositoryOf(container_);
  const CalendarAccount changed = account_.copyWith(patch);
  widgets::Action action = [repository, changed] { return repository->updateAccount(changed); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  if (ok || !self) co_return;
  // The controls show the account as it is stored.
  const QSignalBlocker intervalBlock(interval_);
  // findData gives -1 when the stored interval has no entry in the box, and the entry for 30 is
  // then selected. The signals are blocked meanwhile, as the reset would otherwise be stored as a
  // new choice.
  int index = interval_->findData(static_cast<int>(account_.syncIntervalMinutes));
  interval_->setCurrentIndex(index < 0 ? interval_->findData(30) : index);
  if (twoWay_) {
    // Keeps the reset from emitting toggled, which would call changeAccount again.
    const QSignalBlocker twoWayBlock(twoWay_);
    twoWay_->setChecked(account_.twoWay);
  }
}

// Runs one sync at a time for this card. The flag is set before the first wait, so a second call
// arriving during the sync returns at once.
QCoro::Task<void> AccountCard::syncNow() {
  if (syncing_) co_return;
  QPointer<AccountCard> self(this);
  syncing_ = true;
  showSyncing();
  auto repository = repositoryOf(container_);
  // The id is copied so that the action never reads from the card, which may be deleted while the
  // sync runs.
  const QString id = account_.id;
  widgets::Action action = [repository, id] { return repository->syncNow(id); };
  QCoro::Task<bool> running = widgets::runAction(this, action, l10n::tr("Синхронизация выполнена"));
  co_await std::move(running);
  // The outcome is not examined: success or failure, the button becomes usable again, provided the
  // card still exists.
  if (!self) co_return;
  syncing_ = false;
  showSyncing();
}

// Asks for the new app password and stores it for this account. A cancelled prompt gives no value
// and an empty answer is ignored, so neither overwrites the stored password.
QCoro::Task<void> AccountCard::changePassword() {
  QPointer<AccountCard> self(this);
  widgets::PromptOptions options;
  options.masked = true;
  QCoro::Task<std::optional<QString>> asking =
      widgets::promptText(this, l10n::tr("Пароль"), l10n::tr("Новый пароль приложения"), options);
  const std::optional<QString> answer = co_await std::move(asking);
  // Sent as typed: an app password is the provider's, not ours to trim.
  if (!answer || answer->isEmpty() || !self) co_return;
  // The card is known to exist here, so its members can be read. They are copied into the action,
  // and the card is not touched again after the next wait.
  auto repository = repositoryOf(container_);
  const QString id = account_.id;
  const QString password = *answer;
  widgets::Action action = [repository, id, password] {
    return repository->updateAccountPassword(id, password);
  };
  QCoro::Task<bool> running = widgets::runAction(this, action, l10n::tr("Пароль обновлён"));
  co_await std::move(running);
}

// Reuses the form for connecting a Google account, at the same width of 520 as from the tile. Its
// answer is dropped.
QCoro::Task<void> AccountCard::signInAgain() {
  QCoro::Task<std::optional<std::any>> showing =
      widgets::showEditor(this, new ConnectGoogleForm(container_), 520);
  co_await std::move(showing);
}

// Deletes the account only after a confirmation. Nothing of the card is used once the deletion has
// started, because the card may be replaced as a result.
QCoro::Task<void> AccountCard::disconnectAccount() {
  QPointer<AccountCard> self(this);
  widgets::ConfirmOptions options;
  options.message =
      l10n::tr("События этого календаря будут удалены из Daybern, а в самом календаре останутся.");
  options.action = l10n::tr("Отключить");
  options.destructive = true;
  QCoro::Task<bool> asking = widgets::confirm(
      this, l10n::tr("Отключить {name}?", {{"name", account_.providerLabel()}}), options);
  const bool yes = co_await std::move(asking);
  // The card can disappear while the question is open, so it is checked before account_ and
  // container_ are read.
  if (!yes || !self) co_return;
  auto repository = repositoryOf(container_);
  const QString id = account_.id;
  widgets::Action action = [repository, id] { return repository->deleteAccount(id); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  co_await std::move(running);
}

// ---- LocalCalendarDialog -----------------------------------------------------------------

LocalCalendarDialog::LocalCalendarDialog(platform::ProviderContainer& container,
                                         CalendarInfo calendar, bool isNew, QWidget* parent)
    : widgets::DialogBox(isNew ? l10n::tr("Новый календарь") : l10n::tr("Календарь"), parent),
      container_(container),
      calendar_(std::move(calendar)),
      color_(calendar_.color) {
  // color_ is initialised from calendar_, not from the constructor's argument, which has been
  // moved from by then. calendar_ must therefore stay declared before color_.
  setObjectName(QStringLiteral("localCalendarDialog"));
  auto* content = new QWidget;
  content->setFixedWidth(400);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  QLabel* caption = textLabel(l10n::tr("Название"), true);
  name_ = new QLineEdit(calendar_.name);
  name_->setObjectName(QStringLiteral("nameField"));
  name_->setAccessibleName(l10n::tr("Название"));
  caption->setBuddy(name_);
  column->addWidget(caption);
  column->addWidget(name_);
  // The picker changes only color_. Nothing is stored until save, so cancelling drops the picked
  // colour.
  auto* picker = new widgets::ColorPicker(color_, [this](std::int64_t picked) { color_ = picked; });
  picker->setObjectName(QStringLiteral("colorPicker"));
  column->addWidget(picker);
  addContent(content);
  // A new calendar is not stored yet, so there is nothing to delete, and the default calendar may
  // not be deleted from here.
  if (!isNew && !calendar_.isDefault) {
    QPushButton* remove = addButton(l10n::tr("Удалить"), widgets::ButtonVariant::destructive);
    remove->setObjectName(QStringLiteral("deleteButton"));
    // The explicit this-> is required: the local button named remove hides the method of the same
    // name. The same holds for save below.
    connect(remove, &QPushButton::clicked, this,
            [this] { platform::spawn(this->remove(), QStringLiteral("calendar.delete")); });
  }
  QPushButton* cancel = addButton(l10n::tr("Отмена"), widgets::ButtonVariant::text);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(cancel, &QPushButton::clicked, this, [this] { widgets::dismiss(this); });
  QPushButton* save = addButton(l10n::tr("Сохранить"), widgets::ButtonVariant::filled);
  save->setObjectName(QStringLiteral("saveButton"));
  connect(save, &QPushButton::clicked, this,
          [this] { platform::spawn(this->save(), QStringLiteral("calendar.save")); });
  // Focus given to the dialog goes on to the name field, so typing can start at once.
  setFocusProxy(name_);
}

// Spaces around the name are removed first: "  Work " is stored as "Work", and a name of spaces
// alone does nothing and leaves the dialog open. A refused save also keeps it open with the input
// intact.
QCoro::Task<void> LocalCalendarDialog::save() {
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) co_return;
  QPointer<LocalCalendarDialog> self(this);
  auto repository = repositoryOf(container_);
  // Everything but name and colour is carried over from the calendar passed in, including the id
  // and owner that editLocal set for a new one.
  const CalendarInfo changed = calendar_.copyWith({.name = name, .color = color_});
  widgets::Action action = [repository, changed] { return repository->saveCalendar(changed); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  if (ok && self) widgets::closeWith(this, true);
}

// Asks first, then deletes the calendar by its id. The dialog closes only when the deletion
// succeeded; after a "no" or a failure it stays as it was.
QCoro::Task<void> LocalCalendarDialog::remove() {
  QPointer<LocalCalendarDialog> self(this);
  QCoro::Task<bool> asking =
      widgets::confirm(this, l10n::tr("Удалить календарь и все его события?"));
  const bool yes = co_await std::move(asking);
  // The dialog may have been closed while the question was open, so it is checked before its
  // members are read.
  if (!yes || !self) co_return;
  auto repository = repositoryOf(container_);
  const QString id = calendar_.id;
  widgets::Action action = [repository, id] { return repository->deleteCalendar(id); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  if (ok && self) widgets::closeWith(this, true);
}

}  // namespace calendar_detail

}  // namespace features
