#pragma once
// Build-time configuration: the service's API address and the demo and voice
// switches are fixed when the program is built (CMake options DAYBERN_API_URL,
// DAYBERN_DEMO, DAYBERN_VOICE), never read from a file or a setting.

#include <QString>

namespace core {

struct AppConfig {
  // The HTTPS origin of the service followed by "/api"; REST paths are appended.
  static QString apiUrl();
  // Run on the in-memory demo repository instead of the service.
  static bool demo();
  // Show the voice-command buttons.
  static bool voice();
  // "1.8.1": the about screen, the settings row and the feedback subject.
  static QString version();
  // The maker's web site (CMake option DAYBERN_SITE_URL), whatever the API host.
  static QString siteUrl();
  // The feedback mail address (DAYBERN_FEEDBACK_EMAIL), whatever the API host.
  static QString feedbackEmail();
};

}  // namespace core
