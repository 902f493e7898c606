/*
 * Asks the engine for one registrar per plugin, using that plugin's name constant, and passes each
 * straight to the plugin's own registration function, one after another.
 */
#include "native_plugins.h"

#include "deep_links_plugin.h"
#include "speech_plugin.h"
#include "time_zone_plugin.h"
#include "url_launcher_plugin.h"

namespace host {

void registerNativePlugins(dbe_engine* engine) {
  deep_links_plugin_register(dbe_engine_plugin_registrar(engine, DEEP_LINKS_PLUGIN_NAME));
  time_zone_plugin_register(dbe_engine_plugin_registrar(engine, TIME_ZONE_PLUGIN_NAME));
  speech_plugin_register(dbe_engine_plugin_registrar(engine, SPEECH_PLUGIN_NAME));
  url_launcher_plugin_register(dbe_engine_plugin_registrar(engine, URL_LAUNCHER_PLUGIN_NAME));
}

}  // namespace host
