#pragma once
// The page "О приложении": logo, name, version and date, what is new in this
// version, the earlier versions (collapsed), and the two ways to reach the
// maker (web site, feedback mail).

#include <QString>
#include <QUrl>
#include <QWidget>

#include <span>

namespace platform {
class ProviderContainer;
}

namespace features {

// One entry of the release notes; texts are Russian and shown translated.
struct Release {
  const char* version;
  const char* date;
  std::span<const char* const> items;
};

// Newest first; the first entry is the current version.
std::span<const Release> releaseNotes();

// The maker's site and the feedback mail link (subject "Daybern <version>").
QUrl makerSiteUrl();
QUrl feedbackMailUrl();

class AboutScreen : public QWidget {
  Q_OBJECT

 public:
  explicit AboutScreen(platform::ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace features
