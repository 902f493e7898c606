/*
 * Shows whether the voice assistant is linked, lets the user set its two options and explains how
 * to connect and what to say. The screen keeps three pages in a stack, and every notification of
 * aliceStatusProvider runs rebuild(), which picks the loading, error or list page. Reloading by
 * F5, the retry button, a pull at the top of the list or a finished unlink just invalidates that
 * provider, and the result returns through the same binding. AliceChoice works in the same round
 * trip: a pick is written to the settings, and the bound provider sets the value that the button
 * shows.
 */
#include "features/voice/alice_screen.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/common/settings_rows.h"
#include "l10n/l10n.h"
#include "models/voice.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/alice_providers.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/settings_notifier.h"
#include "state/settings_providers.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/section_header.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>

namespace features {

namespace {

// How far the list is pulled past its top before it reloads: two wheel
// notches, or a drag of 64 logical pixels.
constexpr double kPullWheel = 240;
// Scaled by Metrics::px() before it is compared, while kPullWheel is compared with raw
// angleDelta() units.
constexpr double kPullDrag = 64;

// Constructing the layout with an owner installs it on that widget, so an owner must not have a
// layout yet.
QVBoxLayout* column(QWidget* owner, int spacing = 0) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QLabel* wrapped(const QString& text, bool muted = false) {
  QLabel* label = widgets::plainLabel(text);
  label->setWordWrap(true);
  if (muted) widgets::setStyleProperty(label, "muted", true);
  return label;
}

// Rows made here are marked static; the optional trailing widget is where the settings section
// puts its choice button.
ListRow* infoRow(const QString& icon, const QString& title, const QString& subtitle,
                 QWidget* trailing = nullptr) {
  auto* row = new ListRow(icon, title, subtitle, trailing);
  row->setStatic(true);
  return row;
}

// One row of the how-to: its number in a small circle, then the text.
QWidget* stepRow(int number, const QString& text) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("aliceStep"));
  const widgets::Metrics m = widgets::Metrics::of(row);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(m.px(16), m.px(8), m.px(16), m.px(8));
  layout->setSpacing(m.px(16));
  QLabel* circle = widgets::plainLabel(QString::number(number));
  circle->setAlignment(Qt::AlignCenter);
  circle->setFixedSize(m.px(24), m.px(24));
  const core::ColorScheme& scheme = widgets::Theme::scheme(row);
  // The two-argument arg() fills %1 and %2 together, and the next call fills %3. The radius of 12
  // is half of the 24 side, which rounds the square label into a circle. HexArgb keeps the alpha
  // of both colours.
  circle->setStyleSheet(
      QStringLiteral("background: %1; color: %2; border-radius: %3px;")
          .arg(widgets::roleColor(scheme.primaryContainer).name(QColor::HexArgb),
               widgets::roleColor(scheme.onPrimaryContainer).name(QColor::HexArgb))
          .arg(m.px(12)));
  widgets::setTextRole(circle, widgets::TextRole::labelSmall);
  layout->addWidget(circle, 0, Qt::AlignTop);
  layout->addWidget(wrapped(text), 1);
  return row;
}

// Holds bare pointers without owning them, so they must point at string literals. The title serves
// as the key for l10n::tr(), while the phrases are shown as written.
struct ExampleGroup {
  const char* icon;
  const char* title;
  std::vector<const char*> phrases;
};

// The assistant understands Russian only: the phrases are never translated.
const std::vector<ExampleGroup>& exampleGroups() {
  // Built on the first call and shared afterwards, so the returned reference stays valid between
  // rebuilds of the screen.
  static const std::vector<ExampleGroup> groups = {
      {"task_alt",
       "Задачи",
       {"Алиса, попроси Мой Дайберн добавить задачу купить хлеб завтра в 10",
        "Добавь задачу в мой Дайберн: отчёт, дедлайн в пятницу, срочно",
        "Напомни позвонить маме в 7 вечера"}},
      {"checklist",
       "Подзадачи",
       {"Добавь в задачу «Ремонт» подзадачи купить краску и вызвать электрика"}},
      {"event",
       "События",
       {"Запиши встречу с Яреной в пятницу в 15 на час, напомни за 30 минут",
        "Добавь событие йога каждый вторник в 19"}},
      {"today",
       "Распорядок",
       {"Алиса, спроси у Моего Дайберна, что у меня сегодня",
        "Какие задачи на завтра в моём Дайберне", "Что дальше? Когда я свободен в четверг?",
        "Что я просрочил?"}},
      {"edit",
       "Правка",
       {"Отметь «купить хлеб» сделанной", "Перенеси встречу с Яреной на час позже",
        "Переименуй «купить хлеб» в «купить батон»", "Удали событие йога", "Отмени"}},
      {"folder",
       "Проекты",
       {"Добавь задачу в проект Дача: покрасить забор в субботу", "Задачи в проекте Дача",
        "Назначь задачу «покрасить забор» на Борена"}},
  };
  return groups;
}

QString durationLabel(int minutes) { return core::fmtDuration(std::chrono::minutes(minutes)); }

// The two options the skill reads; they follow the settings map.
class AliceSettingsSection final : public QWidget {
 public:
  // Each choice starts from the provider's current value and is then kept up to date by the
  // bindings at the end. A pick travels from AliceChoice to the settings key, and from there back
  // through the provider to setValue(). This also carries in a change made somewhere other than
  // this section.
  explicit AliceSettingsSection(platform::ProviderContainer& container) {
    setObjectName(QStringLiteral("aliceSettings"));
    QVBoxLayout* layout = column(this);
    layout->addWidget(new widgets::SectionHeader(l10n::tr("Настройки")));
    platform::ProviderContainer* scope = &container;
    // Returns one writer for each settings key. The inner lambda outlives this constructor, so it
    // copies the container's address and the key pointer: the container must outlive the section,
    // and the key must be a string literal.
    auto write = [scope](const char* key) {
      return [scope, key](int value) {
        scope->notifier(state::settingsProvider).set(QString::fromLatin1(key), models::Json(value));
      };
    };
    auto* limit = new AliceChoice(
        container.read(state::aliceListLimitProvider),
        std::vector<int>(std::begin(state::aliceListLimitChoices),
                         std::end(state::aliceListLimitChoices)),
        [](int n) { return QString::number(n); }, l10n::tr("Сколько пунктов читать за раз"),
        write("alice.listLimit"));
    limit->setObjectName(QStringLiteral("aliceListLimit"));
    layout->addWidget(infoRow(QStringLiteral("format_list_numbered"),
                              l10n::tr("Сколько пунктов читать за раз"),
                              l10n::tr("Остальное — по слову «дальше»"), limit));
    auto* minutes = new AliceChoice(container.read(state::aliceEventMinutesProvider),
                                    std::vector<int>(std::begin(state::aliceEventMinutesChoices),
                                                     std::end(state::aliceEventMinutesChoices)),
                                    durationLabel, l10n::tr("Длительность события"),
                                    write("alice.eventMinutes"));
    minutes->setObjectName(QStringLiteral("aliceEventMinutes"));
    layout->addWidget(infoRow(QStringLiteral("timelapse"), l10n::tr("Длительность события"),
                              l10n::tr("Если не сказали, сколько оно длится"), minutes));
    layout->addWidget(infoRow(
        QStringLiteral("calendar_today"), l10n::tr("Календарь для новых событий"),
        l10n::tr("Тот же, что выбран на вкладке «Календарь» в настройках. Можно назвать другой: "
                 "«добавь в рабочий календарь событие…».")));
    layout->addWidget(infoRow(
        QStringLiteral("notifications"), l10n::tr("Напоминания"),
        l10n::tr("Алиса не умеет напоминать сама: напоминания о задачах и событиях, созданных "
                 "голосом, приходят уведомлениями Daybern на ваши устройства.")));
    // setValue() does not call the writer, so a value arriving here is not written back to the
    // settings and the round trip ends.
    platform::bind(this, container, state::aliceListLimitProvider,
                   [limit](const int& value) { limit->setValue(value); });
    platform::bind(this, container, state::aliceEventMinutesProvider,
                   [minutes](const int& value) { minutes->setValue(value); });
  }
};

QWidget* howToSection() {
  auto* section = new QWidget;
  section->setObjectName(QStringLiteral("aliceHowTo"));
  QVBoxLayout* layout = column(section);
  layout->addWidget(new widgets::SectionHeader(l10n::tr("Как подключить")));
  layout->addWidget(
      stepRow(1, l10n::tr("Скажите Алисе на телефоне или Станции: «Алиса, запусти навык Мой "
                          "Дайберн».")));
  layout->addWidget(stepRow(
      2, l10n::tr("Навык попросит войти: нажмите «Авторизоваться» и войдите через Яндекс ID — тем "
                  "же аккаунтом, что в Daybern. Если говорите со Станцией, ссылка для входа придёт "
                  "в приложение Яндекс на телефоне.")));
  layout->addWidget(stepRow(
      3, l10n::tr("Готово. Дальше обращайтесь к навыку по имени: «Алиса, попроси Мой Дайберн…», "
                  "«Алиса, спроси у Моего Дайберна…» или сначала запустите навык и говорите без "
                  "обращения.")));
  layout->addWidget(
      infoRow(QStringLiteral("lock"), l10n::tr("Удаление — только после подтверждения"),
              l10n::tr("Последнее действие можно отменить словом «отмени» в течение часа.")));
  return section;
}

QWidget* examplesSection() {
  auto* section = new QWidget;
  section->setObjectName(QStringLiteral("aliceExamples"));
  QVBoxLayout* layout = column(section);
  layout->addWidget(new widgets::SectionHeader(l10n::tr("Что можно сказать")));
  // The phrases below stay Russian in the English interface too, so a row there says why.
  if (l10n::isEnglish()) {
    auto* russianOnly =
        new ListRow(QStringLiteral("translate"), l10n::tr("Алиса понимает только русский язык."));
    russianOnly->setObjectName(QStringLiteral("aliceRussianOnly"));
    russianOnly->setStatic(true);
    layout->addWidget(russianOnly);
  }
  // Each group becomes one row with its phrases as separate lines of the subtitle: three phrases
  // give three quoted lines, one phrase gives a single line without a trailing break.
  for (const ExampleGroup& group : exampleGroups()) {
    QStringList lines;
    for (const char* phrase : group.phrases) {
      // The phrases are Cyrillic and need UTF-8 decoding; the icon names below are plain ASCII, so
      // Latin-1 is enough for them.
      lines << QStringLiteral("«") + QString::fromUtf8(phrase) + QStringLiteral("»");
    }
    ListRow* row =
        infoRow(QString::fromLatin1(group.icon), l10n::tr(group.title), lines.join(u'\n'));
    // The rows share one object name, so a lookup by it finds the whole set and not one particular
    // group.
    row->setObjectName(QStringLiteral("aliceExampleGroup"));
    layout->addWidget(row);
  }
  return section;
}

}  // namespace

// ---- AliceChoice -----------------------------------------------------------------

AliceChoice::AliceChoice(int value, std::vector<int> options, std::function<QString(int)> label,
                         const QString& tooltip, std::function<void(int)> onSelected,
                         QWidget* parent)
    : QToolButton(parent),
      value_(value),
      options_(std::move(options)),
      label_(std::move(label)),
      onSelected_(std::move(onSelected)) {
  // The label function is called without a check and must not be empty, whereas onSelected may be.
  // fillMenu() comes last because it needs both label_ and the menu set by setMenu().
  const widgets::Metrics m = widgets::Metrics::of(this);
  setIcon(widgets::icon(QStringLiteral("arrow_drop_down"),
                        widgets::roleColor(widgets::Theme::scheme(this).onSurfaceVariant)));
  setIconSize(QSize(m.px(24), m.px(24)));
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The arrow after the label.
  setLayoutDirection(Qt::RightToLeft);
  setAutoRaise(true);
  setPopupMode(QToolButton::InstantPopup);
  setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  widgets::setToolTipText(this, tooltip);
  auto* menu = new QMenu(this);
  // Set explicitly so that the right-to-left order, used only to move the button's arrow, does not
  // reach the entries.
  menu->setLayoutDirection(Qt::LeftToRight);
  // A style sheet's min-height counts the content without padding, so 16 is taken off the 48
  // wanted for an entry: at a scale of 1 this gives 32px.
  menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; }").arg(m.px(48) - m.px(16)));
  setMenu(menu);
  // Connected once to the menu itself. The entries are looked up when it opens, so the handler
  // keeps working after fillMenu() has replaced them.
  connect(menu, &QMenu::aboutToShow, this, [this] {
    // Opens on the current value.
    for (QAction* action : this->menu()->actions()) {
      if (action->isChecked()) this->menu()->setActiveAction(action);
    }
  });
  fillMenu();
}

// Changes what is shown and nothing more: onSelected_ is not called, so the owner can pass in a
// stored value without having it saved again.
void AliceChoice::setValue(int value) {
  value_ = value;
  fillMenu();
}

// Reports the pick and leaves value_ alone. The label changes when the owner answers with
// setValue(), so a pick that is not stored does not change the button's text.
void AliceChoice::choose(int option) {
  if (onSelected_) onSelected_(option);
}

// Rebuilds the label and all entries from value_ and options_. A value that is not among the
// options still appears on the button, but then no entry is checked.
void AliceChoice::fillMenu() {
  widgets::setButtonText(this, label_(value_));
  QMenu* items = menu();
  // clear() deletes the actions the menu owns, so a QAction pointer must not be kept across a call
  // to setValue().
  items->clear();
  for (int option : options_) {
    // QAction text treats an ampersand as a mnemonic mark, hence the conversion of the label.
    QAction* action = items->addAction(widgets::mnemonicSafe(label_(option)));
    action->setCheckable(true);
    action->setChecked(option == value_);
    action->setData(option);
    connect(action, &QAction::triggered, this, [this, option] { choose(option); });
  }
}

// ---- AliceScreen -----------------------------------------------------------------

AliceScreen::AliceScreen(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  // The pages are created once and stay in the stack; rebuild() changes the error texts and the
  // list's content and then switches between them.
  setObjectName(QStringLiteral("aliceScreen"));
  widgets::setStyleProperty(this, "surface", QStringLiteral("page"));
  QVBoxLayout* layout = column(this);
  layout->addWidget(new AppBar(l10n::tr("Алиса"), true, this));
  auto* body = new QWidget;
  stack_ = new QStackedLayout(body);
  stack_->setContentsMargins(0, 0, 0, 0);

  loading_ = new QWidget;
  loading_->setObjectName(QStringLiteral("aliceLoading"));
  auto* centre = new QVBoxLayout(loading_);
  auto* busy = new QProgressBar;
  // An equal minimum and maximum of zero puts QProgressBar into its busy state, as the progress of
  // the load is not known.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedWidth(widgets::Metrics::of(this).px(160));
  centre->addWidget(busy, 0, Qt::AlignCenter);
  stack_->addWidget(loading_);

  auto* retry = new QPushButton;
  retry->setObjectName(QStringLiteral("aliceRetry"));
  widgets::setButtonText(retry, l10n::tr("Повторить"));
  widgets::setVariant(retry, widgets::ButtonVariant::tonal);
  connect(retry, &QPushButton::clicked, this, [this] { reload(); });
  error_ = new widgets::EmptyState(QStringLiteral("cloud_off"), l10n::tr("Не удалось загрузить"),
                                   QString(), retry);
  stack_->addWidget(error_);

  list_ = new ScrollList;
  list_->setObjectName(QStringLiteral("aliceList"));
  // Wheel and mouse events of a scroll area arrive at its viewport, so the filter sits there and
  // not on the list. It is installed after list_ is assigned because eventFilter() dereferences
  // list_.
  list_->viewport()->installEventFilter(this);
  stack_->addWidget(list_);
  layout->addWidget(body, 1);

  // Bound last: rebuild() uses stack_, loading_, error_ and list_, so all of them must exist
  // before a notification can arrive.
  platform::bind(this, container_, state::aliceStatusProvider,
                 [this](const platform::AsyncValue<models::AliceStatus>&) { rebuild(); });
}

AliceScreen::~AliceScreen() = default;

// Keys other than F5 go to the base class, which leaves them unaccepted so that a parent widget
// can still handle them.
void AliceScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F5) {
    reload();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Fetches nothing itself and returns without a result: the new status reaches the screen through
// the binding made in the constructor.
void AliceScreen::reload() { container_.invalidate(state::aliceStatusProvider); }

// Chooses the page from the provider's state. A first load has neither error nor value and shows
// the loading page; a failure shows the error page; a value fills the list. During a reload that
// still carries the previous value, the list stays up instead of giving way to the progress bar.
void AliceScreen::rebuild() {
  const platform::AsyncValue<models::AliceStatus>& status =
      container_.read(state::aliceStatusProvider);
  // An error counts only once loading has ended. After a retry is pressed the old error may still
  // be there, and without the second test the error page would stay up while the new request runs.
  // A finished failure wins even over a value that is still held.
  if (status.hasError() && !status.isLoading()) {
    showing_ = Showing::error;
    QString message = widgets::errorText(status.error());
    error_->setTexts(l10n::tr("Не удалось загрузить"), message);
    stack_->setCurrentWidget(error_);
    return;
  }
  if (!status.hasValue()) {
    showing_ = Showing::loading;
    stack_->setCurrentWidget(loading_);
    return;
  }
  const models::AliceStatus& alice = *status.value();
  // Read before clear(), since emptying the list can shrink the scroll range and lose the
  // position; it is put back after the new content is in.
  const int scrolled = list_->verticalScrollBar()->value();
  list_->clear();
  list_->add(statusCard());
  // The options appear only to users who have the feature, while the status card, the instructions
  // and the examples are added in every case. The section is created anew on each rebuild and
  // reads the current settings again.
  if (alice.available) list_->add(new AliceSettingsSection(container_));
  list_->add(howToSection());
  list_->add(examplesSection());
  list_->addSpacing(24);
  showing_ = Showing::data;
  stack_->setCurrentWidget(list_);
  list_->verticalScrollBar()->setValue(scrolled);
}

// Builds the card for the current status. The provider must hold a value, because it is
// dereferenced without a check; rebuild() calls this only after its hasValue() test.
QWidget* AliceScreen::statusCard() {
  const models::AliceStatus alice = *container_.read(state::aliceStatusProvider).value();
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("aliceStatusCard"));
  const widgets::Metrics m = widgets::Metrics::of(box);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(m.px(16), m.px(12), m.px(16), m.px(4));
  auto* card = new QFrame;
  widgets::setStyleProperty(card, "surface", QStringLiteral("card"));
  boxLayout->addWidget(card);
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(m.px(16), m.px(12), m.px(16), m.px(12));
  cardLayout->setSpacing(m.px(8));
  auto* row = new QHBoxLayout;
  row->setSpacing(m.px(16));

  QString icon;
  Glyph::Tone tone = Glyph::Tone::muted;
  QString title;
  QString text;
  // Availability is tested before the link, so an account that is linked but has no access gets
  // the text about testing, not the connected one. It still gets the unlink button, which depends
  // on linked alone.
  if (!alice.available) {
    icon = QStringLiteral("science");
    title = l10n::tr("Функция в проверке");
    text = l10n::tr("Голосовое управление пока доступно только тестировщикам.");
  } else if (!alice.linked) {
    icon = QStringLiteral("link_off");
    title = l10n::tr("Алиса не подключена");
    text = l10n::tr(
        "Скажите «Алиса, запусти навык Мой Дайберн» и войдите в навыке через Яндекс ID — как "
        "подключить, см. ниже.");
  } else {
    icon = QStringLiteral("check_circle");
    tone = Glyph::Tone::primary;
    title = l10n::tr("Алиса подключена");
    const std::shared_ptr<platform::Clock> clock = container_.read(state::clockProvider);
    // The service's stamps are UTC: shown in the user's time.
    const auto zone = core::LocalZone::current();
    // Either stamp may be absent. With both there are two lines, with one a single line, and with
    // none the text is empty and its label is left out below.
    QStringList lines;
    if (alice.linkedAt) {
      lines << l10n::tr("Подключена {date}",
                        {{"date", core::fmtDateTime(zone->toLocal(*alice.linkedAt), *clock)}});
    }
    if (alice.lastUsedAt) {
      lines << l10n::tr("Последняя команда {date}",
                        {{"date", core::fmtDateTime(zone->toLocal(*alice.lastUsedAt), *clock)}});
    }
    text = lines.join(u'\n');
  }
  auto* glyph = new Glyph(icon, 28, tone);
  glyph->setObjectName(QStringLiteral("aliceStatusIcon"));
  row->addWidget(glyph, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(m.px(2));
  QLabel* titleLabel = widgets::plainLabel(title);
  titleLabel->setObjectName(QStringLiteral("aliceStatusTitle"));
  widgets::setTextRole(titleLabel, widgets::TextRole::titleMedium);
  texts->addWidget(titleLabel);
  if (!text.isEmpty()) {
    QLabel* textLabel = wrapped(text, true);
    textLabel->setObjectName(QStringLiteral("aliceStatusText"));
    texts->addWidget(textLabel);
  }
  row->addLayout(texts, 1);
  cardLayout->addLayout(row);

  // Tested separately from the branches above, so that a link can be removed even when the feature
  // is not available to the user.
  if (alice.linked) {
    auto* unlinkButton = new QPushButton;
    unlinkButton->setObjectName(QStringLiteral("aliceUnlink"));
    widgets::setButtonText(unlinkButton, l10n::tr("Отвязать Алису"));
    widgets::setVariant(unlinkButton, widgets::ButtonVariant::text);
    const QColor error = widgets::roleColor(widgets::Theme::scheme(this).error);
    unlinkButton->setIcon(widgets::icon(QStringLiteral("link_off"), error));
    unlinkButton->setStyleSheet(QStringLiteral("color: %1;").arg(error.name(QColor::HexArgb)));
    connect(unlinkButton, &QPushButton::clicked, this,
            [this] { jobs_.run(QStringLiteral("alice.unlink"), unlink()); });
    cardLayout->addWidget(unlinkButton, 0, Qt::AlignRight);
  }
  return box;
}

// Asks first, then unlinks through the action runner. A refusal ends the job with nothing changed,
// and a failed action skips the reload, so the card keeps its linked state. The card is not edited
// here: after a success the refreshed status redraws it.
widgets::Job AliceScreen::unlink() {
  widgets::ConfirmOptions options{
      .message = l10n::tr("Алиса больше не сможет читать и менять ваши задачи и события. Чтобы "
                          "вернуть, снова войдите в навыке «Мой Дайберн»."),
      .action = l10n::tr("Отвязать"),
  };
  QCoro::Task<bool> asking =
      widgets::confirm(this, l10n::tr("Отвязать Алису?"), std::move(options));
  const bool confirmed = co_await std::move(asking);
  if (!confirmed) co_return;
  // Read after the confirmation, so it is the repository current at that moment and not when the
  // dialog opened.
  std::shared_ptr<data::AccountRepository> repository =
      container_.read(state::accountRepositoryProvider);
  // The lambda holds its own shared_ptr, which keeps the repository alive for the action even if
  // the provider replaces it meanwhile.
  widgets::Action action = [repository] { return repository->unlinkAlice(); };
  QCoro::Task<bool> running =
      widgets::runAction(this, std::move(action), l10n::tr("Алиса отвязана"));
  const bool unlinked = co_await std::move(running);
  if (unlinked) reload();
}

// Recognises a pull past the top in two forms: wheel steps summed in pull_, and a mouse drag
// followed by pullPress_. Events of other objects go straight to the base class.
bool AliceScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
  QScrollBar* bar = list_->verticalScrollBar();
  // Also true when the content fits without scrolling, because the bar's minimum and maximum are
  // then equal; such a short list can still be pulled.
  const bool atTop = bar->value() == bar->minimum();
  switch (event->type()) {
    case QEvent::Wheel: {
      const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
      if (delta > 0 && atTop) {
        // Steps add up with no time limit. Two notches of 120 reach 240 and reload, after which
        // the sum starts from zero; a device sending steps of 30 needs eight of them.
        pull_ += delta;
        if (pull_ >= kPullWheel) {
          pull_ = 0;
          reload();
        }
        // Consumes the upward step, as there is nothing left to scroll at the top.
        return true;
      }
      // A step down, a purely horizontal one or one made away from the top starts the sum again.
      // So 120 up, 120 down and 120 up leaves 120 and does not reload.
      pull_ = 0;
      break;
    }
    case QEvent::MouseButtonPress:
      // Only a drag that begins at the top can become a pull. A press further down cancels any
      // earlier one, so reaching the top in the middle of that drag does not reload.
      if (atTop) {
        pullPress_.press(*static_cast<QMouseEvent*>(event));
      } else {
        pullPress_.cancel();
      }
      break;
    case QEvent::MouseMove:
      if (pullPress_.held()) pullPress_.move(*static_cast<QMouseEvent*>(event));
      if (pullPress_.held() &&
          pullPress_.offset().y() >= widgets::Metrics::of(this).px(kPullDrag)) {
        // Let go before reloading, so that further movement of the same drag does not reload
        // again; the next pull needs a new press.
        pullPress_.cancel();
        reload();
      }
      break;
    case QEvent::MouseButtonRelease:
      pullPress_.cancel();
      break;
    default:
      break;
  }
  // Mouse events are only watched and continue to the list, unlike the upward wheel steps consumed
  // above.
  return QWidget::eventFilter(watched, event);
}

}  // namespace features
