/* Speech recognition. No recognizer is installed with this build: the
 * method "isAvailable" answers "false" and the application keeps its voice
 * features switched off. */
#ifndef SPEECH_PLUGIN_H
#define SPEECH_PLUGIN_H

#include "daybern_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SPEECH_PLUGIN_NAME "speech"

void speech_plugin_register(dbe_plugin_registrar* registrar);

#ifdef __cplusplus
}
#endif

#endif
