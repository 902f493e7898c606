/*
 * Brings links to the application by two routes: one sent to the running window arrives as
 * WM_COPYDATA and leaves as an event, while this start's own link is read from the command line on
 * request. Both are converted to UTF-8 before the form check, which also refuses the empty text of
 * a failed conversion.
 */
#include "deep_links_plugin.h"

#include <shellapi.h>

#include <cstring>
#include <string>

#include "plugin_text.h"

namespace {

bool onMessage(HWND, UINT message, WPARAM, LPARAM lparam, LRESULT* result, void* registrar) {
  if (message != WM_COPYDATA || lparam == 0) {
    return false;
  }
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  // Another tag is left for other receivers. Past this test the message counts as answered, and
  // *result alone tells the sender whether the link was taken.
  if (data->dwData != DEEP_LINKS_COPY_DATA_TAG) {
    return false;
  }
  // The sender is another program: trust nothing about the size or the text.
  *result = FALSE;
  if (data->lpData == nullptr || data->cbData == 0 || data->cbData % sizeof(wchar_t) != 0 ||
      data->cbData > DEEP_LINKS_MAX_LENGTH * sizeof(wchar_t)) {
    return true;
  }
  const auto* text = static_cast<const wchar_t*>(data->lpData);
  std::size_t length = data->cbData / sizeof(wchar_t);
  // The terminator is optional. A text of nothing else shrinks to length 0 and fails the form
  // check.
  if (text[length - 1] == L'\0') {
    --length;
  }
  const std::string link = dbe_plugins::utf8(text, length);
  if (!deep_links_is_link(link.c_str())) {
    return true;
  }
  dbe_registrar_send_event(static_cast<dbe_plugin_registrar*>(registrar), link.c_str());
  *result = TRUE;
  return true;
}

std::string initialLink() {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) {
    return {};
  }
  std::string link;
  if (count > 1) {
    std::string first = dbe_plugins::utf8(argv[1], ::wcsnlen(argv[1], DEEP_LINKS_MAX_LENGTH + 1));
    if (deep_links_is_link(first.c_str())) {
      link = std::move(first);
    }
  }
  ::LocalFree(argv);
  return link;
}

void onCall(const char* method, const char*, dbe_reply* reply, void*) {
  if (std::strcmp(method, "initialLink") == 0) {
    dbe_reply_send(reply, initialLink().c_str());
    return;
  }
  dbe_reply_send(reply, nullptr);
}

}  // namespace

extern "C" void deep_links_plugin_register(dbe_plugin_registrar* registrar) {
  if (registrar == nullptr) {
    return;
  }
  // The registrar is passed as its own user data because onMessage needs it to send the event.
  dbe_registrar_add_message_delegate(registrar, onMessage, registrar);
  dbe_registrar_set_method_handler(registrar, onCall, nullptr);
}
