/*
 * Turns a stored integer into a colour, its alpha included, and mixes two colours channel by
 * channel.
 */
#include "widgets/item_color.h"

namespace widgets {

QColor itemColor(std::int64_t argb) { return QColor::fromRgba(static_cast<QRgb>(argb)); }

// White at 0.25 over black gives 0.25 in each channel; the colours' own alpha plays no part, only
// the alpha argument does.
QColor tintOver(const QColor& tint, double alpha, const QColor& base) {
  return QColor::fromRgbF(base.redF() * (1 - alpha) + tint.redF() * alpha,
                          base.greenF() * (1 - alpha) + tint.greenF() * alpha,
                          base.blueF() * (1 - alpha) + tint.blueF() * alpha);
}

}  // namespace widgets
