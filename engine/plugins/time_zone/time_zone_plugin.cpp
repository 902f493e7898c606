/*
 * Finds the system zone's IANA name afresh on each call: Windows gives the zone's key name, and
 * the system's ICU library, loaded just for that call, maps it. A failure at any step yields an
 * empty text, which is still sent as an answer; null is kept for unknown methods.
 */
#include "time_zone_plugin.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "plugin_text.h"

namespace {

// Windows 10 ships ICU as a system library; its mapping from Windows zone
// names to IANA identifiers is the system's own.
using WindowsIdToIana = std::int32_t(__cdecl*)(const wchar_t* windowsId, std::int32_t length,
                                               const char* region, wchar_t* id,
                                               std::int32_t capacity, int* status);

std::string localTimeZone() {
  DYNAMIC_TIME_ZONE_INFORMATION information{};
  if (::GetDynamicTimeZoneInformation(&information) == TIME_ZONE_ID_INVALID) {
    return {};
  }
  const std::size_t keyLength =
      ::wcsnlen(information.TimeZoneKeyName, sizeof(information.TimeZoneKeyName) / sizeof(wchar_t));
  if (keyLength == 0) {
    return {};
  }
  HMODULE icu = ::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (icu == nullptr) {
    return {};
  }
  std::string result;
  auto map = reinterpret_cast<WindowsIdToIana>(
      reinterpret_cast<void*>(::GetProcAddress(icu, "ucal_getTimeZoneIDForWindowsID")));
  if (map != nullptr) {
    wchar_t id[128] = {};
    int status = 0;
    // The key name is not localized, so it works as a lookup key: "W. Europe Standard Time" gives
    // "Europe/Berlin", length 13. A capacity of 127 leaves the last element of the array zero.
    const std::int32_t length =
        map(information.TimeZoneKeyName, static_cast<std::int32_t>(keyLength), nullptr, id, 127,
            &status);
    // ICU reports errors as positive codes and warnings as negative ones. When the buffer is too
    // small it returns the length needed, hence the upper bound.
    if (status <= 0 && length > 0 && length < 128) {
      result = dbe_plugins::utf8(id, static_cast<std::size_t>(length));
    }
  }
  ::FreeLibrary(icu);
  return result;
}

void onCall(const char* method, const char*, dbe_reply* reply, void*) {
  if (std::strcmp(method, "localTimeZone") == 0) {
    dbe_reply_send(reply, localTimeZone().c_str());
    return;
  }
  dbe_reply_send(reply, nullptr);
}

}  // namespace

extern "C" void time_zone_plugin_register(dbe_plugin_registrar* registrar) {
  if (registrar != nullptr) {
    dbe_registrar_set_method_handler(registrar, onCall, nullptr);
  }
}
