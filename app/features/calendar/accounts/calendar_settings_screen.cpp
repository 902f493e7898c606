/*
 * Draws the calendar settings screen: connected accounts as cards, entries that open the connect
 * forms, and the local calendars as editable rows. Accounts and calendars come from two providers
 * that both lead to refresh(), which matches widgets to records by id, updates the ones it has,
 * builds the missing and drops the rest. Edits travel the other way: a control starts a job, the
 * job hands a changed copy or an id to the repository, and the stored result returns through the
 * providers. The models held by the widgets are therefore not altered by an edit itself, so a
 * refused change can be undone on screen from them. Controls set from stored data have their
 * signals blocked, which keeps an incoming update from being saved again as a user's edit.
 */
#include "features/calendar/accounts/calendar_settings_screen.h"

#include "core/dates.h"
#include "features/calendar/accounts/calendar_account_forms.h"
#include "l10n/l10n.h"
#include "models/json.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "widgets/color_picker.h"
#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/max_width.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"
#include "widgets/route.h"
#include "widgets/safe_text.h"
#include "widgets/section_header.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"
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

#include <set>

namespace features {

using models::CalendarAccount;
using models::CalendarInfo;
using models::CalendarProvider;

namespace {

// An entry of the connect section: badge, title, subtitle, chevron.
QAbstractButton* providerTile(widgets::Jobs& jobs, CalendarProvider provider,
                              const QString& subtitle, std::function<QWidget*()> makeForm) {
  // The jobs object is captured by reference and must outlive the tile; the screen passes its own.
  // makeForm runs on each click, so an entry opened twice gets a new form the second time.
  auto* tile = new ProviderTileButton(provider, models::labelOf(provider), subtitle);
  tile->setObjectName(QStringLiteral("providerTile_") + models::nameOf(provider));
  QObject::connect(tile, &QAbstractButton::clicked, tile, [&jobs, tile, makeForm] {
    // The new account arrives through the accounts provider; the answer is not needed.
    jobs.run(QStringLiteral("calendar.connect.form"), widgets::showEditor(tile, makeForm(), 520));
  });
  return tile;
}

// Puts widget at index of layout, where it may already be.
void placeSettingsWidget(QVBoxLayout* layout, QWidget* widget, int index) {
  // For a widget not yet in the layout indexOf() gives -1, which never equals a real index, so it
  // falls through to the insert. Leaving a well-placed widget alone avoids needless relayout:
  // going from A, B, C to C, A, B moves C to 0, after which A and B already stand at 1 and 2.
  if (layout->indexOf(widget) == index) return;
  layout->removeWidget(widget);
  layout->insertWidget(index, widget);
}

// Takes a widget out of its list; it goes on a later turn, since it may be
// the sender of the change that removed it.
void dropSettingsWidget(QVBoxLayout* layout, QWidget* widget) {
  // Removal from the layout does not hide a widget or change its parent, so without hide() it
  // could stay painted at its old place until the deferred deletion. Leaving the layout at once
  // also keeps it out of later index counts.
  widget->hide();
  layout->removeWidget(widget);
  widget->deleteLater();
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
  widgets::setTitleBarSpacing(barRow, this);
  QToolButton* back = widgets::backButton(l10n::tr("Назад"), this);
  connect(back, &QToolButton::clicked, this, [this] {
    // Outside a navigator there is nothing to pop, and the click does nothing.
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

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 8, 16, 16);
  scroll->setWidget(new widgets::MaxWidth(content, 760));
  outer->addWidget(scroll, 1);

  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("calendarSettingsBody"));
  auto* list = new QVBoxLayout(body);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(8);
  // Each changing list gets a nested layout of its own, so its indexes start at 0 whatever headers
  // and tiles stand around it. That is what lets refresh() and syncCalendarRows() place widgets by
  // plain record position.
  const auto subList = [list] {
    auto* sub = new QVBoxLayout;
    sub->setContentsMargins(0, 0, 0, 0);
    sub->setSpacing(8);
    list->addLayout(sub);
    return sub;
  };

  accountsHeader_ = new widgets::SectionHeader(l10n::tr("Подключённые календари"));
  list->addWidget(accountsHeader_);
  accountsList_ = subList();

  list->addWidget(new widgets::SectionHeader(l10n::tr("Подключить календарь")));
  // The form makers copy this pointer instead of capturing the screen. They use it when a tile is
  // clicked, so the container has to be alive then.
  platform::ProviderContainer* shared = &container_;
  list->addWidget(
      providerTile(jobs_, CalendarProvider::yandex,
                   l10n::tr("Пароль приложения Яндекса, одно- или двусторонняя синхронизация"),
                   [shared] { return new ConnectCalDavForm(*shared, CalendarProvider::yandex); }));
  list->addWidget(
      providerTile(jobs_, CalendarProvider::apple,
                   l10n::tr("Пароль приложения Apple ID, одно- или двусторонняя синхронизация"),
                   [shared] { return new ConnectCalDavForm(*shared, CalendarProvider::apple); }));
  list->addWidget(providerTile(jobs_, CalendarProvider::google,
                               l10n::tr("Вход через Google или секретная ссылка iCal"),
                               [shared] { return new ConnectGoogleForm(*shared); }));
  list->addWidget(
      providerTile(jobs_, CalendarProvider::ics,
                   l10n::tr("Outlook, публичные календари и любые ссылки .ics — только чтение"),
                   [shared] { return new ConnectIcsForm(*shared, false); }));

  auto* add = new QToolButton;
  add->setObjectName(QStringLiteral("newCalendarButton"));
  add->setAutoRaise(true);
  add->setToolTip(l10n::tr("Новый календарь"));
  add->setAccessibleName(l10n::tr("Новый календарь"));
  add->setIcon(widgets::icon(QStringLiteral("add"),
                             widgets::roleColor(widgets::Theme::scheme(this).primary)));
  // An empty optional asks editLocal() to prepare a new calendar.
  connect(add, &QToolButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("calendar.new"), editLocal(std::nullopt)); });
  list->addWidget(new widgets::SectionHeader(l10n::tr("Календари Daybern"), add));
  ownList_ = subList();
  // Takes up spare height, so that short lists stay at the top instead of being spread over the
  // viewport.
  list->addStretch(1);
  column->addWidget(body);

  // Both tables lead to the same refresh because a card shows data from each: a calendar can
  // arrive or change while its account stays as it was. The bindings come last since refresh()
  // uses the header and both list layouts created above.
  platform::bind(this, container_, state::accountsProvider, [this](const auto&) { refresh(); });
  platform::bind(this, container_, state::calendarsProvider, [this](const auto&) { refresh(); });
}

void CalendarSettingsScreen::refresh() {
  // Both lists are read anew on each call, whichever provider changed. With no accounts the header
  // is hidden and the sweep below drops all the cards.
  const auto accounts = container_.read(state::accountsProvider).valueOrEmpty();
  const auto calendars = container_.read(state::calendarsProvider).valueOrEmpty();

  accountsHeader_->setVisible(!accounts.empty());
  // Serves twice: it skips repeated ids in the loop, and afterwards tells the sweep which cards
  // still have an account.
  std::set<QString> present;
  int index = 0;
  for (const auto& account : accounts) {
    // The first record with an id wins. A repeat is skipped before index advances, so it leaves no
    // gap in the placement.
    if (!present.insert(account->id).second) continue;
    std::vector<CalendarInfo> own;
    for (const auto& calendar : calendars)
      if (calendar->accountId == account->id) own.push_back(*calendar);
    // For a new account the lookup creates a null entry that is filled in below. A card destroyed
    // elsewhere also reads as null here, because QPointer clears itself, and is then built again.
    QPointer<calendar_detail::AccountCard>& card = cards_[account->id];
    // The menu and the choice between a read-only note and a two-way switch are fixed in the
    // card's constructor; setAccount() does not rebuild them. A changed kind therefore needs a new
    // card.
    if (card && card->account().kind() != account->kind()) {
      // Another kind of account offers other controls.
      dropSettingsWidget(accountsList_, card);
      card = nullptr;
    }
    if (card) {
      card->setAccount(*account, std::move(own));
    } else {
      card = new calendar_detail::AccountCard(container_, *account, std::move(own));
    }
    // Inserting into the layout also gives a new card its parent, which is why it can be
    // constructed without one.
    placeSettingsWidget(accountsList_, card, index++);
  }
  // By now the current cards fill the first positions, and those left over have been pushed behind
  // them. erase() returns the next iterator, so the loop advances by hand only when it keeps an
  // entry.
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    if (it->second) dropSettingsWidget(accountsList_, it->second);
    it = cards_.erase(it);
  }

  // A calendar without an account id is a local one; those with an id were handed to the cards
  // above.
  std::vector<CalendarInfo> own;
  for (const auto& calendar : calendars)
    if (!calendar->accountId) own.push_back(*calendar);
  calendar_detail::syncCalendarRows(ownList_, ownRows_, own, [this](const CalendarInfo& calendar) {
    return new calendar_detail::CalendarRow(
        container_, calendar, [this](const CalendarInfo& shown) {
          jobs_.run(QStringLiteral("calendar.edit"), editLocal(shown));
        });
  });
}

// Opens the dialog for a given calendar, or for a freshly filled record when there is none.
// Closing without saving leaves no trace of the new record, as nothing is stored before the
// dialog's save().
widgets::Job CalendarSettingsScreen::editLocal(std::optional<CalendarInfo> calendar) {
  const bool isNew = !calendar;
  if (isNew) {
    CalendarInfo fresh;
    // The id is made here, so a new calendar reaches saveCalendar() as a complete record, in the
    // same way as an edited one.
    fresh.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto repository = accountsRepository(container_);
    // Without a repository the owner stays an empty string, and the dialog still opens.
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
  modal.owner = this;
  QCoro::Task<std::optional<std::any>> showing = widgets::ModalLayer::of(this)->open(dialog, modal);
  // The result is dropped: a saved or deleted calendar shows up through calendarsProvider and
  // refresh().
  co_await std::move(showing);
}

namespace calendar_detail {

// ---- CalendarRow -------------------------------------------------------------------------

CalendarRow::CalendarRow(platform::ProviderContainer& container, CalendarInfo calendar, Edit onEdit,
                         QWidget* parent)
    : QWidget(parent), container_(container), calendar_(std::move(calendar)) {
  setObjectName(QStringLiteral("calendarRow"));
  setProperty("calendarId", calendar_.id);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  check_ = new QCheckBox;
  check_->setObjectName(QStringLiteral("visibleCheck"));
  row->addWidget(check_);
  dot_ = new widgets::ColorDot(calendar_.color, 12);
  row->addWidget(dot_);
  auto* text = new QVBoxLayout;
  name_ = accountTextLabel(calendar_.name);
  name_->setObjectName(QStringLiteral("calendarName"));
  text->addWidget(name_);
  readOnly_ = accountTextLabel(l10n::tr("Только чтение"), true);
  readOnly_->setObjectName(QStringLiteral("readOnlyLabel"));
  text->addWidget(readOnly_);
  row->addLayout(text, 1);
  // Account cards pass nullptr, which makes an empty function and so a row without an edit button.
  if (onEdit) {
    auto* edit = new QToolButton;
    edit->setObjectName(QStringLiteral("editButton"));
    edit->setAutoRaise(true);
    edit->setToolTip(l10n::tr("Изменить"));
    edit->setIcon(widgets::icon(QStringLiteral("edit"),
                                widgets::roleColor(widgets::Theme::scheme(this).onSurfaceVariant)));
    // Reads calendar_ at the moment of the click. The row is reused across refreshes, so a
    // calendar captured at construction could be out of date by then.
    connect(edit, &QToolButton::clicked, this, [this, onEdit] { onEdit(calendar_); });
    row->addWidget(edit);
  }
  // Fills the controls before stateChanged is connected, so showing the initial state does not
  // start a save. The parameter is taken by value, so moving it back into calendar_ works on a
  // copy.
  setCalendar(calendar_);
  connect(check_, &QCheckBox::stateChanged, this, [this](int state) {
    // A partly checked box counts as visible.
    jobs_.run(QStringLiteral("calendar.visible"), storeVisibility(state != Qt::Unchecked));
  });
}

void CalendarRow::setCalendar(CalendarInfo calendar) {
  calendar_ = std::move(calendar);
  if (check_->isChecked() != calendar_.isVisible) {
    // Without the blocker a visibility change that came from the tables would fire stateChanged
    // and be written back through storeVisibility().
    const QSignalBlocker blocker(check_);
    check_->setChecked(calendar_.isVisible);
  }
  // The box carries no text of its own, so a screen reader needs the calendar's name here.
  check_->setAccessibleName(calendar_.name);
  QPalette palette = check_->palette();
  palette.setColor(QPalette::Highlight, widgets::itemColor(calendar_.color));
  check_->setPalette(palette);
  dot_->setColor(calendar_.color);
  if (name_->text() != calendar_.name) name_->setText(calendar_.name);
  readOnly_->setVisible(calendar_.isReadonly);
}

void syncCalendarRows(QVBoxLayout* layout, std::map<QString, QPointer<CalendarRow>>& rows,
                      const std::vector<CalendarInfo>& calendars,
                      const std::function<CalendarRow*(const CalendarInfo&)>& make) {
  // Works as refresh() does for cards: a living row is updated, make is called for an id without
  // one, and rows whose id has gone are dropped. The map and the layout belong together, so a
  // caller must pass the same pair each time. Repeated ids keep the first record.
  std::set<QString> present;
  int index = 0;
  for (const CalendarInfo& calendar : calendars) {
    if (!present.insert(calendar.id).second) continue;
    QPointer<CalendarRow>& row = rows[calendar.id];
    if (row) {
      row->setCalendar(calendar);
    } else {
      row = make(calendar);
    }
    placeSettingsWidget(layout, row, index++);
  }
  for (auto it = rows.begin(); it != rows.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    // The pointer is null when the row was already destroyed elsewhere; then just the map entry
    // has to go.
    if (it->second) dropSettingsWidget(layout, it->second);
    it = rows.erase(it);
  }
}

widgets::Job CalendarRow::storeVisibility(bool visible) {
  auto repository = accountsRepository(container_);
  // The change goes into a copy, and calendar_ keeps the stored value until setCalendar() brings a
  // new one. The action holds its own copy too, so a refresh during the wait cannot alter what is
  // sent.
  const CalendarInfo changed = calendar_.copyWith({.isVisible = visible});
  widgets::Action action = [repository, changed] { return repository->saveCalendar(changed); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  // A refused change shows the stored value again.
  if (!ok) {
    // For a visible calendar, unticking the box sends false; if that is refused, the box is ticked
    // again from calendar_. Unblocked, this reset would itself start another save. calendar_ is
    // read after the wait, so an update that arrived meanwhile is respected.
    const QSignalBlocker blocker(check_);
    check_->setChecked(calendar_.isVisible);
  }
}

// ---- AccountCard -------------------------------------------------------------------------

AccountCard::AccountCard(platform::ProviderContainer& container, CalendarAccount account,
                         std::vector<CalendarInfo> calendars, QWidget* parent)
    : QFrame(parent), container_(container), account_(std::move(account)) {
  setObjectName(QStringLiteral("accountCard"));
  setProperty("accountId", account_.id);
  setFrameShape(QFrame::StyledPanel);
  // The kind is read once here and decides which controls exist for the card's whole life.
  const CalendarProvider kind = account_.kind();
  const bool feed = kind == CalendarProvider::ics;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);

  auto* header = new QHBoxLayout;
  header->addWidget(new ProviderIcon(kind, 40));
  auto* headerText = new QVBoxLayout;
  title_ = accountTextLabel(QString());
  title_->setObjectName(QStringLiteral("accountTitle"));
  headerText->addWidget(title_);
  subtitle_ = accountTextLabel(QString(), true);
  subtitle_->setObjectName(QStringLiteral("accountSubtitle"));
  headerText->addWidget(subtitle_);
  header->addLayout(headerText, 1);
  auto* menuButton = new QToolButton;
  menuButton->setObjectName(QStringLiteral("accountMenuButton"));
  menuButton->setAutoRaise(true);
  menuButton->setToolTip(l10n::tr("Действия"));
  menuButton->setIcon(
      widgets::icon(QStringLiteral("more_vert"),
                    widgets::roleColor(widgets::Theme::scheme(this).onSurfaceVariant)));
  menuButton->setPopupMode(QToolButton::InstantPopup);
  menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  auto* menu = new QMenu(menuButton);
  menu->setObjectName(QStringLiteral("accountMenu"));
  // Google accounts renew access by signing in and the other non-feed kinds by a new app password.
  // A feed gets neither entry, but can still be disconnected like the rest.
  if (kind == CalendarProvider::google) {
    menu->addAction(l10n::tr("Войти в Google заново"), this,
                    [this] { jobs_.run(QStringLiteral("calendar.google.again"), signInAgain()); });
  } else if (!feed) {
    menu->addAction(l10n::tr("Сменить пароль приложения"), this,
                    [this] { jobs_.run(QStringLiteral("calendar.password"), changePassword()); });
  }
  menu->addAction(l10n::tr("Отключить"), this, [this] {
    jobs_.run(QStringLiteral("calendar.disconnect"), disconnectAccount());
  });
  menuButton->setMenu(menu);
  header->addWidget(menuButton);
  column->addLayout(header);

  auto* intervalRow = new QHBoxLayout;
  auto* refresh = new QLabel;
  refresh->setPixmap(widgets::iconPixmap(
      QStringLiteral("refresh"), widgets::roleColor(widgets::Theme::scheme(this).onSurfaceVariant),
      20, devicePixelRatioF()));
  intervalRow->addWidget(refresh);
  intervalRow->addWidget(accountTextLabel(l10n::tr("Загружать события")), 1);
  interval_ = makeIntervalBox(
      static_cast<int>(account_.syncIntervalMinutes),
      [this](int minutes) {
        jobs_.run(QStringLiteral("calendar.interval"),
                  changeAccount({.syncIntervalMinutes = minutes}));
      },
      nullptr);
  intervalRow->addWidget(interval_);
  column->addLayout(intervalRow);

  // A feed gets a fixed note in place of the switch. twoWay_ then stays null, which is why
  // showAccount() and changeAccount() test it before use.
  if (feed) {
    auto* readOnly = new QHBoxLayout;
    auto* crossed = new QLabel;
    crossed->setPixmap(
        widgets::iconPixmap(QStringLiteral("sync_disabled"),
                            widgets::roleColor(widgets::Theme::scheme(this).onSurfaceVariant), 20,
                            devicePixelRatioF()));
    readOnly->addWidget(crossed);
    auto* texts = new QVBoxLayout;
    QLabel* title = accountTextLabel(l10n::tr("Только чтение"));
    title->setObjectName(QStringLiteral("readOnlyTitle"));
    texts->addWidget(title);
    texts->addWidget(accountTextLabel(twoWayHint(CalendarProvider::ics), true));
    readOnly->addLayout(texts, 1);
    column->addLayout(readOnly);
  } else {
    twoWay_ = new QCheckBox(l10n::tr("Двусторонняя синхронизация"));
    twoWay_->setObjectName(QStringLiteral("twoWaySwitch"));
    column->addWidget(twoWay_);
    twoWayHint_ = accountTextLabel(QString(), true);
    twoWayHint_->setObjectName(QStringLiteral("twoWayHint"));
    column->addWidget(twoWayHint_);
    connect(twoWay_, &QCheckBox::toggled, this, [this](bool on) {
      jobs_.run(QStringLiteral("calendar.two_way"), changeAccount({.twoWay = on}));
    });
  }

  calendarList_ = new QVBoxLayout;
  calendarList_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(calendarList_);

  auto* syncRow = new QHBoxLayout;
  lastSync_ = accountTextLabel(QString(), true);
  lastSync_->setObjectName(QStringLiteral("lastSync"));
  syncRow->addWidget(lastSync_, 1);
  sync_ = new QPushButton(l10n::tr("Синхронизировать сейчас"));
  sync_->setObjectName(QStringLiteral("syncButton"));
  widgets::setVariant(sync_, widgets::ButtonVariant::text);
  connect(sync_, &QPushButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("calendar.sync_now"), syncNow()); });
  syncRow->addWidget(sync_);
  column->addLayout(syncRow);
  // Gives the button its first icon and enabled state, so it has to follow the creation of sync_.
  showSyncing();

  error_ = accountTextLabel(QString(), true);
  error_->setObjectName(QStringLiteral("lastError"));
  QPalette palette = error_->palette();
  palette.setColor(QPalette::WindowText, widgets::roleColor(widgets::Theme::scheme(this).error));
  error_->setPalette(palette);
  // In Qt a style sheet colour takes precedence over the palette, so the error colour is set both
  // ways to replace the muted colour of a small label.
  error_->setStyleSheet(QStringLiteral("color: %1;")
                            .arg(widgets::roleColor(widgets::Theme::scheme(this).error).name()));
  column->addWidget(error_);

  // Comes last because it writes to the labels, controls and calendar list created above.
  setAccount(account_, std::move(calendars));
}

// The new account must be of the kind the card was built for; refresh() replaces the card
// otherwise.
void AccountCard::setAccount(CalendarAccount account, std::vector<CalendarInfo> calendars) {
  account_ = std::move(account);
  showAccount();
  syncCalendarRows(calendarList_, rows_, calendars, [this](const CalendarInfo& calendar) {
    // Without an edit handler these rows offer just the visibility box.
    return new CalendarRow(container_, calendar, nullptr);
  });
}

void AccountCard::showAccount() {
  const auto setText = [](QLabel* label, const QString& text) {
    // Skipping equal text spares a relayout on refreshes that changed something else.
    if (label->text() != text) label->setText(text);
  };
  const bool feed = account_.kind() == CalendarProvider::ics;
  setText(title_, account_.providerLabel());
  // A feed is shown as download only whatever its twoWay field holds, so a feed with twoWay set to
  // true still gets that text.
  const QString mode = feed || !account_.twoWay ? l10n::tr("только загрузка")
                                                : l10n::tr("двусторонняя синхронизация");
  setText(subtitle_, account_.username + QStringLiteral(" · ") + mode);
  // Only a value that differs touches the controls, so an open drop-down stays open.
  int index = interval_->findData(static_cast<int>(account_.syncIntervalMinutes));
  // findData() gives -1 for an interval that matches no preset. The box then shows 30 minutes, but
  // the stored interval is untouched, since the signals are blocked and nothing is saved until the
  // user picks.
  if (index < 0) index = interval_->findData(30);
  if (index != interval_->currentIndex()) {
    const QSignalBlocker block(interval_);
    interval_->setCurrentIndex(index);
  }
  if (twoWay_) {
    if (twoWay_->isChecked() != account_.twoWay) {
      // A value from the tables must not look like a click, or toggled would send it back through
      // changeAccount().
      const QSignalBlocker block(twoWay_);
      twoWay_->setChecked(account_.twoWay);
    }
    setText(twoWayHint_,
            account_.twoWay ? twoWayHint(account_.kind())
                            : l10n::tr("Только загрузка: события из календаря появятся в Daybern"));
  }
  QString last = l10n::tr("Ещё не синхронизировано");
  if (account_.lastSyncedAt) {
    const auto clock = container_.read(state::clockProvider);
    last = l10n::tr("Синхронизировано: {date}",
                    {{"date", core::fmtDateTime(account_.lastSyncedAt->toLocalTime(), *clock)}});
  }
  setText(lastSync_, last);
  setText(error_, account_.lastError.value_or(QString()));
  // Hidden without an error, so the empty label takes no room at the foot of the card.
  error_->setVisible(account_.lastError.has_value());
}

// Derives the button's look from syncing_ alone, so the flag has to be set before each call.
void AccountCard::showSyncing() {
  sync_->setEnabled(!syncing_);
  sync_->setIcon(widgets::icon(syncing_ ? QStringLiteral("hourglass_top") : QStringLiteral("sync"),
                               widgets::roleColor(widgets::Theme::scheme(this).primary)));
}

widgets::Job AccountCard::changeAccount(CalendarAccount::Patch patch) {
  auto repository = accountsRepository(container_);
  // The patch is applied to a copy, so account_ still holds the stored values if the service
  // refuses them.
  const CalendarAccount changed = account_.copyWith(patch);
  widgets::Action action = [repository, changed] { return repository->updateAccount(changed); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  // After a success the controls already show the choice, and the stored account follows through
  // setAccount().
  if (ok) co_return;
  // The controls show the account as it is stored.
  const QSignalBlocker intervalBlock(interval_);
  int index = interval_->findData(static_cast<int>(account_.syncIntervalMinutes));
  interval_->setCurrentIndex(index < 0 ? interval_->findData(30) : index);
  if (twoWay_) {
    const QSignalBlocker twoWayBlock(twoWay_);
    twoWay_->setChecked(account_.twoWay);
  }
}

widgets::Job AccountCard::syncNow() {
  // The flag is tested and set before the first wait, so a second start while one is running ends
  // here at once.
  if (syncing_) co_return;
  syncing_ = true;
  showSyncing();
  auto repository = accountsRepository(container_);
  // Copied because setAccount() may replace account_ while the synchronisation runs.
  const QString id = account_.id;
  widgets::Action action = [repository, id] { return repository->syncNow(id); };
  QCoro::Task<bool> running = widgets::runAction(this, action, l10n::tr("Синхронизация выполнена"));
  co_await std::move(running);
  // Runs after a false result as well, so a failed synchronisation does not leave the button
  // disabled.
  syncing_ = false;
  showSyncing();
}

widgets::Job AccountCard::changePassword() {
  widgets::PromptOptions options;
  options.masked = true;
  options.maxLength = widgets::text_limits::account;
  QCoro::Task<std::optional<QString>> asking =
      widgets::promptText(this, l10n::tr("Пароль"), l10n::tr("Новый пароль приложения"), options);
  // No value means the prompt was cancelled. Both that and an empty entry end the job without
  // touching the stored password.
  const std::optional<QString> answer = co_await std::move(asking);
  // Sent as typed: an app password is the provider's, not ours to trim.
  if (!answer || answer->isEmpty()) co_return;
  auto repository = accountsRepository(container_);
  const QString id = account_.id;
  const QString password = *answer;
  widgets::Action action = [repository, id, password] {
    return repository->updateAccountPassword(id, password);
  };
  QCoro::Task<bool> running = widgets::runAction(this, action, l10n::tr("Пароль обновлён"));
  co_await std::move(running);
}

QCoro::Task<void> AccountCard::signInAgain() {
  // Opens the same form as the Google entry of the connect section. Its result is not used here.
  QCoro::Task<std::optional<std::any>> showing =
      widgets::showEditor(this, new ConnectGoogleForm(container_), 520);
  co_await std::move(showing);
}

widgets::Job AccountCard::disconnectAccount() {
  widgets::ConfirmOptions options;
  options.message =
      l10n::tr("События этого календаря будут удалены из Daybern, а в самом календаре останутся.");
  options.action = l10n::tr("Отключить");
  options.destructive = true;
  QCoro::Task<bool> asking = widgets::confirm(
      this, l10n::tr("Отключить {name}?", {{"name", account_.providerLabel()}}), options);
  const bool yes = co_await std::move(asking);
  if (!yes) co_return;
  // The card does not remove itself. It goes when the account has left accountsProvider and
  // refresh() finds its id missing.
  auto repository = accountsRepository(container_);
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
  // The initializer list reads the colour from the member calendar_, since the parameter of that
  // name-like role has already been moved from. This relies on calendar_ being declared before
  // color_ in the class.
  setObjectName(QStringLiteral("localCalendarDialog"));
  auto* content = new QWidget;
  content->setFixedWidth(400);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  QLabel* caption = accountTextLabel(l10n::tr("Название"), true);
  name_ = new QLineEdit(calendar_.name);
  name_->setObjectName(QStringLiteral("nameField"));
  name_->setAccessibleName(l10n::tr("Название"));
  widgets::limitLength(name_, widgets::text_limits::name);
  caption->setBuddy(name_);
  column->addWidget(caption);
  column->addWidget(name_);
  // A pick stays in color_ until save() copies it into the record, so cancelling discards it.
  auto* picker = new widgets::ColorPicker(color_, [this](std::int64_t picked) { color_ = picked; });
  picker->setObjectName(QStringLiteral("colorPicker"));
  column->addWidget(picker);
  addContent(content);
  // A new calendar has nothing stored to delete, and the default one is not offered for deletion.
  if (!isNew && !calendar_.isDefault) {
    QPushButton* remove = addButton(l10n::tr("Удалить"), widgets::ButtonVariant::destructive);
    remove->setObjectName(QStringLiteral("deleteButton"));
    // Inside this block the button's variable hides the method of the same name, so the call needs
    // the explicit this->. The save button below has the same need.
    connect(remove, &QPushButton::clicked, this,
            [this] { jobs().run(QStringLiteral("calendar.delete"), this->remove()); });
  }
  QPushButton* cancel = addButton(l10n::tr("Отмена"), widgets::ButtonVariant::text);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(cancel, &QPushButton::clicked, this, [this] { widgets::dismiss(this); });
  QPushButton* save = addButton(l10n::tr("Сохранить"), widgets::ButtonVariant::filled);
  save->setObjectName(QStringLiteral("saveButton"));
  connect(save, &QPushButton::clicked, this,
          [this] { jobs().run(QStringLiteral("calendar.save"), this->save()); });
  // Focus given to the dialog goes on to the name field, so typing can start at once.
  setFocusProxy(name_);
}

widgets::Job LocalCalendarDialog::save() {
  // A name of "  Work " is stored as "Work". One that is blank after trimming ends the job quietly
  // and leaves the dialog open.
  const QString name = models::trimText(name_->text());
  if (name.isEmpty()) co_return;
  auto repository = accountsRepository(container_);
  const CalendarInfo changed = calendar_.copyWith({.name = name, .color = color_});
  // New and edited calendars take the same call. The copy keeps the id, owner and flags of
  // calendar_ and replaces just the name and colour.
  widgets::Action action = [repository, changed] { return repository->saveCalendar(changed); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  // After a refusal the dialog stays open with the typed name and picked colour, ready for another
  // try.
  if (ok) widgets::closeWith(this, true);
}

widgets::Job LocalCalendarDialog::remove() {
  // Deletion takes the calendar's events with it, so it is confirmed first; a refusal leads back
  // to the open dialog.
  QCoro::Task<bool> asking =
      widgets::confirm(this, l10n::tr("Удалить календарь и все его события?"));
  const bool yes = co_await std::move(asking);
  if (!yes) co_return;
  auto repository = accountsRepository(container_);
  const QString id = calendar_.id;
  widgets::Action action = [repository, id] { return repository->deleteCalendar(id); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  // Closes after a successful deletion; otherwise the calendar still exists and stays open for
  // editing.
  if (ok) widgets::closeWith(this, true);
}

}  // namespace calendar_detail

}  // namespace features
