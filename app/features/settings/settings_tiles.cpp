/*
 * Rows that show a setting from a provider and write it back. A choice makes a round trip: the
 * control calls writeSetting or a mode notifier, the provider changes, and the binding made in the
 * constructor redraws the subtitle, the menu or the mark. The default choice is written as nullopt
 * and the others as explicit values. Sounds take a detour through a dialog that returns the choice
 * to pick() and stores nothing itself. The row that enables notifications stands apart: its text
 * is fixed and a click starts a job.
 */
#include "features/settings/settings_tiles.h"

#include "features/common/settings_rows.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "services/notification_service.h"
#include "services/push_service.h"
#include "state/calendar_view_state.h"
#include "state/root_providers.h"
#include "state/settings_notifier.h"
#include "state/settings_providers.h"
#include "state/table_providers.h"
#include "widgets/check_state.h"
#include "widgets/color_picker.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/safe_text.h"
#include "widgets/switch_box.h"
#include "widgets/theme.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace features::detail {

namespace {

// The widest calendar name in the menu, before Metrics::px scales it; a longer one is cut at the
// right with an ellipsis.
constexpr double kMenuTextWidth = 280;

QVBoxLayout* plainColumn(QWidget* owner) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// An empty mode stands for "the last one used" and has an icon of its own. The switch has no
// default branch, so a compiler can warn when a mode is added; the return after it covers a value
// outside the enum.
QString modeIcon(std::optional<state::CalendarMode> mode) {
  if (!mode) return QStringLiteral("history");
  switch (*mode) {
    case state::CalendarMode::month:
      return QStringLiteral("calendar_view_month");
    case state::CalendarMode::days:
      return QStringLiteral("view_week");
    case state::CalendarMode::feed:
      return QStringLiteral("view_agenda");
  }
  return QStringLiteral("history");
}

// A checkable menu entry; the text is shown literally.
QAction* addEntry(QMenu* menu, const QString& text, bool checked) {
  // Owned by the menu, so QMenu::clear() in the next refresh deletes the entry together with its
  // connections.
  auto* action = new QAction(menu);
  widgets::setActionText(action, text);
  action->setCheckable(true);
  // Marking an entry does not count as choosing it: setChecked does not emit triggered, the signal
  // on which the callers write.
  action->setChecked(checked);
  menu->addAction(action);
  return action;
}

// Draws the dot by rendering a widget that is never shown into a pixmap. No layout sizes such a
// widget, so it is resized to its hint first; otherwise grab() would take in the default widget
// size.
QIcon dotIcon(qint64 color, QWidget* context) {
  widgets::ColorDot dot(color, 12);
  dot.resize(dot.sizeHint());
  Q_UNUSED(context);
  return QIcon(dot.grab());
}

// The one way to the stored settings in this file. Callers pass nullopt for the default choice, so
// the default is never written as a value. Nothing is redrawn here; the bindings do that.
void writeSetting(platform::ProviderContainer& container, const QString& key,
                  std::optional<models::Json> value) {
  container.notifier(state::settingsProvider).set(key, std::move(value));
}

}  // namespace

// The segments are built in the order of allLanguages, so a segment's index is also the language's
// index. Both the write and the display below depend on that. The container is captured by
// reference and must outlive the tile.
LanguageTile::LanguageTile(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("languageTile"));
  std::vector<SegmentedChoice::Segment> segments;
  for (l10n::AppLanguage language : l10n::allLanguages) {
    segments.push_back({QString(), l10n::labelOf(language)});
  }
  // The 0 is only a starting mark; the binding below sets the real one.
  choice_ = new SegmentedChoice(segments, 0, [&container](int index) {
    // Russian is the default and is written as nullopt; another language is stored by its nameOf
    // name, not by the label the user sees.
    const l10n::AppLanguage language = l10n::allLanguages[index];
    writeSetting(container, QStringLiteral("app.language"),
                 language == l10n::AppLanguage::ru
                     ? std::nullopt
                     : std::make_optional(models::Json(l10n::nameOf(language).toStdString())));
  });
  auto* row = new ListRow(QStringLiteral("translate"), l10n::tr("Язык"), std::nullopt, choice_);
  // The segments take the clicks, so the row around them is not clickable as a whole.
  row->setStatic(true);
  plainColumn(this)->addWidget(row);
  platform::bind(this, container, state::languageProvider, [this](const l10n::AppLanguage& lang) {
    // Turns the language back into an index. If none matches, the mark stays where it was.
    for (int i = 0; i < static_cast<int>(std::size(l10n::allLanguages)); ++i) {
      if (l10n::allLanguages[i] == lang) choice_->setSelected(i);
    }
  });
}

// The row starts without a subtitle and its menu without entries; refresh() fills both. The
// callback ignores the value it is given because refresh() reads it from the container.
CalendarDefaultModeTile::CalendarDefaultModeTile(platform::ProviderContainer& container,
                                                 QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("calendarDefaultModeTile"));
  menu_ = features::menuButton(l10n::tr("Выбрать вид"));
  menu_->setObjectName(QStringLiteral("calendarModeMenu"));
  row_ =
      new ListRow(modeIcon(std::nullopt), l10n::tr("Вид календаря при открытии"), QString(), menu_);
  // A click anywhere on the row opens the same menu as the button, so the small button need not be
  // hit.
  connect(row_, &ListRow::clicked, menu_, &QToolButton::showMenu);
  plainColumn(this)->addWidget(row_);
  platform::bind(this, container, state::calendarDefaultModeProvider,
                 [this](const std::optional<state::CalendarMode>&) { refresh(); });
}

// Rebuilds the icon, the subtitle and the menu from the stored default. An empty mode means that
// the calendar opens in the view used last.
void CalendarDefaultModeTile::refresh() {
  const std::optional<state::CalendarMode> mode =
      container_.read(state::calendarDefaultModeProvider);
  row_->leading()->setName(modeIcon(mode));
  row_->setSubtitle(mode ? state::labelOf(*mode) : l10n::tr("Последний использованный"));
  QMenu* menu = menu_->menu();
  // Drops the entries of the previous call; without it each change would add a second set.
  menu->clear();
  auto* group = new QActionGroup(menu);
  QAction* last = addEntry(menu, l10n::tr("Последний использованный"), !mode);
  group->addAction(last);
  // Clears the default only. The view the calendar shows now stays as it is, unlike with the
  // entries below.
  connect(last, &QAction::triggered, this,
          [this] { container_.notifier(state::calendarDefaultModeProvider).set(std::nullopt); });
  for (state::CalendarMode each : state::allCalendarModes) {
    // Comparing an empty optional with a mode gives false, so without a default no mode is checked
    // and the first entry carries the mark.
    QAction* entry = addEntry(menu, state::labelOf(each), mode == each);
    entry->setData(state::nameOf(each));
    group->addAction(entry);
    connect(entry, &QAction::triggered, this, [this, each] {
      // Two writes: the first sets the view for later openings, the second switches the calendar's
      // present view, so the choice can be seen without a restart.
      container_.notifier(state::calendarDefaultModeProvider).set(each);
      container_.notifier(state::calendarModeProvider).set(each);
    });
    // Highlights the entry in force, so keyboard movement in the menu starts there.
    if (mode == each) menu->setActiveAction(entry);
  }
  if (!mode) menu->setActiveAction(last);
}

// Serves two settings, for tasks and for new events; forTasks picks the names, the provider and,
// in refresh(), the key and the filter.
DefaultCalendarTile::DefaultCalendarTile(platform::ProviderContainer& container, bool forTasks,
                                         QWidget* parent)
    : QWidget(parent), container_(container), forTasks_(forTasks) {
  setObjectName(forTasks ? QStringLiteral("taskCalendarTile")
                         : QStringLiteral("eventCalendarTile"));
  menu_ = features::menuButton(l10n::tr("Выбрать календарь"));
  menu_->setObjectName(QStringLiteral("calendarMenu"));
  row_ = new ListRow(
      forTasks ? QStringLiteral("task_alt") : QStringLiteral("event"),
      forTasks ? l10n::tr("Календарь для задач") : l10n::tr("Календарь для новых событий"),
      QString(), menu_);
  connect(row_, &ListRow::clicked, menu_, &QToolButton::showMenu);
  plainColumn(this)->addWidget(row_);
  // The subtitle depends on the calendars, the accounts and the chosen id, so a change in any of
  // them redraws the row. refresh() reads all three itself; the other two bindings skip their
  // first call, as one is enough to fill the row.
  platform::bind(this, container, state::calendarsProvider, [this](const auto&) { refresh(); });
  platform::bind(this, container, state::accountsProvider, [this](const auto&) { refresh(); },
                 {.fireImmediately = false});
  platform::bind(
      this, container,
      forTasks ? state::defaultTaskCalendarProvider : state::defaultEventCalendarProvider,
      [this](const auto&) { refresh(); }, {.fireImmediately = false});
}

// Works out three things in turn: which calendars may be offered, which of them is the choice or
// the fallback, and from that the subtitle and the menu. While the calendars have not loaded, the
// list is empty and the menu has just the "main calendar" entry.
void DefaultCalendarTile::refresh() {
  std::vector<std::shared_ptr<const models::CalendarInfo>> calendars;
  const data::Rows<models::CalendarInfo> all =
      container_.read(state::calendarsProvider).valueOrEmpty();
  for (const auto& calendar : all) {
    // Read-only calendars are offered for tasks but not for new events.
    if (forTasks_ || !calendar->isReadonly) calendars.push_back(calendar);
  }
  QSet<QString> accountIds;
  const data::Rows<models::CalendarAccount> accounts =
      container_.read(state::accountsProvider).valueOrEmpty();
  for (const auto& account : accounts) accountIds.insert(account->id);
  const std::optional<QString> selectedId = container_.read(
      forTasks_ ? state::defaultTaskCalendarProvider : state::defaultEventCalendarProvider);
  const QString key =
      forTasks_ ? QStringLiteral("tasks.calendar") : QStringLiteral("events.calendar");

  // The search runs over the filtered list. Say A is read-only, default and chosen, and B is
  // writable: for events A is dropped, so selected stays null and primary becomes B, and the row
  // reads "B (основной)". For tasks the same data gives A for both.
  std::shared_ptr<const models::CalendarInfo> primary;
  std::shared_ptr<const models::CalendarInfo> selected;
  for (const auto& calendar : calendars) {
    if (!primary && calendar->isDefault) primary = calendar;
    if (selectedId && calendar->id == *selectedId) selected = calendar;
  }
  // When no calendar on offer is marked as default, the first one stands in. After this line
  // primary is null only if the list is empty.
  if (!primary && !calendars.empty()) primary = calendars.front();
  // The suffix needs an account that is still in the list; a calendar whose account is gone, or
  // that never had one, shows its bare name.
  auto labelOf = [&accountIds](const models::CalendarInfo& calendar) {
    if (calendar.accountId && accountIds.contains(*calendar.accountId)) {
      return l10n::tr("{name} · Яндекс", {{"name", calendar.name}});
    }
    return calendar.name;
  };

  if (selected) {
    row_->setSubtitle(labelOf(*selected));
  } else if (calendars.empty()) {
    row_->setSubtitle(l10n::tr("Основной"));
  } else {
    // primary may be dereferenced here: the branch above has taken the case of an empty list.
    row_->setSubtitle(l10n::tr("{name} (основной)", {{"name", labelOf(*primary)}}));
  }

  QMenu* menu = menu_->menu();
  menu->clear();
  auto* group = new QActionGroup(menu);
  // Checked whenever selected is null, which includes a stored id that matches no calendar on
  // offer, so the menu has a marked entry in that case too.
  QAction* main = addEntry(menu, l10n::tr("Основной календарь"), !selected);
  group->addAction(main);
  connect(main, &QAction::triggered, this,
          [this, key] { writeSetting(container_, key, std::nullopt); });
  // Measured with the menu's font, since the names are drawn there and not in the row.
  const QFontMetrics metrics(menu->font());
  const int width = widgets::Metrics::of(this).px(kMenuTextWidth);
  for (const auto& calendar : calendars) {
    const QString label = widgets::elidedText(metrics, labelOf(*calendar), Qt::ElideRight, width);
    // Compares pointers, not contents. That works because selected was taken from this same list.
    QAction* entry = addEntry(menu, label, calendar == selected);
    entry->setIcon(dotIcon(calendar->color, this));
    // The label may be cut and two calendars may share a name, so the entry carries the id as its
    // data.
    entry->setData(calendar->id);
    group->addAction(entry);
    // The id is copied for the handler, which can run long after this snapshot of the calendars
    // has been replaced.
    const QString id = calendar->id;
    connect(entry, &QAction::triggered, this,
            [this, key, id] { writeSetting(container_, key, models::Json(id.toStdString())); });
  }
}

namespace {
// The push service first (it answers at once), then the desktop's permission.
QCoro::Task<> enableNotifications(std::shared_ptr<services::PushService> push,
                                  std::shared_ptr<services::NotificationService> notifications) {
  push->enable();
  co_await notifications->requestPermission();
}
}  // namespace

NotificationsTile::NotificationsTile(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("notificationsTile"));
  row_ = new ListRow(QStringLiteral("notifications_active"), l10n::tr("Включить уведомления"),
                     l10n::tr("Напоминания о задачах, событиях и упоминаниях в чатах"));
  plainColumn(this)->addWidget(row_);
  // The push service's state does not change what the row shows here.
  const auto push = container.read(state::pushServiceProvider);
  Q_UNUSED(push->isSupported());
  Q_UNUSED(push->isEnabled());
  // The services are read at the click, and their shared_ptr copies live in the coroutine while it
  // waits for the permission. The container is captured by reference because the tile keeps no
  // member for it.
  connect(row_, &ListRow::clicked, this, [this, &container] {
    jobs_.run(QStringLiteral("settings.notifications"),
              enableNotifications(container.read(state::pushServiceProvider),
                                  container.read(state::notificationServiceProvider)));
  });
}

// A switch and two rows that open the sound dialog. The controls are built first and the bindings
// made last, as their callbacks use eventStart's toggle and both sound rows.
NotificationSoundsSection::NotificationSoundsSection(platform::ProviderContainer& container,
                                                     QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("notificationSounds"));
  QVBoxLayout* layout = plainColumn(this);
  auto* toggle = new widgets::SwitchBox;
  toggle->setObjectName(QStringLiteral("eventStartSwitch"));
  toggle->setAccessibleName(l10n::tr("Уведомлять о начале события"));
  eventStart_ = new ListRow(
      QStringLiteral("play_circle"), l10n::tr("Уведомлять о начале события"),
      l10n::tr("В момент начала, вдобавок к напоминанию заранее. Кроме событий на весь день"),
      toggle);
  eventStart_->setObjectName(QStringLiteral("eventStartRow"));
  // Passes a click on the row on to the switch, so the whole row acts as one control and both ways
  // lead through the same handler.
  connect(eventStart_, &ListRow::clicked, toggle, &QCheckBox::click);
  widgets::actOnCheck(
      toggle,
      [this](bool on) {
        // On is the default, so switching on writes nullopt and only off is stored, as false.
        writeSetting(container_, QStringLiteral("notify.eventStart"),
                     on ? std::nullopt : std::make_optional(models::Json(false)));
      },
      [this] { return container_.read(state::notifyEventStartProvider); });
  eventSound_ =
      new ListRow(QStringLiteral("music_note"), l10n::tr("Звук событий"), QString(), chevron());
  eventSound_->setObjectName(QStringLiteral("eventSoundRow"));
  taskSound_ = new ListRow(QStringLiteral("alarm"), l10n::tr("Звук напоминаний о задачах"),
                           QString(), chevron());
  taskSound_->setObjectName(QStringLiteral("taskSoundRow"));
  // Both sound rows run pick() under the same job name; the kind tells them apart.
  connect(eventSound_, &ListRow::clicked, this, [this] {
    jobs_.run(QStringLiteral("settings.sound"), pick(services::ReminderKind::event));
  });
  connect(taskSound_, &ListRow::clicked, this, [this] {
    jobs_.run(QStringLiteral("settings.sound"), pick(services::ReminderKind::task));
  });
  layout->addWidget(eventStart_);
  layout->addWidget(eventSound_);
  layout->addWidget(taskSound_);
  // Shows the stored value on the switch, including a change made elsewhere.
  platform::bind(this, container, state::notifyEventStartProvider,
                 [toggle](const bool& on) { widgets::setShownChecked(toggle, on); });
  platform::bind(this, container, state::eventSoundProvider,
                 [this](const services::NotificationSound& sound) {
                   eventSound_->setSubtitle(services::labelOf(sound));
                 });
  platform::bind(this, container, state::taskSoundProvider,
                 [this](const services::NotificationSound& sound) {
                   taskSound_->setSubtitle(services::labelOf(sound));
                 });
}

// Opens the dialog for one kind of reminder and writes the answer. Listening in the dialog changes
// no setting; the write happens after it closes with a value.
widgets::Job NotificationSoundsSection::pick(services::ReminderKind kind) {
  const bool tasks = kind == services::ReminderKind::task;
  const services::NotificationSound current =
      container_.read(tasks ? state::taskSoundProvider : state::eventSoundProvider);
  std::shared_ptr<services::NotificationService> service =
      container_.read(state::notificationServiceProvider);
  // Holds the service itself, so a preview does not depend on this widget. The sound is spawned
  // and not awaited: the dialog stays responsive and a new choice need not wait for the last sound
  // to end.
  SoundDialog::Preview preview = [service, kind](services::NotificationSound sound) {
    platform::spawn(service->preview(kind, sound), QStringLiteral("sound preview"));
  };
  const QString title =
      tasks ? l10n::tr("Звук напоминаний о задачах") : l10n::tr("Звук уведомлений о событиях");
  QCoro::Task<std::optional<services::NotificationSound>> asked =
      showSoundDialog(this, title, current, std::move(preview));
  std::optional<services::NotificationSound> answer = co_await std::move(asked);
  // No answer means that the dialog was left without "Готово", and the stored sound is kept.
  if (!answer) co_return;
  // For a task, the system sound writes nullopt under "notify.taskSound", while silence is stored
  // by its own name: no sound is an explicit choice, not the default.
  writeSetting(container_,
               tasks ? QStringLiteral("notify.taskSound") : QStringLiteral("notify.eventSound"),
               *answer == services::NotificationSound::system
                   ? std::nullopt
                   : std::make_optional(models::Json(services::nameOf(*answer).toStdString())));
}

// Starts value_ at the current sound, so "Готово" without a new choice returns what was set
// before.
SoundDialog::SoundDialog(const QString& title, services::NotificationSound current, Preview preview,
                         QWidget* parent)
    : widgets::DialogBox(title, parent), value_(current) {
  setObjectName(QStringLiteral("soundDialog"));
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setFixedWidth(metrics.px(360));
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(metrics.px(2));
  auto* group = new QButtonGroup(this);
  for (services::NotificationSound sound : services::allNotificationSounds) {
    auto* line = new QHBoxLayout;
    auto* radio = new QRadioButton;
    radio->setObjectName(QStringLiteral("sound_") + services::nameOf(sound));
    widgets::setButtonText(radio, services::labelOf(sound));
    // Done before the toggled handler is connected; the other way round, opening the dialog would
    // play the current sound at once.
    radio->setChecked(sound == current);
    group->addButton(radio);
    line->addWidget(radio, 1);
    // On toggled, not clicked: an assistive tool's toggle picks too (the
    // group keeps the picked one from going off).
    connect(radio, &QRadioButton::toggled, this, [this, sound, preview](bool on) {
      // A change of choice toggles two buttons, the old one off and the new one on; only the
      // second matters.
      if (!on) return;
      // The choice is recorded for every sound, silence included; only the preview is skipped for
      // silence or when no callback was given.
      value_ = sound;
      if (sound != services::NotificationSound::none && preview) preview(sound);
    });
    // There is nothing to hear for silence, so its line has no play button.
    if (sound != services::NotificationSound::none) {
      auto* play = new QToolButton;
      play->setObjectName(QStringLiteral("play_") + services::nameOf(sound));
      play->setAutoRaise(true);
      play->setIcon(
          widgets::icon(QStringLiteral("play_arrow"),
                        widgets::roleColor(widgets::Theme::scheme(this).onSurfaceVariant)));
      play->setIconSize(QSize(metrics.px(22), metrics.px(22)));
      widgets::setToolTipText(play, l10n::tr("Прослушать"));
      // Plays the sound without selecting it: value_ and the radio buttons stay as they are.
      connect(play, &QToolButton::clicked, this, [sound, preview] {
        if (preview) preview(sound);
      });
      line->addWidget(play);
    }
    rows->addLayout(line);
  }
  // Takes up spare height, so a short list stays together at the top.
  rows->addStretch(1);
  scroll->setWidget(list);
  list->setAutoFillBackground(false);  // setWidget turns it on: the card shows through
  // Needs the finished list, as the hint counts its rows. If px(320) is 320, a list 200 high gets
  // a minimum of 200 and one 500 high gets 320 and can scroll.
  scroll->setMinimumHeight(std::min(list->sizeHint().height(), metrics.px(320)));
  addContent(scroll);
  QPushButton* cancel = addButton(l10n::tr("Отмена"), widgets::ButtonVariant::text);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  QPushButton* done = addButton(l10n::tr("Готово"), widgets::ButtonVariant::filled);
  done->setObjectName(QStringLiteral("doneButton"));
  // The two buttons differ in the answer: this one closes without a value, the other hands over
  // value_ as it stands at the click.
  connect(cancel, &QPushButton::clicked, this, [this] { widgets::dismiss(this); });
  connect(done, &QPushButton::clicked, this, [this] { widgets::closeWith(this, value_); });
}

// The arguments are taken by value because a coroutine keeps copies of its parameters, while
// references could outlast what the caller passed. The dialog is created without a parent and
// handed to the modal layer found from context.
QCoro::Task<std::optional<services::NotificationSound>> showSoundDialog(
    QWidget* context, QString title, services::NotificationSound current,
    SoundDialog::Preview preview) {
  auto* dialog = new SoundDialog(title, current, std::move(preview));
  widgets::ModalOptions options;
  options.owner = context;
  co_return co_await widgets::ModalLayer::of(context)->openAs<services::NotificationSound>(dialog,
                                                                                           options);
}

}  // namespace features::detail
