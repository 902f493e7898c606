/* The local time-zone name: the method "localTimeZone" answers the system
 * zone as an IANA identifier ("Europe/Moscow"), or "" when the system
 * cannot map its zone (the application then uses its own zone data). */
#ifndef TIME_ZONE_PLUGIN_H
#define TIME_ZONE_PLUGIN_H

#include "daybern_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TIME_ZONE_PLUGIN_NAME "time_zone"

void time_zone_plugin_register(dbe_plugin_registrar* registrar);

#ifdef __cplusplus
}
#endif

#endif
