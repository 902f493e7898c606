/*
 * Wraps the constants of daybern::build in static getters; the texts are decoded from UTF-8 into a
 * QString on each call, so no state is held here.
 */
#include "core/app_config.h"

#include "core/build_config.h"

namespace core {

QString AppConfig::apiUrl() { return QString::fromUtf8(daybern::build::apiUrl); }
bool AppConfig::demo() { return daybern::build::demo; }
bool AppConfig::voice() { return daybern::build::voice; }
QString AppConfig::version() { return QString::fromUtf8(daybern::build::version); }
QString AppConfig::siteUrl() { return QString::fromUtf8(daybern::build::siteUrl); }
QString AppConfig::feedbackEmail() { return QString::fromUtf8(daybern::build::feedbackEmail); }

}  // namespace core
