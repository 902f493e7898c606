/* Opening URLs in the external browser or the application the system
 * assigns: the methods "canLaunch" and "launch" take the URL and answer
 * "true" or "false". Only web, mail and telephone links are opened: a file
 * path or another scheme could start a program. */
#ifndef URL_LAUNCHER_PLUGIN_H
#define URL_LAUNCHER_PLUGIN_H

#include "daybern_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

#define URL_LAUNCHER_PLUGIN_NAME "url_launcher"

void url_launcher_plugin_register(dbe_plugin_registrar* registrar);

/* Whether the URL is one this plugin opens ("http:", "https:", "mailto:",
 * "tel:"; no control characters; at most 8192 bytes). */
bool url_launcher_is_launchable(const char* url);

#ifdef __cplusplus
}
#endif

#endif
