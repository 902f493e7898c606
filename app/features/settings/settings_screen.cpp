/*
 * Builds the four settings tabs once; what changes later is redrawn by blocks bound to providers,
 * not by the screen. A click on a row opens another page through the Navigator or starts a
 * coroutine in jobs_, and a job that writes leaves the display to the provider it changes. The
 * jobs written here ask in a dialog where an answer is needed, stop on a refusal, and then hand a
 * callable to runAction. The services they use are held by shared_ptr, so they stay alive while a
 * coroutine is suspended.
 */
#include "features/settings/settings_screen.h"

#include "core/app_config.h"
#include "data/app_exception.h"
#include "features/about/about_screen.h"
#include "features/account/nickname_dialog.h"
#include "features/calendar/accounts/calendar_settings_screen.h"
#include "features/common/settings_rows.h"
#include "features/settings/appearance_screen.h"
#include "features/settings/settings_tiles.h"
#include "features/voice/alice_screen.h"
#include "l10n/l10n.h"
#include "models/profile.h"
#include "models/voice.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "platform/url_opener.h"
#include "services/auth_service.h"
#include "services/notification_service.h"
#include "state/alice_providers.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/table_providers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/navigator.h"
#include "widgets/safe_text.h"
#include "widgets/section_header.h"
#include "widgets/tab_names.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace features {

namespace {

// The constructor installs the layout on its owner. Without margins or spacing, a block of several
// rows lines up with rows that are added straight to the tab.
QVBoxLayout* plainColumn(QWidget* owner) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// Removes and deletes what a rebuilt block showed.
void clearLayout(QLayout* layout) {
  // takeAt(0) gives up the first item and moves the rest down, so the loop ends with null once the
  // layout is empty. A first build, with nothing to clear, passes straight through.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // deleteLater keeps the widget alive until the event loop runs again, so a row whose signal
      // is still being handled survives the rebuild. Hiding it first stops the old row from
      // showing beside its replacement until then.
      widget->hide();
      widget->deleteLater();
    }
    // Deleting the item does not delete the widget it wraps, which is why the two are handled
    // apart. Widgets inside a nested layout would not be reached, so the blocks that use this add
    // their rows directly.
    delete item;
  }
}

QWidget* demoCard() {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("demoCard"));
  widgets::setStyleProperty(card, "surface", QStringLiteral("card"));
  const widgets::Metrics metrics = widgets::Metrics::of(card);
  // Holds the title and the text in a column to the right of the glyph. It starts without a parent
  // and gets one when the card's layout takes it in below.
  auto* outer = new QVBoxLayout;
  auto* layout = new QHBoxLayout(card);
  layout->setContentsMargins(metrics.px(16), metrics.px(12), metrics.px(16), metrics.px(12));
  layout->setSpacing(metrics.px(16));
  layout->addWidget(new Glyph(QStringLiteral("science"), 24, Glyph::Tone::primary), 0,
                    Qt::AlignTop);
  QLabel* title = widgets::plainLabel(l10n::tr("Демо-режим"));
  widgets::setTextRole(title, widgets::TextRole::titleMedium);
  QLabel* text = widgets::plainLabel(
      l10n::tr("Данные хранятся в памяти и пропадут после закрытия. Чтобы включить общую базу "
               "для всех устройств, соберите приложение с адресом сервера Daybern (см. README)."));
  text->setWordWrap(true);
  widgets::setStyleProperty(text, "muted", true);
  outer->addWidget(title);
  outer->addWidget(text);
  layout->addLayout(outer, 1);
  // The card's own layout margins lie inside its painted surface, so the gap around the card needs
  // a wrapper with margins of its own. The wrapper is what the caller gets and must place.
  auto* margin = new QWidget;
  auto* marginLayout = new QVBoxLayout(margin);
  marginLayout->setContentsMargins(metrics.px(16), metrics.px(12), metrics.px(16), metrics.px(4));
  marginLayout->addWidget(card);
  margin->setObjectName(QStringLiteral("demoCardBox"));
  return margin;
}

// The profile's rows; rebuilt whenever the profile changes.
class ProfileRows final : public QWidget {
 public:
  // The two callbacks come from the screen, which owns the jobs; this block only reports the
  // clicks. It never writes the profile itself.
  ProfileRows(platform::ProviderContainer& container, std::function<void()> editName,
              std::function<void()> editNickname)
      : editName_(std::move(editName)), editNickname_(std::move(editNickname)) {
    setObjectName(QStringLiteral("profileRows"));
    // Must come before the binding: its callback can run during the bind call and goes straight to
    // layout_.
    layout_ = plainColumn(this);
    platform::bind(
        this, container, state::myProfileProvider,
        [this](const std::shared_ptr<const models::Profile>& profile) { rebuild(profile.get()); });
  }

 private:
  // Throws away the old rows and builds new ones from the profile. A null profile is accepted: the
  // name, nickname and Yandex rows still appear with their "not set" texts, and the phone row is
  // left out. The pointer is used during the call only and is not kept.
  void rebuild(const models::Profile* profile) {
    clearLayout(layout_);
    // A missing profile and an empty name come out the same here, so both show "Не указано" below.
    const QString name = profile ? profile->displayName : QString();
    auto* nameRow = new ListRow(QStringLiteral("badge"), l10n::tr("Имя"),
                                name.isEmpty() ? l10n::tr("Не указано") : name,
                                new Glyph(QStringLiteral("edit")));
    nameRow->setObjectName(QStringLiteral("nameRow"));
    // The connection goes to this block's callback rather than to the profile, so the row holds no
    // data that could grow old.
    connect(nameRow, &ListRow::clicked, this, [this] { editName_(); });
    layout_->addWidget(nameRow);

    const std::optional<QString> nickname = profile ? profile->nickname : std::nullopt;
    // The "@" is added for display only: a stored nickname "anna" is shown as "@anna". Without a
    // nickname the subtitle says what the user loses.
    auto* nicknameRow = new ListRow(QStringLiteral("alternate_email"), l10n::tr("Никнейм"),
                                    nickname ? QStringLiteral("@") + *nickname
                                             : l10n::tr("Не задан: вас нельзя упомянуть в чате"),
                                    new Glyph(QStringLiteral("edit")));
    nicknameRow->setObjectName(QStringLiteral("nicknameRow"));
    connect(nicknameRow, &ListRow::clicked, this, [this] { editNickname_(); });
    layout_->addWidget(nicknameRow);

    if (profile && profile->phone) {
      auto* phoneRow = new ListRow(QStringLiteral("phone"), l10n::tr("Телефон"),
                                   models::formatPhone(*profile->phone));
      phoneRow->setObjectName(QStringLiteral("phoneRow"));
      // The phone and Yandex rows only inform and have no click handler, so both are marked
      // static.
      phoneRow->setStatic(true);
      layout_->addWidget(phoneRow);
    }
    auto* yandexRow = new ListRow(
        QStringLiteral("account_circle"), l10n::tr("Яндекс ID"),
        profile && profile->yandexId ? l10n::tr("Подключён") : l10n::tr("Не подключён"));
    yandexRow->setObjectName(QStringLiteral("yandexRow"));
    yandexRow->setStatic(true);
    layout_->addWidget(yandexRow);
  }

  std::function<void()> editName_;
  std::function<void()> editNickname_;
  QVBoxLayout* layout_;
};

// The Alice section: no space at all while loading, after a failure, or when
// the link is open neither to everyone nor to this user as a tester.
class AliceTile final : public QWidget {
 public:
  // The page to open is given as a callback, so this block needs no access to the screen's
  // navigation.
  AliceTile(platform::ProviderContainer& container, std::function<void()> open)
      : open_(std::move(open)) {
    setObjectName(QStringLiteral("aliceTile"));
    layout_ = plainColumn(this);
    platform::bind(
        this, container, state::aliceStatusProvider,
        [this](const platform::AsyncValue<models::AliceStatus>& status) { rebuild(status); });
  }

 private:
  // Starts from an empty layout on every change, so going from shown to hidden leaves no old
  // header or row behind.
  void rebuild(const platform::AsyncValue<models::AliceStatus>& status) {
    clearLayout(layout_);
    // The order of the tests matters: value() is dereferenced only after it is known to be
    // non-null. With forAll false and isTester true the section is shown; with both false it is
    // hidden, although the status loaded well.
    const bool shown = status.status() == platform::AsyncValue<models::AliceStatus>::Status::data &&
                       status.value() && (status.value()->forAll || status.value()->isTester);
    // A hidden widget takes no space in its parent's layout, which is how the whole section,
    // header included, disappears.
    setVisible(shown);
    if (!shown) return;
    layout_->addWidget(new widgets::SectionHeader(l10n::tr("Алиса")));
    auto* row = new ListRow(QStringLiteral("keyboard_voice"), l10n::tr("Голосовое управление"),
                            status.value()->linked
                                ? l10n::tr("Подключена")
                                : l10n::tr("Задачи, события и распорядок голосом через Алису"),
                            chevron());
    row->setObjectName(QStringLiteral("aliceRow"));
    connect(row, &ListRow::clicked, this, [this] { open_(); });
    layout_->addWidget(row);
  }

  std::function<void()> open_;
  QVBoxLayout* layout_;
};

// The export's address is opened only when it is https: the repository
// refuses others, and the screen must not open a wider set of addresses.
QCoro::Task<void> exportAndOpen(std::shared_ptr<data::AccountRepository> repository,
                                std::shared_ptr<platform::UrlOpener> opener) {
  // A failure to get the address leaves this coroutine as the repository's own exception; the
  // message below covers only an address that is refused or does not open.
  const QUrl url = co_await repository->exportUrl();
  if (url.scheme() != QStringLiteral("https") || url.host().isEmpty() || !opener->open(url)) {
    throw data::AppException(l10n::tr("Не удалось открыть ссылку"));
  }
}

QCoro::Task<> exportData(QWidget* context, std::shared_ptr<data::AccountRepository> repository,
                         std::shared_ptr<platform::UrlOpener> opener) {
  // A plain lambda, not a coroutine: it calls exportAndOpen, which copies both pointers into its
  // own frame. The task therefore does not depend on the lambda's captures once it has started.
  auto action = [repository, opener] { return exportAndOpen(repository, opener); };
  QCoro::Task<bool> done = widgets::runAction(context, std::move(action));
  co_await std::move(done);
}

// In this order; a step that fails stops the ones after it.
QCoro::Task<void> signOutSteps(std::shared_ptr<services::NotificationService> notifications,
                               std::shared_ptr<data::SyncControl> repository,
                               std::shared_ptr<services::AuthService> auth) {
  // The argument is empty: no reminders of this account are handed over for the time after the
  // sign-out.
  co_await notifications->reschedule({});
  co_await repository->forgetLocalData();
  // Comes last so that an exception in either earlier step leaves the user signed in and able to
  // try again. The steps already done are not rolled back.
  co_await auth->signOut();
}

}  // namespace

// Demo mode is read once, before the body runs, because generalTab() and accountTab() use demo_ to
// decide which rows exist. It is not bound, so a later change would not alter the tabs already
// built.
SettingsScreen::SettingsScreen(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), demo_(container.read(state::isDemoProvider)) {
  setObjectName(QStringLiteral("settingsScreen"));
  widgets::setStyleProperty(this, "surface", QStringLiteral("page"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new AppBar(l10n::tr("Настройки"), false, this));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("settingsTabs"));
  tabs_->setDocumentMode(true);
  QTabBar* bar = tabs_->tabBar();
  bar->setExpanding(false);
  // The array order is the tab order. The builders run here, inside the constructor, so they may
  // use container_, demo_ and jobs_, which are already initialised, but not rely on tabs_ having
  // pages.
  const std::pair<const char*, ScrollList*> pages[] = {
      {"tune", generalTab()},
      {"calendar_month", calendarTab()},
      {"notifications", notificationsTab()},
      {"account_circle", accountTab()},
  };
  // Must stay in step with pages: the loop below uses the same index for both, and its bound of 4
  // has to match their lengths.
  std::vector<QString> titles = {l10n::tr("Общие"), l10n::tr("Календарь"), l10n::tr("Уведомления"),
                                 l10n::tr("Аккаунт")};
  for (int i = 0; i < 4; ++i) {
    tabs_->addTab(
        pages[i].second,
        widgets::choiceIcon(QString::fromLatin1(pages[i].first),
                            &core::ColorScheme::onSurfaceVariant, &core::ColorScheme::primary),
        QString());
    // The tab is added with an empty text and named here through the helper, on the tab bar
    // itself.
    widgets::setTabText(bar, i, titles[size_t(i)]);
  }
  tabs_->setCurrentIndex(0);
  // A narrow window keeps each name whole: the others show their icons.
  widgets::fitTabNames(bar, std::move(titles));
  layout->addWidget(tabs_, 1);
}

// The order of the add calls is the order on screen. The demo card and the Alice block exclude
// each other: one is added only in demo mode, the other only outside it.
ScrollList* SettingsScreen::generalTab() {
  auto* list = new ScrollList;
  list->setObjectName(QStringLiteral("generalTab"));
  if (demo_) list->add(demoCard());
  list->add(new widgets::SectionHeader(l10n::tr("Профиль")));
  // The lambdas capture the screen, which is an ancestor of these rows once the tab is added and
  // so outlives them. Each click creates the job and passes it to jobs_ under its own name.
  list->add(new ProfileRows(
      container_, [this] { jobs_.run(QStringLiteral("settings.name"), editName()); },
      [this] { jobs_.run(QStringLiteral("settings.nickname"), showNicknameDialog(this)); }));
  list->add(new detail::LanguageTile(container_));
  list->add(new widgets::SectionHeader(l10n::tr("Оформление")));
  auto* appearance =
      new ListRow(QStringLiteral("palette"), l10n::tr("Тема, цвета и фон"),
                  l10n::tr("Дневная и ночная тема, размер текста и интерфейса"), chevron());
  appearance->setObjectName(QStringLiteral("appearanceRow"));
  // The page is created on the click, not with the tab, and without a parent; openPage decides
  // what becomes of it.
  connect(appearance, &ListRow::clicked, this,
          [this] { openPage(new AppearanceScreen(container_)); });
  list->add(appearance);
  if (!demo_) {
    list->add(new AliceTile(container_, [this] { openPage(new AliceScreen(container_)); }));
  }
  return list;
}

ScrollList* SettingsScreen::calendarTab() {
  auto* list = new ScrollList;
  list->setObjectName(QStringLiteral("calendarTab"));
  list->add(new widgets::SectionHeader(l10n::tr("Календарь")));
  list->add(new detail::CalendarDefaultModeTile(container_));
  // The same tile serves twice: false makes the row for new events, true the one for tasks.
  list->add(new detail::DefaultCalendarTile(container_, false));
  list->add(new detail::DefaultCalendarTile(container_, true));
  auto* sync = new ListRow(QStringLiteral("sync"), l10n::tr("Календари и синхронизация"),
                           l10n::tr("Яндекс Календарь, периодичность загрузки"), chevron());
  sync->setObjectName(QStringLiteral("calendarSyncRow"));
  connect(sync, &ListRow::clicked, this,
          [this] { openPage(new CalendarSettingsScreen(container_)); });
  list->add(sync);
  return list;
}

ScrollList* SettingsScreen::notificationsTab() {
  auto* list = new ScrollList;
  list->setObjectName(QStringLiteral("notificationsTab"));
  list->add(new detail::NotificationsTile(container_));
  list->add(new detail::NotificationSoundsSection(container_));
  return list;
}

ScrollList* SettingsScreen::accountTab() {
  auto* list = new ScrollList;
  list->setObjectName(QStringLiteral("accountTab"));
  if (!demo_) {
    auto* exportRow = new ListRow(QStringLiteral("download"), l10n::tr("Экспорт данных"),
                                  l10n::tr("Проекты, задачи, заметки и события одним файлом JSON"));
    exportRow->setObjectName(QStringLiteral("exportRow"));
    // Both services are read at the time of the click, so the export uses what the container holds
    // then, not what it held when the tab was built.
    connect(exportRow, &ListRow::clicked, this, [this] {
      std::shared_ptr<data::AccountRepository> repository =
          container_.read(state::accountRepositoryProvider);
      std::shared_ptr<platform::UrlOpener> opener = container_.read(state::urlOpenerProvider);
      jobs_.run(QStringLiteral("settings.export"), exportData(this, repository, opener));
    });
    list->add(exportRow);
  }
  auto* about = new ListRow(QStringLiteral("info"), l10n::tr("О приложении"),
                            l10n::tr("Версия {version}, что нового, связаться с нами",
                                     {{"version", core::AppConfig::version()}}),
                            chevron());
  about->setObjectName(QStringLiteral("aboutRow"));
  connect(about, &ListRow::clicked, this, [this] { openPage(new AboutScreen(container_)); });
  list->add(about);
  // The icon name is left empty because a glyph in the error tone is put in by hand below, to set
  // this row apart from the others.
  auto* signOutRow = new ListRow(QString(), l10n::tr("Выйти"));
  signOutRow->setObjectName(QStringLiteral("signOutRow"));
  auto* icon = new Glyph(QStringLiteral("logout"), 24, Glyph::Tone::error);
  // Relies on ListRow using a QHBoxLayout: static_cast does not check it, so a change of ListRow's
  // layout type has to be followed here. Index 0 puts the glyph before the texts.
  static_cast<QHBoxLayout*>(signOutRow->layout())->insertWidget(0, icon, 0, Qt::AlignVCenter);
  connect(signOutRow, &ListRow::clicked, this,
          [this] { jobs_.run(QStringLiteral("settings.sign_out"), signOut()); });
  list->add(signOutRow);
  return list;
}

// Takes over the page in both cases: it goes to the navigator or is deleted here. Callers must not
// touch it afterwards.
void SettingsScreen::openPage(QWidget* page) {
  widgets::Navigator* navigator = widgets::Navigator::of(this);
  if (!navigator) {
    // The page was made without a parent, so nothing else would free it when this screen is not
    // inside a navigator.
    delete page;
    return;
  }
  navigator->open(page);
}

// Asks for a name and saves it. The row is not updated here: ProfileRows rebuilds when
// myProfileProvider reports the new profile.
widgets::Job SettingsScreen::editName() {
  const std::shared_ptr<const models::Profile> profile = container_.read(state::myProfileProvider);
  widgets::PromptOptions options;
  options.initial = profile ? profile->displayName : QString();
  QCoro::Task<std::optional<QString>> asked = widgets::promptText(
      this, l10n::tr("Видно участникам проектов"), l10n::tr("Ваше имя"), std::move(options));
  const std::optional<QString> text = co_await std::move(asked);
  // No text means that the prompt was left without an answer, and nothing is written.
  if (!text) co_return;
  // Read after the prompt, which may stay open for long, so the write goes to the repository in
  // use at that moment.
  std::shared_ptr<data::AccountRepository> repository =
      container_.read(state::accountRepositoryProvider);
  const QString name = *text;
  auto action = [repository, name] { return repository->updateDisplayName(name); };
  QCoro::Task<bool> done = widgets::runAction(this, std::move(action));
  co_await std::move(done);
}

// Asks first and warns of changes that would be lost, then runs signOutSteps. A refusal leaves
// everything as it was.
widgets::Job SettingsScreen::signOut() {
  const platform::AsyncValue<data::SyncStatus>& status = container_.read(state::syncStatusProvider);
  // Copied to a number before the first co_await, so the reference to the provider's value is not
  // used after a suspension. A status without a value counts as 0. Changes made while the dialog
  // is open are not counted.
  const int pending = status.value() ? status.value()->pending : 0;
  widgets::ConfirmOptions options;
  options.action = l10n::tr("Выйти");
  // With 3 pending changes the dialog names the number 3; with 0 it shows the question alone, with
  // no message.
  if (pending >= 1) {
    options.message =
        l10n::tr("Неотправленные изменения ({n}) ещё не дошли до сервера и пропадут при выходе.",
                 {{"n", QString::number(pending)}});
  }
  QCoro::Task<bool> asked =
      widgets::confirm(this, l10n::tr("Выйти из аккаунта?"), std::move(options));
  const bool yes = co_await std::move(asked);
  if (!yes) co_return;
  std::shared_ptr<services::NotificationService> notifications =
      container_.read(state::notificationServiceProvider);
  std::shared_ptr<data::SyncControl> repository = container_.read(state::syncControlProvider);
  std::shared_ptr<services::AuthService> auth = container_.read(state::authServiceProvider);
  // Copies of the three pointers travel with the steps, so the services last to the end even if
  // the screen goes away in the middle.
  auto steps = [notifications, repository, auth] {
    return signOutSteps(notifications, repository, auth);
  };
  QCoro::Task<bool> done = widgets::runAction(this, std::move(steps));
  co_await std::move(done);
  // A successful sign-out replaces this screen: nothing here is touched after it.
}

}  // namespace features
