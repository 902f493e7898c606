#include "shell/daybern_app.h"

#include "features/auth/login_screen.h"
#include "features/beta/beta_gate.h"
#include "features/home/home_shell.h"
#include "features/home/sync_banner.h"
#include "platform/provider_binding.h"
#include "shell/qt_translations.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/settings_providers.h"
#include "widgets/backdrop.h"
#include "widgets/focus_path.h"
#include "widgets/focus_stops.h"
#include "widgets/message_host.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace shell {

namespace {

QWidget* progressPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("progressPage"));
  auto* layout = new QVBoxLayout(page);
  auto* progress = new QProgressBar(page);
  progress->setRange(0, 0);  // busy, without a known end
  progress->setTextVisible(false);
  progress->setMaximumWidth(160);
  layout->addWidget(progress, 0, Qt::AlignCenter);
  return page;
}

QWidget* errorPage(const QString& message) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("errorPage"));
  auto* layout = new QVBoxLayout(page);
  QLabel* label = widgets::plainLabel(message, page);
  label->setObjectName(QStringLiteral("errorText"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label, 0, Qt::AlignCenter);
  return page;
}

// The window as assistive tools see it: a frame (a plain widget would be
// a "filler"), named by its title.
QAccessibleInterface* windowAccess(const QString&, QObject* object) {
  auto* window = qobject_cast<DaybernApp*>(object);
  return window ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

}  // namespace

DaybernApp::DaybernApp(platform::ProviderContainer& container,
                       std::shared_ptr<platform::SystemColorScheme> systemScheme, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("daybernApp"));
  setWindowTitle(QStringLiteral("Daybern"));
  static const bool accessInstalled = [] {
    QAccessible::installFactory(&windowAccess);
    return true;
  }();
  (void)accessInstalled;
  setMinimumSize(360, 480);
  resize(1200, 800);
  platform::attachContainer(this, &container_);

  theme_ = std::make_unique<widgets::Theme>(std::move(systemScheme));
  widgets::followAppearance(*theme_, container_);
  messages_ = new widgets::MessageHost(this, container_.read(state::timerFactoryProvider));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The language first, so every text and date built below uses it.
  language_ = container_.read(state::languageProvider);
  l10n::setAppLanguage(language_);
  useQtTranslations(language_);
  buildTree();

  platform::bind(this, container_, state::languageProvider,
                 [this](const l10n::AppLanguage& language) {
                   if (language != language_) scheduleRebuild();
                 },
                 {.fireImmediately = false});
  platform::bind(this, container_, state::userIdProvider, [this](const UserId&) { scheduleHome(); },
                 {.fireImmediately = false});
}

DaybernApp::~DaybernApp() {
  // Screens and their bindings go while the theme they read is still there.
  delete tree_;
  tree_ = nullptr;
}

features::LoginScreen* DaybernApp::loginScreen() const {
  return qobject_cast<features::LoginScreen*>(home_.data());
}

features::HomeShell* DaybernApp::homeShell() const {
  auto* gate = qobject_cast<features::BetaGate*>(home_.data());
  return gate ? qobject_cast<features::HomeShell*>(gate->child()) : nullptr;
}

void DaybernApp::buildTree() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("appContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The sync banner's room: the banner lies over the content's top and sets
  // how tall its room is, when there is something to say.
  bannerSlot_ = new QWidget(content);
  bannerSlot_->setObjectName(QStringLiteral("syncBannerSlot"));
  bannerSlot_->setFixedHeight(0);
  column->addWidget(bannerSlot_);
  navigator_ = new widgets::Navigator(nullptr, content);
  column->addWidget(navigator_, 1);
  auto* banner = new features::SyncBanner(container_, content);
  banner->setSpace(bannerSlot_);

  tree_ = new widgets::Backdrop(QStringLiteral("app"), content, container_, this);
  static_cast<QVBoxLayout*>(layout())->addWidget(tree_);
  home_ = nullptr;
  showHome(container_.read(state::userIdProvider));
  if (messages_) messages_->raise();
}

QWidget* DaybernApp::makeHome(const UserId& userId, HomeKind& kind, QString& user) {
  user.clear();
  if (userId.hasError() && !userId.hasValue()) {
    kind = HomeKind::error;
    return errorPage(userId.errorMessage());
  }
  if (!userId.hasValue()) {
    kind = HomeKind::loading;
    return progressPage();
  }
  const std::optional<QString>& id = *userId.value();
  // Made where they will stay: moving a built tree into the navigator would
  // restyle every widget in it.
  QWidget* parent = navigator_->rootParent();
  if (!id) {
    kind = HomeKind::signIn;
    return new features::LoginScreen(container_, parent);
  }
  kind = HomeKind::shell;
  user = *id;
  auto* gate = new features::BetaGate(parent);
  gate->setChild(new features::HomeShell(container_, *id, gate));
  return gate;
}

void DaybernApp::showHome(const UserId& userId) {
  HomeKind kind = HomeKind::loading;
  QString user;
  if (userId.hasError() && !userId.hasValue()) {
    kind = HomeKind::error;
  } else if (userId.hasValue()) {
    kind = *userId.value() ? HomeKind::shell : HomeKind::signIn;
    user = userId.value()->value_or(QString());
  }
  const bool replacing = home_ != nullptr;
  if (replacing && kind == homeKind_ && user == homeUser_ && kind != HomeKind::error) return;
  // What the old screen opened goes first, answering as dismissed.
  if (replacing) closeRoutes();
  QWidget* view = makeHome(userId, homeKind_, homeUser_);
  navigator_->setRoot(view);
  home_ = view;
  if (replacing) emit homeChanged(homeKind_);
}

bool DaybernApp::focusNextPrevChild(bool next) {
  if (widgets::moveFocusInReadingOrder(this, next)) return true;
  return QWidget::focusNextPrevChild(next);
}

void DaybernApp::closeRoutes() {
  widgets::ModalLayer::of(this)->dismissAll();
  if (navigator_) navigator_->clear();
}

void DaybernApp::scheduleHome() {
  if (homeQueued_) return;
  homeQueued_ = true;
  // Not inside the change: the handler that signed in or out may belong to
  // the screen this replaces.
  QTimer::singleShot(0, this, [this] {
    homeQueued_ = false;
    showHome(container_.read(state::userIdProvider));
  });
}

void DaybernApp::scheduleRebuild() {
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  // On a later turn: the language choice's own click handler lives in the
  // tree that goes.
  QTimer::singleShot(0, this, [this] {
    rebuildQueued_ = false;
    const l10n::AppLanguage language = container_.read(state::languageProvider);
    if (language == language_) return;
    closeRoutes();
    language_ = language;
    l10n::setAppLanguage(language);
    useQtTranslations(language);
    // The message outlives the tree: it takes the new language too.
    if (messages_) messages_->retranslate();
    // The focus comes back to the control that had it, in the new tree.
    const widgets::FocusPath path = widgets::focusPathOf(QApplication::focusWidget(), tree_);
    const bool byKeyboard = testAttribute(Qt::WA_KeyboardFocusChange);
    QWidget* old = tree_;
    tree_ = nullptr;
    navigator_ = nullptr;
    bannerSlot_ = nullptr;
    delete old;
    buildTree();
    if (!path.empty()) restoreFocus(path, byKeyboard, kFocusTurns);
    emit rebuilt(language);
  });
}

void DaybernApp::restoreFocus(const widgets::FocusPath& path, bool byKeyboard, int turns) {
  QWidget* target = tree_ ? widgets::widgetAt(path, tree_) : nullptr;
  if (target && target->isVisible() && target->isEnabled()) {
    // The ring shows as it did before: for the keyboard's focus, not a click's.
    target->setFocus(byKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
    setAttribute(Qt::WA_KeyboardFocusChange, byKeyboard);
    return;
  }
  // A section or page may make its content on a later turn.
  if (turns > 0) {
    QTimer::singleShot(
        0, this, [this, path, byKeyboard, turns] { restoreFocus(path, byKeyboard, turns - 1); });
    return;
  }
  // Gone: the screen's first stop, never a hidden one.
  const QWidget* now = QApplication::focusWidget();
  if (!now || !now->isVisible()) focusNextPrevChild(true);
}

}  // namespace shell
