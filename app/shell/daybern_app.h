#pragma once
// The root view: the window of the application. It turns three shared values
// into what the window shows:
// - the user id: a progress indicator while it loads, its error as plain
//   text, the sign-in screen without a user, else the home shell of that user
//   (behind the beta gate). A change of user first closes every dialog and
//   page of the old screen (they answer as dismissed), then builds the new
//   screen, on a later turn of the event loop than the change itself;
// - the language: a change rebuilds everything inside the window (the window
//   stays), also on a later turn, never inside the handler that set it;
// - the appearance: the theme (palette, style sheet, metrics) follows it
//   without rebuilding anything.
// Inside the window, top to bottom: the background of the area "app", the
// slot of the sync banner and the navigator whose root page is that screen;
// floating messages and the modal layer lie over everything.

#include "l10n/l10n.h"
#include "platform/async_value.h"
#include "platform/providers.h"
#include "widgets/focus_path.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace platform {
class SystemColorScheme;
}

namespace widgets {
class MessageHost;
class Navigator;
class Theme;
}  // namespace widgets

namespace features {
class HomeShell;
class LoginScreen;
}  // namespace features

namespace shell {

class DaybernApp : public QWidget {
  Q_OBJECT

 public:
  enum class HomeKind { loading, error, signIn, shell };

  // systemScheme: the desktop's light or dark preference (null: none).
  DaybernApp(platform::ProviderContainer& container,
             std::shared_ptr<platform::SystemColorScheme> systemScheme = nullptr,
             QWidget* parent = nullptr);
  ~DaybernApp() override;

  platform::ProviderContainer& container() const { return container_; }
  HomeKind homeKind() const { return homeKind_; }
  // The screen the navigator's root shows.
  QWidget* home() const { return home_; }
  features::LoginScreen* loginScreen() const;
  features::HomeShell* homeShell() const;
  widgets::Navigator* navigator() const { return navigator_; }
  widgets::MessageHost* messageHost() const { return messages_; }
  widgets::Theme& theme() const { return *theme_; }
  // Where the sync banner sits, above the navigator.
  QWidget* syncBannerSlot() const { return bannerSlot_; }
  // The language the tree inside the window was built in.
  l10n::AppLanguage language() const { return language_; }

 signals:
  // After the home screen was replaced (not on the first one).
  void homeChanged(HomeKind kind);
  // After a language change rebuilt the tree.
  void rebuilt(l10n::AppLanguage language);

 protected:
  // Tab inside the screens' pages follows the screen (widgets/focus_stops.h).
  bool focusNextPrevChild(bool next) override;

 private:
  using UserId = platform::AsyncValue<std::optional<QString>>;

  void buildTree();
  void showHome(const UserId& userId);
  QWidget* makeHome(const UserId& userId, HomeKind& kind, QString& user);
  void closeRoutes();
  void scheduleHome();
  void scheduleRebuild();
  // Gives the focus to the widget at the path, waiting up to `turns` turns
  // for it to be made.
  void restoreFocus(const widgets::FocusPath& path, bool byKeyboard, int turns);

  platform::ProviderContainer& container_;
  std::unique_ptr<widgets::Theme> theme_;
  widgets::MessageHost* messages_ = nullptr;
  QWidget* tree_ = nullptr;
  QWidget* bannerSlot_ = nullptr;
  widgets::Navigator* navigator_ = nullptr;
  QPointer<QWidget> home_;
  HomeKind homeKind_ = HomeKind::loading;
  QString homeUser_;
  l10n::AppLanguage language_ = l10n::AppLanguage::ru;
  bool homeQueued_ = false;
  bool rebuildQueued_ = false;
  static constexpr int kFocusTurns = 5;
};

}  // namespace shell
