/*
 * Builds the forms that connect an outside calendar: CalDAV by login and app password, a read-only
 * feed by link, and Google through the browser, along with the tiles, icons and field helpers they
 * share. A submit button starts a job that gathers the fields, wraps a calendar repository call in
 * an action and awaits it while the button is disabled. The CalDAV and link forms close with true
 * once that call succeeds. For Google, success only means that the browser was opened, so its form
 * remembers the Google account ids known beforehand, then polls the sync and watches the accounts
 * until a new id appears.
 */
#include "features/calendar/accounts/calendar_account_forms.h"

#include "l10n/l10n.h"
#include "models/json.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "platform/url_opener.h"
#include "services/notification_service.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "widgets/color_picker.h"
#include "widgets/content_scroll_area.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/navigator.h"
#include "widgets/route.h"
#include "widgets/safe_text.h"
#include "widgets/section_header.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <stdexcept>

namespace features {

using models::CalendarProvider;

namespace {

// Minutes paired with the untranslated label; makeIntervalBox translates when it fills a box. The
// 30-minute entry has to stay, because that function falls back to it for values that are not
// listed here.
constexpr std::array<IntervalPreset, 8> kPresets = {{
    {5, "Каждые 5 минут"},
    {15, "Каждые 15 минут"},
    {30, "Каждые 30 минут"},
    {60, "Каждый час"},
    {180, "Каждые 3 часа"},
    {360, "Каждые 6 часов"},
    {720, "Каждые 12 часов"},
    {1440, "Раз в сутки"},
}};

// The form's bar: its title and a close button that answers nothing.
QWidget* formBar(QWidget* form, const QString& title) {
  // Created without a parent: formColumn puts the bar into the form's own layout, which makes it a
  // child of the form.
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 8, 8, 8);
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("closeButton"));
  close->setIcon(widgets::icon(QStringLiteral("close"),
                               widgets::roleColor(widgets::Theme::scheme(form).onSurface)));
  close->setToolTip(l10n::tr("Закрыть"));
  close->setAutoRaise(true);
  QObject::connect(close, &QToolButton::clicked, form, [form] { widgets::dismiss(form); });
  auto* label = widgets::plainLabel(title);
  label->setObjectName(QStringLiteral("formTitle"));
  QFont font = label->font();
  font = widgets::resizedFont(font, 1.25);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  row->addWidget(close);
  row->addWidget(label, 1);
  return bar;
}

// The bar, then content in a scrolling column.
QVBoxLayout* formColumn(QWidget* form, const QString& title) {
  auto* outer = new QVBoxLayout(form);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(formBar(form, title));
  // Only this area scrolls and it takes all the height left by the bar, so the title and the close
  // button stay in view on a short window.
  auto* scroll = new widgets::ContentScrollArea;
  // Makes the content follow the width of the viewport; the wrapped labels need that to reflow
  // when the form is narrowed.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(12);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  return column;
}

// Adds a caption with its line edit below and returns the edit for the caller to configure and
// keep. The caption text doubles as the accessible name, while name is only the object name.
QLineEdit* labelledField(QVBoxLayout* column, const QString& label, const QString& name) {
  auto* caption = accountTextLabel(label, true);
  auto* field = new QLineEdit;
  field->setObjectName(name);
  widgets::limitLength(field, widgets::text_limits::account);
  field->setAccessibleName(label);
  caption->setBuddy(field);
  column->addWidget(caption);
  column->addWidget(field);
  return field;
}

// The box writes the picked minutes straight through interval, so the pointer must stay valid as
// long as the box can be used. Callers pass a member of the form that holds the box.
void addIntervalField(QVBoxLayout* column, int* interval) {
  auto* caption = accountTextLabel(l10n::tr("Как часто загружать события"), true);
  QComboBox* box = makeIntervalBox(
      *interval, [interval](int minutes) { *interval = minutes; }, nullptr);
  caption->setBuddy(box);
  column->addWidget(caption);
  column->addWidget(box);
}

// Same contract as addIntervalField: twoWay is written on each toggle and must outlive the use of
// the box. The hint below the box changes with its state, and provider decides the text for the
// "on" state.
void addTwoWaySwitch(QVBoxLayout* column, CalendarProvider provider, bool* twoWay) {
  auto* box = new QCheckBox(l10n::tr("Двусторонняя синхронизация"));
  box->setObjectName(QStringLiteral("twoWaySwitch"));
  box->setChecked(*twoWay);
  auto* hint = accountTextLabel(QString(), true);
  auto update = [hint, provider](bool on) {
    hint->setText(on ? twoWayHint(provider)
                     : l10n::tr("Только загрузка: события из календаря появятся в Daybern"));
  };
  // The initial state was set before the signal is connected, so the hint has to be filled by hand
  // once.
  update(*twoWay);
  QObject::connect(box, &QCheckBox::toggled, box, [twoWay, update](bool on) {
    *twoWay = on;
    update(on);
  });
  column->addWidget(box);
  column->addWidget(hint);
}

QPushButton* submitButton(const QString& label) {
  auto* button = new QPushButton(label);
  button->setObjectName(QStringLiteral("submitButton"));
  // showBusy replaces the visible text, so the label is also stored as a property from which it
  // can be restored.
  button->setProperty("label", label);
  widgets::setVariant(button, widgets::ButtonVariant::filled);
  return button;
}

// Expects a button made by submitButton: without the "label" property the text would come back
// empty. Disabling the button keeps a second click from starting the same request while one is
// running.
void showBusy(QPushButton* button, bool busy) {
  button->setEnabled(!busy);
  button->setText(busy ? QStringLiteral("…") : button->property("label").toString());
}

QPushButton* linkButton(platform::ProviderContainer& container, const QString& label,
                        const char* address) {
  auto* button = new QPushButton(label);
  button->setObjectName(QStringLiteral("linkButton"));
  widgets::setVariant(button, widgets::ButtonVariant::text);
  button->setIcon(widgets::icon(QStringLiteral("open_in_new"),
                                widgets::roleColor(widgets::Theme::scheme().primary)));
  // Built once and copied into the click handler. The container is held there by reference
  // instead, so it must outlive the button.
  const QUrl url(QString::fromLatin1(address));
  QObject::connect(button, &QPushButton::clicked, button,
                   [&container, url] { openExternalUrl(container, url); });
  return button;
}

}  // namespace

// Word wrap makes the label's height depend on its width, which ProviderTileButton passes on to
// its own layout. The small flag changes no font here; it only sets the "muted" style property.
QLabel* accountTextLabel(const QString& text, bool small) {
  QLabel* label = widgets::plainLabel(text);
  label->setWordWrap(true);
  if (small) widgets::setStyleProperty(label, "muted", true);
  return label;
}

// Callers copy the returned shared pointer into their action, which keeps the repository alive
// until the request has finished.
std::shared_ptr<data::CalendarRepository> accountsRepository(
    platform::ProviderContainer& container) {
  return container.read(state::calendarRepositoryProvider);
}

// The span views a constant with static storage, so it remains valid for the whole run of the
// program.
std::span<const IntervalPreset> intervalPresets() { return kPresets; }

// The switch lists each provider without a default, which lets compilers warn when a new one is
// added. CalDAV leaves the switch for the general sentence at the end.
QString twoWayHint(CalendarProvider provider) {
  switch (provider) {
    case CalendarProvider::yandex:
      return l10n::tr("События, созданные и изменённые в Daybern, попадут в Яндекс Календарь");
    case CalendarProvider::apple:
      return l10n::tr("События, созданные и изменённые в Daybern, попадут в iCloud");
    case CalendarProvider::google:
      return l10n::tr("События, созданные и изменённые в Daybern, попадут в Google Календарь");
    case CalendarProvider::ics:
      return l10n::tr("Подписка по ссылке только загружает события");
    case CalendarProvider::caldav:
      break;
  }
  return l10n::tr("События, созданные и изменённые в Daybern, попадут на сервер CalDAV");
}

// Gives the zone id sent along with a new account, or nothing when it is not known. A missing
// service, an empty id, a standard exception and "UTC" all count as not known: "Europe/Moscow" is
// returned as it is, "UTC" becomes nullopt.
std::optional<QString> deviceTimezone(platform::ProviderContainer& container) {
  try {
    const auto service = container.read(state::notificationServiceProvider);
    if (!service) return std::nullopt;
    const QString id = QString::fromUtf8(service->localZone().id());
    if (id.isEmpty() || id == QLatin1String("UTC")) return std::nullopt;
    return id;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// False covers both a missing opener and an opener that reports failure, so signIn can turn either
// case into one error message.
bool openExternalUrl(platform::ProviderContainer& container, const QUrl& address) {
  const auto opener = container.read(state::urlOpenerProvider);
  return opener && opener->open(address);
}

QComboBox* makeIntervalBox(int minutes, std::function<void(int)> onPick, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QStringLiteral("intervalBox"));
  for (const IntervalPreset& preset : kPresets)
    box->addItem(l10n::tr(preset.label), preset.minutes);
  // The lookup goes by minutes, not by row. With 180 it finds row 4; with 45, which is no preset,
  // it finds -1 and the next line selects row 2, the 30-minute entry.
  int index = box->findData(minutes);
  if (index < 0) index = box->findData(30);
  box->setCurrentIndex(index);
  // The activated signal comes only from a choice made by the user, so selecting the initial row
  // above does not call onPick. The picked row is translated back to minutes through its item
  // data.
  QObject::connect(box, &QComboBox::activated, box, [box, onPick = std::move(onPick)](int at) {
    bool ok = false;
    const int value = box->itemData(at).toInt(&ok);
    onPick(ok ? value : 30);
  });
  return box;
}

// ---- ProviderIcon ------------------------------------------------------------------------

// ---- ProviderTileButton ---------------------------------------------------------------

ProviderTileButton::ProviderTileButton(CalendarProvider provider, const QString& title,
                                       const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent) {
  // Lets the tile take focus by Tab as well as by click; paintEvent then shows the focus with the
  // same layer as hovering.
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(title);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Parent layouts ask for heightForWidth only when the policy carries this flag. Without it a
  // subtitle that wraps onto more lines in a narrow form would get too little height.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  auto* row = new QHBoxLayout(this);
  const int margin = metrics.px(8);
  row->setContentsMargins(margin, margin, margin, margin);
  row->setSpacing(metrics.px(12));
  // The size is passed unscaled, unlike the margins around it, because ProviderIcon applies the
  // metrics itself; px here would scale it twice.
  row->addWidget(new ProviderIcon(provider, 40), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(metrics.px(2));
  QLabel* titleLabel = accountTextLabel(title);
  titleLabel->setObjectName(QStringLiteral("tileTitle"));
  subtitle_ = accountTextLabel(subtitle, true);
  subtitle_->setObjectName(QStringLiteral("tileSubtitle"));
  for (QLabel* label : {titleLabel, subtitle_}) {
    // Presses go to the tile.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(label);
  }
  row->addLayout(texts, 1);
  auto* chevron = new QLabel;
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Rendered for the device pixel ratio of the screen, so that the chevron stays sharp on a dense
  // display.
  chevron->setPixmap(widgets::iconPixmap(
      QStringLiteral("chevron_right"),
      widgets::roleColor(widgets::Theme::scheme(this).onSurfaceVariant), 24, devicePixelRatioF()));
  row->addWidget(chevron, 0, Qt::AlignVCenter);
}

// A button sizes itself by its label; this one by the layout of its parts.
QSize ProviderTileButton::sizeHint() const { return layout()->sizeHint(); }

QSize ProviderTileButton::minimumSizeHint() const { return layout()->minimumSize(); }

// The total height includes the margins of the layout, so the result can be handed to the parent
// layout unchanged.
int ProviderTileButton::heightForWidth(int width) const {
  return layout()->totalHeightForWidth(width);
}

// paintEvent picks the layer from underMouse, so both entering and leaving must ask for a repaint;
// otherwise the old layer could stay on screen.
void ProviderTileButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void ProviderTileButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

void ProviderTileButton::paintEvent(QPaintEvent*) {
  // The state layer of a list entry: the text colour, faint, over the surface.
  double opacity = 0;
  // Pressing is tested first because a pressed tile is usually under the mouse too, and the
  // stronger layer should win. An idle tile keeps opacity 0 and paints nothing, leaving the
  // surface behind it visible.
  if (isDown()) {
    opacity = 0.12;
  } else if (underMouse() || hasFocus()) {
    opacity = 0.08;
  }
  if (opacity == 0) return;
  QColor layer = widgets::roleColor(widgets::Theme::scheme(this).onSurface);
  // The role colour keeps its hue and only its alpha is replaced: 0.12 is about 31 of 255, 0.08
  // about 20. The labels and the icon are child widgets, so they are drawn over this layer and
  // keep their full contrast.
  layer.setAlphaF(float(opacity));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(layer);
  const double radius = widgets::Metrics::of(this).scaled(12);
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

ProviderIcon::ProviderIcon(CalendarProvider provider, double size, QWidget* parent)
    : QWidget(parent), provider_(provider), size_(size) {
  setObjectName(QStringLiteral("providerIcon"));
  // sizeHint reads size_, which the initialiser list has already set. The scaled size is computed
  // once here and fixed, so layouts can neither stretch nor squeeze the icon.
  setFixedSize(sizeHint());
  // The icon is painted, not written, so a screen reader learns the provider only from this name.
  setAccessibleName(models::labelOf(provider));
}

QSize ProviderIcon::sizeHint() const {
  const int side = widgets::Metrics::of(this).px(size_);
  return {side, side};
}

void ProviderIcon::paintEvent(QPaintEvent*) {
  // This starting colour is the one CalDAV keeps; the other providers replace it. Each case fills
  // either letter or glyph, and the code below draws the glyph whenever the letter is empty, so a
  // new provider must set one of them.
  QRgb circle = 0xFF607D8B;
  QString letter;
  QString glyph;
  switch (provider_) {
    case CalendarProvider::yandex:
      circle = 0xFFFC3F1D;
      letter = QStringLiteral("Я");
      break;
    case CalendarProvider::apple:
      circle = 0xFF1D1D1F;
      glyph = QStringLiteral("phone_iphone");
      break;
    case CalendarProvider::google:
      circle = 0xFF4285F4;
      letter = QStringLiteral("G");
      break;
    case CalendarProvider::ics:
      circle = 0xFF00897B;
      glyph = QStringLiteral("rss_feed");
      break;
    case CalendarProvider::caldav:
      glyph = QStringLiteral("dns");
      break;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height());
  const QRectF area(0, 0, side, side);
  widgets::paintDisc(painter, area, QColor::fromRgba(circle), widgets::Theme::scheme(this));
  if (!letter.isEmpty()) {
    QFont font = this->font();
    font.setBold(true);
    // Both kinds of mark scale with the disc. On a side of 40 the letter is 20 pixels high, and a
    // glyph is inset by 8.8 on each edge, which leaves it 22.4 wide.
    font.setPixelSize(qRound(side * 0.5));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, letter);
  } else {
    const double inset = side * 0.22;
    widgets::paintIcon(painter, area.adjusted(inset, inset, -inset, -inset), glyph, Qt::white);
  }
}

// ---- ConnectCalDavForm -------------------------------------------------------------------

ConnectCalDavForm::ConnectCalDavForm(platform::ProviderContainer& container,
                                     CalendarProvider provider, QWidget* parent)
    : QWidget(parent),
      container_(container),
      provider_(provider == CalendarProvider::apple ? CalendarProvider::apple
                                                    : CalendarProvider::yandex) {
  // By now provider_ is either apple or yandex, since the initialiser turns any other provider
  // into yandex. The texts, the link and the optional server section below rely on there being
  // just these two cases.
  setObjectName(QStringLiteral("connectCalDavForm"));
  const bool apple = provider_ == CalendarProvider::apple;
  QVBoxLayout* column = formColumn(this, models::labelOf(provider_));
  column->addWidget(accountTextLabel(
      apple ? l10n::tr("Daybern подключается к iCloud по протоколу CalDAV. Нужен пароль "
                       "приложения — обычный пароль Apple ID не подойдёт.")
            : l10n::tr("Daybern подключается к Яндекс Календарю по протоколу CalDAV. Для этого "
                       "нужен пароль приложения — обычный пароль от Яндекса не подойдёт.")));
  column->addWidget(accountTextLabel(
      apple ? l10n::tr("1. Войдите на account.apple.com со своим Apple ID.\n"
                       "2. Выберите «Вход и безопасность» → «Пароли приложений».\n"
                       "3. Нажмите «+», введите название (например, Daybern) и скопируйте пароль "
                       "вида xxxx-xxxx-xxxx-xxxx.\n"
                       "4. Введите ниже Apple ID (почту) и этот пароль.")
            : l10n::tr("1. Откройте Яндекс ID → Безопасность → Пароли приложений.\n"
                       "2. Создайте пароль для «Календарь CalDAV».\n"
                       "3. Введите ниже логин (например, ivan.petrov@yandex.ru) и этот пароль."),
      true));
  column->addWidget(linkButton(container_, l10n::tr("Открыть пароли приложений"),
                               apple ? kAppleAccountPage : kYandexAppPasswordsPage),
                    0, Qt::AlignLeft);
  login_ = labelledField(column, apple ? l10n::tr("Apple ID (почта)") : l10n::tr("Логин Яндекса"),
                         QStringLiteral("loginField"));
  // These hints steer on-screen keyboards and do not validate anything; text from a physical
  // keyboard arrives as it was typed.
  login_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  password_ = labelledField(column, l10n::tr("Пароль приложения"), QStringLiteral("passwordField"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                 Qt::ImhNoPredictiveText);
  addIntervalField(column, &interval_);
  addTwoWaySwitch(column, provider_, &twoWay_);
  // The server address can be changed only in the Yandex variant. The Apple one creates no field,
  // and connectAccount tests server_ before reading it.
  if (!apple) {
    auto* more = new QToolButton;
    more->setObjectName(QStringLiteral("otherServerToggle"));
    more->setText(l10n::tr("Другой сервер CalDAV"));
    more->setCheckable(true);
    more->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    more->setArrowType(Qt::RightArrow);
    more->setAutoRaise(true);
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("otherServerSection"));
    auto* inner = new QVBoxLayout(section);
    inner->setContentsMargins(0, 0, 0, 0);
    server_ = labelledField(inner, l10n::tr("Адрес сервера"), QStringLiteral("serverField"));
    // The default address counts even if the section is never opened, because connectAccount reads
    // the field whether it is visible or not.
    server_->setText(QString::fromLatin1(kYandexCalDavServer));
    server_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    // Hidden explicitly, so showing the form does not reveal the section; only the toggle does,
    // and it turns its arrow at the same time.
    section->setVisible(false);
    connect(more, &QToolButton::toggled, section, [more, section](bool open) {
      section->setVisible(open);
      more->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    column->addWidget(more, 0, Qt::AlignLeft);
    column->addWidget(section);
  }
  submit_ = submitButton(l10n::tr("Подключить"));
  connect(submit_, &QPushButton::clicked, this,
          [this] { jobs_.single(QStringLiteral("calendar.connect.caldav"), connectAccount()); });
  column->addWidget(submit_);
  column->addStretch(1);
  // Focus given to the form as a whole lands in the login field, ready for typing.
  setFocusProxy(login_);
}

ConnectCalDavForm::~ConnectCalDavForm() {
  // The app password goes with the form.
  password_->clear();
}

// Only the submit button is blocked while a request runs; the fields stay editable, and the
// request works on the copies taken before it started.
void ConnectCalDavForm::setBusy(bool busy) { showBusy(submit_, busy); }

widgets::Job ConnectCalDavForm::connectAccount() {
  // Surrounding spaces, easily picked up when a password is copied from a web page, are dropped
  // from both values. A value made of spaces alone therefore counts as missing.
  const QString login = login_->text().trimmed();
  const QString password = password_->text().trimmed();
  // Leaves before setBusy(true), so the button remains usable and no request is made.
  if (login.isEmpty() || password.isEmpty()) {
    widgets::showMessage(this, l10n::tr("Укажите логин и пароль приложения"));
    co_return;
  }
  // Stays empty when there is no server field or when the user has cleared it; the repository then
  // receives no address at all instead of an empty string.
  std::optional<QString> server;
  if (server_) {
    const QString typed = server_->text().trimmed();
    if (!typed.isEmpty()) server = typed;
  }
  const std::optional<QString> zone = deviceTimezone(container_);
  setBusy(true);
  auto repository = accountsRepository(container_);
  const CalendarProvider provider = provider_;
  const int interval = interval_;
  const bool twoWay = twoWay_;
  // Captures copies and no pointer to the form, so edits made after the click cannot change the
  // request, and the request itself does not depend on the form's members.
  widgets::Action action = [repository, provider, server, login, password, twoWay, interval,
                            zone]() {
    return repository->connectCalDav(provider, server, login, password, twoWay, interval, zone);
  };
  QCoro::Task<bool> running = widgets::runAction(this, action, l10n::tr("Календарь подключён"));
  const bool ok = co_await std::move(running);
  // The button comes back after success and failure alike. On failure the form stays open with its
  // fields as they were, so the user can correct them and submit again.
  setBusy(false);
  if (ok) widgets::closeWith(this, true);
}

// ---- ConnectIcsForm ----------------------------------------------------------------------

ConnectIcsForm::ConnectIcsForm(platform::ProviderContainer& container, bool google, QWidget* parent)
    : QWidget(parent), container_(container), google_(google) {
  // The google flag changes the texts, adds the settings link and supplies a default name in
  // connectFeed; the request is the same for both variants. There is no two-way switch because a
  // feed can only be loaded.
  setObjectName(QStringLiteral("connectIcsForm"));
  QVBoxLayout* column = formColumn(
      this, google ? l10n::tr("Google Календарь по ссылке") : l10n::tr("Подписка по ссылке"));
  column->addWidget(accountTextLabel(
      google ? l10n::tr("Календарь Google можно подключить только для чтения по секретной ссылке: "
                        "события будут загружаться в Daybern, но изменить их здесь нельзя.")
             : l10n::tr("Подписка работает с любым календарём, у которого есть ссылка в формате "
                        "iCalendar (.ics): Outlook, публичный календарь iCloud, расписания, "
                        "праздники. События только загружаются — изменить их в Daybern нельзя.")));
  column->addWidget(accountTextLabel(
      google ? l10n::tr("1. Откройте Google Календарь на компьютере.\n2. Наведите на календарь в "
                        "списке слева → ⋮ → «Настройки и общий доступ».\n3. В разделе «Интеграция "
                        "календаря» скопируйте «Секретный адрес в формате iCal».\n4. Вставьте его "
                        "ниже. Никому не показывайте эту ссылку.")
             : l10n::tr("Outlook: Параметры → Календарь → Общие календари → Опубликовать "
                        "календарь → ссылка ICS.\niCloud: в приложении «Календарь» откройте доступ "
                        "к календарю → «Открытый календарь» → скопируйте ссылку webcal://."),
      true));
  if (google)
    column->addWidget(linkButton(container_, l10n::tr("Открыть настройки Google Календаря"),
                                 kGoogleCalendarSettingsPage),
                      0, Qt::AlignLeft);
  url_ = labelledField(column, l10n::tr("Ссылка на календарь"), QStringLiteral("urlField"));
  url_->setPlaceholderText(l10n::tr("https://… .ics, webcal://…"));
  // Hints for on-screen keyboards only: besides the address layout they turn off capitals and word
  // prediction, which would spoil a pasted or typed link.
  url_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase |
                            Qt::ImhNoPredictiveText);
  name_ = labelledField(column, l10n::tr("Название (необязательно)"), QStringLiteral("nameField"));
  addIntervalField(column, &interval_);
  submit_ = submitButton(l10n::tr("Подключить"));
  connect(submit_, &QPushButton::clicked, this,
          [this] { jobs_.single(QStringLiteral("calendar.connect.ics"), connectFeed()); });
  column->addWidget(submit_);
  column->addStretch(1);
  setFocusProxy(url_);
}

void ConnectIcsForm::setBusy(bool busy) { showBusy(submit_, busy); }

widgets::Job ConnectIcsForm::connectFeed() {
  // The service judges the link; it is never opened here.
  const QString url = url_->text().trimmed();
  // Emptiness is the only thing tested here, so https and webcal links are passed on alike, just
  // trimmed.
  if (url.isEmpty()) {
    widgets::showMessage(this, l10n::tr("Укажите ссылку на календарь"));
    co_return;
  }
  QString name = models::trimText(name_->text());
  // The name is optional. Left blank, it becomes this title for Google, while for a general
  // subscription it is sent empty.
  if (google_ && name.isEmpty()) name = l10n::tr("Google Календарь");
  const std::optional<QString> zone = deviceTimezone(container_);
  setBusy(true);
  auto repository = accountsRepository(container_);
  const int interval = interval_;
  widgets::Action action = [repository, name, interval, zone, url]() {
    return repository->connectIcs(name, interval, zone, url);
  };
  QCoro::Task<bool> running = widgets::runAction(this, action, l10n::tr("Календарь подключён"));
  const bool ok = co_await std::move(running);
  setBusy(false);
  // When the form was opened from the Google form, this true is the answer that openSecretLink
  // waits for.
  if (ok) widgets::closeWith(this, true);
}

// ---- ConnectGoogleForm -------------------------------------------------------------------

ConnectGoogleForm::ConnectGoogleForm(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("connectGoogleForm"));
  QVBoxLayout* column = formColumn(this, l10n::tr("Google Календарь"));

  // Not a stacked widget: that is as tall as its tallest page, and would
  // stretch the short card to the height of the sign-in page behind it.
  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("googleBody"));
  auto* pages = new QVBoxLayout(body_);
  pages->setContentsMargins(0, 0, 0, 0);
  pages->setSpacing(0);
  auto* pending = accountTextLabel(QStringLiteral("…"));
  pending->setObjectName(QStringLiteral("googlePending"));
  pending->setAlignment(Qt::AlignCenter);
  // The order in which pages are added is their index for showBodyPage: pending is 0, offered is 1
  // and the unavailable card is 2. A page inserted between them would shift the numbers used by
  // askOAuth.
  pages->addWidget(pending);

  auto* offered = new QWidget;
  offered->setObjectName(QStringLiteral("googleOffered"));
  auto* inner = new QVBoxLayout(offered);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(12);
  inner->addWidget(accountTextLabel(
      l10n::tr("Войдите в аккаунт Google и разрешите Daybern доступ к календарям. "
               "Откроется браузер; после разрешения вернитесь в приложение — календарь "
               "появится сам.")));
  addIntervalField(inner, &interval_);
  addTwoWaySwitch(inner, CalendarProvider::google, &twoWay_);
  submit_ = submitButton(l10n::tr("Войти через Google"));
  connect(submit_, &QPushButton::clicked, this,
          [this] { jobs_.single(QStringLiteral("calendar.google.sign_in"), signIn()); });
  inner->addWidget(submit_);
  waitingBox_ = new QWidget;
  waitingBox_->setObjectName(QStringLiteral("googleWaiting"));
  auto* waitingRow = new QHBoxLayout(waitingBox_);
  waitingRow->setContentsMargins(0, 0, 0, 0);
  waitingRow->addWidget(accountTextLabel(l10n::tr("Ожидаем разрешения в Google…")), 1);
  auto* checkButton = new QPushButton(l10n::tr("Проверить подключение"));
  checkButton->setObjectName(QStringLiteral("checkButton"));
  widgets::setVariant(checkButton, widgets::ButtonVariant::text);
  // The false argument makes a check started by hand report that nothing has been connected yet;
  // the timer's checks keep quiet about it.
  connect(checkButton, &QPushButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("calendar.google.check"), check(false)); });
  waitingRow->addWidget(checkButton);
  // The row appears only after signIn has opened the browser, since there is nothing to check
  // before that.
  waitingBox_->setVisible(false);
  inner->addWidget(waitingBox_);
  pages->addWidget(offered);

  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("googleUnavailable"));
  card->setFrameShape(QFrame::StyledPanel);
  auto* cardRow = new QHBoxLayout(card);
  auto* info = new QLabel;
  info->setPixmap(widgets::iconPixmap(QStringLiteral("info"),
                                      widgets::roleColor(widgets::Theme::scheme(this).primary), 24,
                                      devicePixelRatioF()));
  cardRow->addWidget(info, 0, Qt::AlignTop);
  auto* cardText = new QVBoxLayout;
  auto* cardTitle = accountTextLabel(
      l10n::tr("Двусторонняя синхронизация с Google пока не настроена на сервере"));
  QFont bold = cardTitle->font();
  bold.setWeight(QFont::DemiBold);
  cardTitle->setFont(bold);
  cardText->addWidget(cardTitle);
  cardText->addWidget(
      accountTextLabel(l10n::tr("Подключите календарь только для чтения по секретной "
                                "ссылке iCal — это работает уже сейчас."),
                       true));
  cardRow->addLayout(cardText, 1);
  pages->addWidget(card);
  // Hides the other two pages until askOAuth has its answer, so the form opens without offering a
  // sign-in that may not exist.
  showBodyPage(0);
  column->addWidget(body_);

  column->addWidget(new widgets::SectionHeader(l10n::tr("Только чтение по секретной ссылке iCal")));
  auto* entry =
      new ProviderTileButton(CalendarProvider::ics, l10n::tr("Подключить по секретной ссылке"),
                             l10n::tr("Настройки календаря → «Секретный адрес в формате iCal»"));
  entry->setObjectName(QStringLiteral("secretLinkEntry"));
  // The entry sits outside the switched pages, so the read-only way stays available while the
  // answer is pending and whether or not sign-in is offered.
  connect(entry, &QAbstractButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("calendar.google.secret_link"), openSecretLink()); });
  column->addWidget(entry);
  column->addStretch(1);

  // The new account may arrive with any pass, not only the form's own checks.
  platform::bind(this, container_, state::accountsProvider,
                 [this](const auto&) {
                   // The waiting_ test ignores account changes that come before a sign-in or after
                   // connected has run; without it an unrelated update could close the form.
                   if (waiting_ && hasNewAccount()) connected();
                 },
                 {.fireImmediately = false});

  // Started last, because its answer switches the pages and therefore needs the finished body_.
  jobs_.run(QStringLiteral("calendar.google.oauth"), askOAuth());
}

ConnectGoogleForm::~ConnectGoogleForm() = default;

// False before the first sign-in, when there is no timer, after connected has dropped it, and once
// the tick limit has stopped it.
bool ConnectGoogleForm::polling() const { return timer_ && timer_->isActive(); }

void ConnectGoogleForm::setBusy(bool busy) { showBusy(submit_, busy); }

widgets::Job ConnectGoogleForm::askOAuth() {
  bool offered = false;
  try {
    auto repository = accountsRepository(container_);
    QCoro::Task<bool> asking = repository->googleOAuthAvailable();
    offered = co_await std::move(asking);
  } catch (...) {
    offered = false;  // a failure counts as not offered
  }
  // Either result replaces the pending page, so the form never stays on the dots once the question
  // has been answered or has failed.
  showBodyPage(offered ? 1 : 2);
}

// A box layout reserves no space for hidden widgets, so the body shrinks to the visible page.
// Every item in the layout must be a widget: a spacer or nested layout would yield a null pointer
// here.
void ConnectGoogleForm::showBodyPage(int index) {
  QLayout* pages = body_->layout();
  for (int i = 0; i < pages->count(); ++i) pages->itemAt(i)->widget()->setVisible(i == index);
}

// Looks only at Google accounts, so an account of another provider added meanwhile is not mistaken
// for the result of the sign-in.
QSet<QString> ConnectGoogleForm::googleAccountIds() const {
  QSet<QString> ids;
  const auto& accounts = container_.read(state::accountsProvider);
  for (const auto& account : accounts.valueOrEmpty())
    if (account->kind() == CalendarProvider::google) ids.insert(account->id);
  return ids;
}

// Compares sets of ids instead of counts. With a known before and a, b now, the difference is b
// and the answer is true. With a, b before and only a now, the difference is empty, so a removed
// account does not count.
bool ConnectGoogleForm::hasNewAccount() const { return !(googleAccountIds() - before_).isEmpty(); }

widgets::Job ConnectGoogleForm::signIn() {
  setBusy(true);
  // The snapshot must be taken before the address is requested; taken later, it could already
  // contain the new account, which would then never count as new.
  before_ = googleAccountIds();
  auto repository = accountsRepository(container_);
  const int interval = interval_;
  const bool twoWay = twoWay_;
  const std::optional<QString> zone = deviceTimezone(container_);
  platform::ProviderContainer* container = &container_;
  // A coroutine lambda reads its captures from the closure, not from its own frame, so the closure
  // has to live until the run ends. The local variable action lasts across the await below. It
  // holds the container's address in place of the form's.
  widgets::Action action = [repository, interval, zone, twoWay, container]() -> QCoro::Task<void> {
    QCoro::Task<QUrl> asking = repository->googleConnectUrl(interval, zone, twoWay);
    const QUrl address = co_await std::move(asking);
    // Only a secure page of a named host is handed to the browser.
    const bool safe = address.isValid() && address.scheme() == QLatin1String("https") &&
                      !address.host().isEmpty();
    // A refused address and a browser that did not open end in the same exception, which makes the
    // action fail, so signIn leaves without starting to poll.
    if (!safe || !openExternalUrl(*container, address))
      throw std::runtime_error(l10n::tr("Не удалось открыть страницу входа Google").toStdString());
  };
  // No success text is passed, unlike in the other forms: nothing is connected yet at this point,
  // and connected shows that message later.
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  setBusy(false);
  // Also cleared by a failed attempt: if a second sign-in fails, the waiting row disappears and
  // account changes are ignored again.
  waiting_ = ok;
  waitingBox_->setVisible(ok);
  if (!ok) co_return;
  // Each successful start gets the full number of ticks, and the assignment below replaces the
  // timer left from an earlier attempt.
  ticks_ = 0;
  timer_ = container_.read(state::timerFactoryProvider)->periodic();
  timer_->setCallback([this] {
    ++ticks_;
    // The limit is tested after counting, and the check below still runs on the tick that stops
    // the timer. With a limit of 3, ticks 1 to 3 continue and the fourth is the last. waiting_
    // stays set afterwards, so the check button or an account update can still finish the sign-in.
    if (ticks_ > kMaxTicks) timer_->stop();
    jobs_.run(QStringLiteral("calendar.google.check"), check(true));
  });
  timer_->start(kPollMs);
}

widgets::Job ConnectGoogleForm::check(bool silent) {
  try {
    // Asks for a full refresh first, because hasNewAccount only looks at the accounts already held
    // by the application.
    auto sync = container_.read(state::syncControlProvider);
    QCoro::Task<void> refreshing = sync->refreshNow();
    co_await std::move(refreshing);
  } catch (...) {
    // A failed pass changes nothing here; the next check tries again.
  }
  // Has to be tested after the await: the refresh may have delivered the account to the binding in
  // the constructor, which has then already called connected. Going on would report and close a
  // second time.
  if (!waiting_) co_return;
  if (hasNewAccount()) {
    connected();
  } else if (!silent) {
    widgets::showMessage(
        this, l10n::tr("Google Календарь ещё не подключён: разрешите доступ в открывшемся окне"));
  }
}

// Reached from a check or from the accounts binding, whichever sees the new id first. Dropping the
// timer ends the polling, and clearing waiting_ turns the other path away, so the message and the
// close happen once per sign-in.
void ConnectGoogleForm::connected() {
  timer_.reset();
  waiting_ = false;
  widgets::showMessage(this, l10n::tr("Календарь подключён"));
  widgets::closeWith(this, true);
}

widgets::Job ConnectGoogleForm::openSecretLink() {
  // Stacked over this form, so closing it comes back here.
  QCoro::Task<std::optional<bool>> showing =
      widgets::showEditorAs<bool>(this, new ConnectIcsForm(container_, true), 520);
  const std::optional<bool> answer = co_await std::move(showing);
  // No answer, as after the close button, counts as false and leaves the Google form open for
  // another choice. A true answer means the feed was connected, so this form closes too and passes
  // the same result on.
  if (answer.value_or(false)) widgets::closeWith(this, true);
}

}  // namespace features
