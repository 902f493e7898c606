/*
 * Opens a URL through the shell once it has passed the same filter that answers "canLaunch".
 * launch() applies that filter itself, so the application need not ask first. A "true" from
 * "canLaunch" speaks of the URL's form only, not of a program being there to open it.
 */
#include "url_launcher_plugin.h"

#include <shellapi.h>

#include <cstring>
#include <string>

#include "plugin_text.h"

namespace {

constexpr std::size_t maxUrlLength = 8192;

bool hasPrefix(const char* text, std::size_t length, const char* prefix) {
  const std::size_t prefixLength = std::strlen(prefix);
  // The strict comparison demands something after the prefix: "tel:" has length 4 and fails,
  // "tel:1" passes. Letter case is ignored.
  return length > prefixLength && ::_strnicmp(text, prefix, prefixLength) == 0;
}

bool launch(const char* url) {
  if (!url_launcher_is_launchable(url)) {
    return false;
  }
  const std::wstring target = dbe_plugins::wide(url);
  if (target.empty()) {
    return false;
  }
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a number dressed as a handle; values up to 32 are errors.
  return result > 32;
}

void onCall(const char* method, const char* argument, dbe_reply* reply, void*) {
  if (std::strcmp(method, "canLaunch") == 0) {
    dbe_reply_send(reply, url_launcher_is_launchable(argument) ? "true" : "false");
    return;
  }
  if (std::strcmp(method, "launch") == 0) {
    dbe_reply_send(reply, launch(argument) ? "true" : "false");
    return;
  }
  dbe_reply_send(reply, nullptr);
}

}  // namespace

extern "C" bool url_launcher_is_launchable(const char* url) {
  if (url == nullptr) {
    return false;
  }
  const std::size_t length = ::strnlen(url, maxUrlLength + 1);
  if (length > maxUrlLength) {
    return false;
  }
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    // The space is refused along with the control characters, so a URL has to carry it as %20.
    if (c <= 0x20 || c == 0x7F) {
      return false;
    }
  }
  return hasPrefix(url, length, "https://") || hasPrefix(url, length, "http://") ||
         hasPrefix(url, length, "mailto:") || hasPrefix(url, length, "tel:");
}

extern "C" void url_launcher_plugin_register(dbe_plugin_registrar* registrar) {
  if (registrar != nullptr) {
    dbe_registrar_set_method_handler(registrar, onCall, nullptr);
  }
}
