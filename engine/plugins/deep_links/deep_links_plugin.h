/* Deep links: delivers links that reach the running program (such as the
 * sign-in return link) to the application as events of the plugin. A
 * second instance hands its link over with WM_COPYDATA, tagged
 * DEEP_LINKS_COPY_DATA_TAG, the link as UTF-16 text. The method
 * "initialLink" answers the link the program was started with, or "". */
#ifndef DEEP_LINKS_PLUGIN_H
#define DEEP_LINKS_PLUGIN_H

#include "daybern_engine.h"
#include "deep_links_link_form.h"
#include "deep_links_return_link.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DEEP_LINKS_PLUGIN_NAME "deep_links"
#define DEEP_LINKS_COPY_DATA_TAG 0x444C4E4BUL /* 'DLNK' */
void deep_links_plugin_register(dbe_plugin_registrar* registrar);

#ifdef __cplusplus
}
#endif

#endif
