/*
 * Holds the release notes as constant tables and builds the "О приложении" page from them. The
 * first release supplies the version line and the "Что нового" section, and the releases after it
 * fill a block that starts hidden and is toggled by a tile. The constructor creates every widget
 * once, from top to bottom, translating texts as it goes; after that the page reacts to three
 * clicks: the tile, the site row and the mail row. The two contact rows build their link when
 * clicked and pass it to the URL opener read from the container, so the container has to outlive
 * the page.
 */
#include "features/about/about_screen.h"

#include "core/app_config.h"
#include "features/common/settings_rows.h"
#include "l10n/l10n.h"
#include "platform/url_opener.h"
#include "state/root_providers.h"
#include "widgets/app_logo.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/section_header.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace features {

namespace {

// The release notes, newest first; every text is a Russian source text.
constexpr const char* k1_8_1[] = {
    "Навык Алисы называется «Мой Дайберн»: «Алиса, запусти навык Мой Дайберн»",
    "Алиса называет время задач и событий по вашему часовому поясу",
};
// An item in parentheses is one bullet whose text is split over source lines: adjacent literals
// are joined by the compiler. A comma slipped between the pieces would become the comma operator
// and leave just the last piece in the list. The comma after the closing parenthesis is what
// separates items.
constexpr const char* k1_8_0[] = {
    ("Голосовой ввод: кнопка микрофона в задачах, календаре и заметках — скажите «завтра в 10 "
     "созвон с Ведимиром», и Daybern создаст событие или задачу"),
    "Диктовка текста в редакторе заметок",
    ("Навык Алисы «Мой Дайберн»: задачи, события и распорядок дня голосом через колонку или "
     "телефон, подключение в «Настройки → Алиса»"),
    ("Переключатель «Разово / Повторять» рядом с датой у событий и задач: ежедневно, по дням "
     "недели, ежемесячно, ежегодно"),
    ("Повторяющиеся задачи: после выполнения задача переходит на следующий срок, напоминание "
     "сдвигается вместе с ней"),
    "Приложение для Android",
};
// Each literal is also the text releaseItems hands to l10n::tr, so a reworded item needs its
// translation matched to the new wording.
constexpr const char* k1_7_1[] = {
    ("Задачи без срока видны полосой над календарём «Дни» на все показанные дни, их можно "
     "перетащить на нужный час или день"),
    "Задача открывается в режиме просмотра, переключатель «Просмотр / Редактирование» — для правки",
    ("Подзадачи сразу под названием задачи, курсор остаётся в поле для следующей; подзадачи можно "
     "переименовать, удалить и переставить"),
    "Длинные названия задач и событий переносятся на несколько строк",
    ("Архив задач: выполненные и удалённые задачи можно найти и вернуть, удалённые хранятся 30 "
     "дней; после удаления или выполнения — кнопка «Отменить»"),
    "Оформление заметок видно прямо при редактировании, в заметки можно вставлять картинки",
    ("Панель форматирования заметок по центру на компьютере и не уходит под скруглённые углы "
     "телефона"),
    "Доска задач: карточки можно переставлять внутри колонки",
};
constexpr const char* k1_7_0[] = {
    ("Заметки: жирный, курсив, заголовки, списки, цитаты, код и ссылки; чек-листы отмечаются одним "
     "нажатием"),
    "Таблицы в заметках с удобным редактором ячеек",
    ("Экспорт заметок в Markdown, текст или веб-страницу (её удобно распечатать или сохранить в "
     "PDF), «Экспортировать все» — архивом .zip"),
    "Вид «Дни»: от 1 до 7 дней, выбор запоминается на каждом устройстве",
    "Полоса «Без времени» над сеткой часов: задачу без времени можно перетащить на нужный час",
    "Задачу с незавершёнными подзадачами нельзя завершить: вместо галочки — счётчик подзадач",
    "Исполнитель задачи проекта выбирается так же, как наблюдатели",
    ("Календари Apple iCloud и Google: одно- или двусторонняя синхронизация, подписка на любой "
     "календарь по ссылке ICS"),
    ("Веб-версия, в том числе на экране «Домой» в iPhone, работает без интернета: изменения "
     "отправятся, когда появится связь"),
    "Новый логотип, иконка и фирменный индиго-цвет, обновлённая тёмная тема",
};
constexpr const char* k1_6_0[] = {
    ("Проекты в общем календаре: события и задачи проекта с отметкой участников — у отмеченных они "
     "появляются в их календаре"),
    "Раздел «Календарь» в проекте: только события этого проекта",
    "Наблюдатели в задачах проекта: задача видна и у них",
    "Приглашение в проект нужно принять, оно действует сутки",
    "На широком экране проекты видны в левом меню, меню не пропадает внутри проекта",
    "Новый вид матрицы Эйзенхауэра, задачи отмечаются выполненными прямо в матрице и календаре",
    "Просроченные задачи переносятся на сегодня как задачи без времени",
    "Установщик приложения для Windows и macOS",
};
constexpr const char* k1_5_0[] = {
    "Вид «День»: события по часам, события на весь день — линиями слева, пересекающиеся — внахлёст",
    "Новое событие — удержанием пальца на нужном времени, события можно перетаскивать",
    "Событие можно превратить в задачу и обратно",
    "Матрица Эйзенхауэра с перетаскиванием задач между квадрантами",
    "Место события: подсказки адресов и выбор точки на карте",
    "Звуки уведомлений для событий и задач, уведомление о начале события",
    "Английский язык: «Настройки → Общие → Язык»",
    "Настройки разбиты на вкладки, дата и время выбираются барабаном",
};
constexpr const char* k1_2_0[] = {
    ("Доска задач с колонками, которые можно настроить; у проекта — своя доска, её настраивает "
     "владелец или администратор"),
    "Роли в проекте: владелец, администратор и участник",
    ("Задачи с подтверждением: выполнение подтверждает автор задачи; к задаче можно прикрепить "
     "файлы результата"),
    "Группировка задач по дням",
    "Задачи видны в неделе и в режиме «2 дня», у задач проектов — отметка проекта",
    ("Календари по умолчанию для новых событий и для задач, в том числе подключённые Яндекс "
     "Календари"),
    "Значки для проектов и заметок",
    "Оформление и настройки видов сохраняются на сервере и одинаковы на всех устройствах",
    "Пояснение при создании проекта и раздел «О приложении»",
};
constexpr const char* k1_1_0[] = {
    "Логотип Daybern во всех версиях приложения",
    ("Напоминания приходят вовремя, даже когда приложение закрыто (push-уведомления, на iPhone — с "
     "экрана «Домой»)"),
    ("Оформление: дневная и ночная тема, основной цвет, размер текста и интерфейса, фон приложения "
     "и страниц"),
    "Новая задача создаётся кнопкой внизу справа",
    ("Вид календаря при открытии, листание месяца вверх-вниз, свободное время между событиями в "
     "ленте"),
};
constexpr const char* k1_0_0[] = {
    "Календарь: месяц, неделя, 2 дня и лента; синхронизация с Яндекс Календарём",
    "Задачи с подзадачами, сроками, напоминаниями, срочностью и важностью",
    "Заметки с файлами",
    "Проекты: общие задачи и заметки, участники и чат с упоминаниями",
    "Вход через Яндекс ID, данные на собственном сервере в России",
};
// Each row pairs a version and a date with one of the arrays above; the span takes its length from
// the array, so adding an item needs no count to be changed. A new release goes in front, because
// the page treats the first row as the current one and the rest as earlier. The table must keep at
// least one row: the constructor calls front() and subspan(1) without a check.
constexpr Release kReleases[] = {
    {"1.8.1", "23 октября 2026", k1_8_1}, {"1.8.0", "23 октября 2026", k1_8_0},
    {"1.7.1", "22 октября 2026", k1_7_1}, {"1.7.0", "20 октября 2026", k1_7_0},
    {"1.6.0", "15 октября 2026", k1_6_0}, {"1.5.0", "13 октября 2026", k1_5_0},
    {"1.2.0", "7 октября 2026", k1_2_0},  {"1.1.0", "7 октября 2026", k1_1_0},
    {"1.0.0", "6 октября 2026", k1_0_0},
};

// The page passes a null parent here and gives the finished label to its list afterwards.
QLabel* centred(const QString& text, widgets::TextRole role, QWidget* parent) {
  QLabel* label = widgets::plainLabel(text, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  widgets::setTextRole(label, role);
  return label;
}

// The release's items, each after a bullet, wrapping under itself.
QWidget* releaseItems(const Release& release) {
  // Created without a parent: the caller places the box, either in the list (current release) or
  // in the collapsed block's layout (earlier ones).
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("releaseItems"));
  const widgets::Metrics metrics = widgets::Metrics::of(box);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(metrics.px(16), metrics.px(4), metrics.px(16), metrics.px(8));
  layout->setSpacing(metrics.px(6));
  for (const char* item : release.items) {
    // A bare layout, not a widget: both labels are children of box, and addLayout below ties the
    // row to the box's own layout.
    auto* row = new QHBoxLayout;
    // No layout spacing, because the gap after the bullet comes from the two spaces in the
    // bullet's own text.
    row->setSpacing(0);
    QLabel* bullet = widgets::plainLabel(QStringLiteral("•  "), box);
    QLabel* text = widgets::plainLabel(l10n::tr(item), box);
    text->setObjectName(QStringLiteral("releaseItem"));
    text->setWordWrap(true);
    // Stretch 0 keeps the bullet at its natural width and stretch 1 gives the text all the rest,
    // so wrapped lines start under the first word and not under the bullet. The top alignment
    // holds the bullet at the first line when the text takes several.
    row->addWidget(bullet, 0, Qt::AlignTop);
    row->addWidget(text, 1, Qt::AlignTop);
    layout->addLayout(row);
  }
  return box;
}

// The address as a row shows it: a line may break after its "@" (a zero-width
// space), since at the largest scales the whole address is wider than a
// narrow window.
QString breakableAddress(QString address) {
  // For display only: "name@host" becomes "name@", a zero-width space, "host". The invisible
  // character would corrupt a real link, so feedbackMailUrl takes the address straight from
  // AppConfig. The parameter is a copy because replace() edits the string in place.
  return address.replace(QLatin1Char('@'), QStringLiteral("@\u200B"));
}

// The opener's answer is ignored: a contact link that cannot be opened shows
// nothing.
void openLink(platform::ProviderContainer& container, const QUrl& url) {
  // The opener is looked up at the click, not when the page is built.
  container.read(state::urlOpenerProvider)->open(url);
}

}  // namespace

// The span points into the constexpr table above, which lives as long as the program, so callers
// may keep it.
std::span<const Release> releaseNotes() { return kReleases; }

// Used twice by the page: as the text under the site row and as the target of its click.
QUrl makerSiteUrl() { return QUrl(core::AppConfig::siteUrl()); }

// Builds the link from parts rather than by joining strings, so QUrl takes care of the escaping,
// such as that of the space in the subject. A mailto link has no host: the whole address is the
// path.
QUrl feedbackMailUrl() {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(core::AppConfig::feedbackEmail());
  QUrlQuery query;
  // With version 1.8.1 the subject reads "Daybern 1.8.1". The number comes from AppConfig, while
  // the page shows the one from the first release entry, so both have to be updated for a release.
  query.addQueryItem(QStringLiteral("subject"),
                     QStringLiteral("Daybern ") + core::AppConfig::version());
  url.setQuery(query);
  return url;
}

// The container is not stored; the two contact lambdas capture it by reference. Widgets are added
// in the order they appear, so moving a block here moves it on the page.
AboutScreen::AboutScreen(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("aboutScreen"));
  widgets::setStyleProperty(this, "surface", QStringLiteral("page"));
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new AppBar(l10n::tr("О приложении"), true, this));
  auto* list = new ScrollList(this);
  // Stretch 1 gives the list all the height below the app bar, which stays in place while the list
  // scrolls.
  layout->addWidget(list, 1);

  // A reference into the static table, so it stays valid throughout.
  const Release& current = releaseNotes().front();
  const QString version = QString::fromLatin1(current.version);

  list->addSpacing(16);
  auto* logo = new widgets::AppLogo(72);
  // The logo keeps its own size and is centred by this wrapper's layout; the list receives the
  // wrapper as one full-width row.
  auto* logoRow = new QWidget;
  auto* logoLayout = new QHBoxLayout(logoRow);
  logoLayout->setContentsMargins(0, 0, 0, 0);
  logoLayout->addWidget(logo, 0, Qt::AlignHCenter);
  list->add(logoRow);
  list->addSpacing(8);
  QLabel* name = centred(QStringLiteral("Daybern"), widgets::TextRole::headlineSmall, nullptr);
  name->setObjectName(QStringLiteral("brandTitle"));
  name->setFont(widgets::brandTitle(name->font()));
  // A weight set in a style sheet wins over the one in the font set just above, so the name is
  // bold whatever brandTitle returns.
  name->setStyleSheet(QStringLiteral("font-weight: 700;"));
  list->add(name);
  // The named placeholders let a translation change the word order. The date is translated
  // separately, since its month is a Russian word, and the version is inserted as it is: the first
  // entry gives "Версия 1.8.1 от 23 октября 2026".
  QLabel* versionLine = centred(l10n::tr("Версия {version} от {date}",
                                         {{"version", version}, {"date", l10n::tr(current.date)}}),
                                widgets::TextRole::body, nullptr);
  versionLine->setObjectName(QStringLiteral("versionLine"));
  widgets::setStyleProperty(versionLine, "muted", true);
  list->add(versionLine);
  list->addSpacing(8);
  QLabel* description =
      centred(l10n::tr("Органайзер для себя и для совместной работы: календарь с Яндекс "
                       "Календарём, задачи, заметки и проекты с чатом."),
              widgets::TextRole::body, nullptr);
  description->setContentsMargins(metrics.px(16), 0, metrics.px(16), 0);
  list->add(description);
  list->addSpacing(8);

  list->add(new widgets::SectionHeader(
      l10n::tr("Что нового в версии {version}", {{"version", version}})));
  // The same builder serves the earlier releases below, so both lists look alike.
  list->add(releaseItems(current));

  // Earlier versions, collapsed until the tile is tapped.
  auto* arrow = new Glyph(QStringLiteral("expand_more"));
  // The arrow is made before the tile because it is both the tile's trailing widget and the glyph
  // the click handler switches.
  auto* earlierTile =
      new ListRow(QStringLiteral("history"), l10n::tr("Предыдущие версии"), std::nullopt, arrow);
  earlierTile->setObjectName(QStringLiteral("earlierVersionsTile"));
  list->add(earlierTile);
  auto* earlier = new QWidget;
  earlier->setObjectName(QStringLiteral("earlierVersions"));
  auto* earlierLayout = new QVBoxLayout(earlier);
  earlierLayout->setContentsMargins(0, 0, 0, 0);
  earlierLayout->setSpacing(0);
  // Skips the current release, already shown above: nine entries in the table give eight headings
  // here. With a single entry the span is empty and the tile opens an empty block.
  for (const Release& release : releaseNotes().subspan(1)) {
    auto* header = new ListRow(
        QString(),
        l10n::tr("Версия {version}", {{"version", QString::fromLatin1(release.version)}}),
        l10n::tr(release.date));
    header->setObjectName(QStringLiteral("earlierVersion"));
    // This row serves as a heading over its items and has no click handler.
    header->setStatic(true);
    widgets::setTextRole(header->titleLabel(), widgets::TextRole::titleSmall);
    earlierLayout->addWidget(header);
    earlierLayout->addWidget(releaseItems(release));
  }
  // Hidden explicitly before the page is shown, so the block does not appear together with the
  // page and isHidden() is true at the first tap.
  earlier->hide();
  list->add(earlier);
  // The block is the connection's context object, so the handler is dropped when the block is
  // destroyed.
  connect(earlierTile, &ListRow::clicked, earlier, [earlier, arrow] {
    // isHidden() reads the block's own flag; isVisible() would also be false whenever the page
    // itself is off screen. The arrow is set after the change and so shows the new state: on the
    // first tap the block is hidden, gets shown, isHidden() turns false and the glyph becomes
    // "expand_less".
    earlier->setVisible(earlier->isHidden());
    arrow->setName(earlier->isHidden() ? QStringLiteral("expand_more")
                                       : QStringLiteral("expand_less"));
  });

  list->add(new widgets::SectionHeader(l10n::tr("Связаться")));
  auto* site = new ListRow(QStringLiteral("language"), l10n::tr("Сайт создателя"),
                           makerSiteUrl().toString(), new Glyph(QStringLiteral("open_in_new")));
  site->setObjectName(QStringLiteral("siteRow"));
  // With this screen as the context, the connection ends with the screen and the captured
  // container is not touched afterwards.
  connect(site, &ListRow::clicked, this, [&container] { openLink(container, makerSiteUrl()); });
  list->add(site);
  // The row shows the address with its break point, while the click below opens the link built
  // from the unchanged one.
  auto* mail = new ListRow(QStringLiteral("mail"), l10n::tr("Предложения и замечания"),
                           breakableAddress(core::AppConfig::feedbackEmail()),
                           new Glyph(QStringLiteral("open_in_new")));
  mail->setObjectName(QStringLiteral("feedbackRow"));
  connect(mail, &ListRow::clicked, this, [&container] { openLink(container, feedbackMailUrl()); });
  list->add(mail);
}

}  // namespace features
