/*
 * Answers each call at once and keeps no state: "false" to the availability query, null to other
 * methods.
 */
#include "speech_plugin.h"

#include <cstring>

namespace {

void onCall(const char* method, const char*, dbe_reply* reply, void*) {
  if (std::strcmp(method, "isAvailable") == 0) {
    dbe_reply_send(reply, "false");
    return;
  }
  dbe_reply_send(reply, nullptr);
}

}  // namespace

extern "C" void speech_plugin_register(dbe_plugin_registrar* registrar) {
  if (registrar != nullptr) {
    dbe_registrar_set_method_handler(registrar, onCall, nullptr);
  }
}
