/*
 * Turns a colour into a translated phrase through HSL: hue and saturation, with lightness for the
 * browns, choose a family, and lightness alone chooses a shade. White and black are split off from
 * the greys before that. A list of colours takes the same path one by one, and names that come
 * again are numbered in list order.
 */
#include "widgets/color_names.h"

#include "l10n/l10n.h"

#include <QColor>
#include <QHash>

namespace widgets {

namespace {
namespace color_names {

enum class Family {
  red,
  orange,
  yellow,
  lime,
  green,
  teal,
  cyan,
  blue,
  indigo,
  violet,
  purple,
  pink,
  brown,
  blueGrey,
  grey
};
enum class Shade { light, plain, dark };

Family familyOf(const QColor& c) {
  const double s = c.hslSaturationF();
  const double l = c.lightnessF();
  const int h = c.hslHue();  // -1 for greys
  // The greys leave first, since hue means little at low saturation; the bands below rely on h
  // being 0 to 359 by then.
  if (h < 0 || s < 0.12) return Family::grey;
  // 0xFF546E7A has hue 199, saturation 0.18 and lightness 0.40, so it stops here instead of
  // reaching cyan.
  if (s < 0.3 && h >= 180 && h < 240) return Family::blueGrey;
  // Dark or dull reds and oranges read as brown.
  if (h < 40 && (l < 0.4 || s < 0.35)) return Family::brown;
  // Each test takes its lower bound from the ones above, so their order matters: a vivid hue 37 of
  // middle lightness passes brown, red and orange and ends as yellow.
  if (h < 15) return Family::red;
  if (h < 35) return Family::orange;
  if (h < 65) return Family::yellow;
  if (h < 95) return Family::lime;
  if (h < 150) return Family::green;
  if (h < 182) return Family::teal;
  if (h < 200) return Family::cyan;
  if (h < 225) return Family::blue;
  if (h < 245) return Family::indigo;
  if (h < 275) return Family::violet;
  if (h < 310) return Family::purple;
  if (h < 345) return Family::pink;
  // Red wraps round the circle: 345 to 359 lands here, and its dark tones stay red because the
  // brown test looks only below 40.
  return Family::red;
}

// Phrases are kept whole, not glued from a prefix, because the form changes: "Светло-красный" but
// "Светлый индиго".
QString nameOf(Family family, Shade shade) {
  const bool light = shade == Shade::light;
  const bool dark = shade == Shade::dark;
  switch (family) {
    case Family::red:
      return light  ? l10n::tr("Светло-красный")
             : dark ? l10n::tr("Тёмно-красный")
                    : l10n::tr("Красный");
    case Family::orange:
      return light  ? l10n::tr("Светло-оранжевый")
             : dark ? l10n::tr("Тёмно-оранжевый")
                    : l10n::tr("Оранжевый");
    case Family::yellow:
      return light  ? l10n::tr("Светло-жёлтый")
             : dark ? l10n::tr("Тёмно-жёлтый")
                    : l10n::tr("Жёлтый");
    case Family::lime:
      return light  ? l10n::tr("Светло-салатовый")
             : dark ? l10n::tr("Тёмно-салатовый")
                    : l10n::tr("Салатовый");
    case Family::green:
      return light  ? l10n::tr("Светло-зелёный")
             : dark ? l10n::tr("Тёмно-зелёный")
                    : l10n::tr("Зелёный");
    case Family::teal:
      return light  ? l10n::tr("Светло-бирюзовый")
             : dark ? l10n::tr("Тёмно-бирюзовый")
                    : l10n::tr("Бирюзовый");
    case Family::cyan:
      return light  ? l10n::tr("Светло-голубой")
             : dark ? l10n::tr("Тёмно-голубой")
                    : l10n::tr("Голубой");
    case Family::blue:
      return light ? l10n::tr("Светло-синий") : dark ? l10n::tr("Тёмно-синий") : l10n::tr("Синий");
    case Family::indigo:
      return light  ? l10n::tr("Светлый индиго")
             : dark ? l10n::tr("Тёмный индиго")
                    : l10n::tr("Индиго");
    case Family::violet:
      return light  ? l10n::tr("Светло-фиолетовый")
             : dark ? l10n::tr("Тёмно-фиолетовый")
                    : l10n::tr("Фиолетовый");
    case Family::purple:
      return light  ? l10n::tr("Светло-пурпурный")
             : dark ? l10n::tr("Тёмно-пурпурный")
                    : l10n::tr("Пурпурный");
    case Family::pink:
      return light  ? l10n::tr("Светло-розовый")
             : dark ? l10n::tr("Тёмно-розовый")
                    : l10n::tr("Розовый");
    case Family::brown:
      return light  ? l10n::tr("Светло-коричневый")
             : dark ? l10n::tr("Тёмно-коричневый")
                    : l10n::tr("Коричневый");
    case Family::blueGrey:
      return light  ? l10n::tr("Светлый серо-синий")
             : dark ? l10n::tr("Тёмный серо-синий")
                    : l10n::tr("Серо-синий");
    case Family::grey:
      break;
  }
  return light ? l10n::tr("Светло-серый") : dark ? l10n::tr("Тёмно-серый") : l10n::tr("Серый");
}

}  // namespace color_names
}  // namespace

QString colorName(std::int64_t argb) {
  using namespace color_names;
  // The cast keeps the low 32 bits and fromRgb ignores the alpha among them, so a half-transparent
  // colour is named like the opaque one.
  const QColor c = QColor::fromRgb(static_cast<QRgb>(static_cast<std::uint32_t>(argb)));
  const double l = c.lightnessF();
  const Family family = familyOf(c);
  // A tinted near-white such as 0xFFFFFFF0 has full HSL saturation, so it is light yellow, not
  // white.
  if (family == Family::grey && l > 0.97) return l10n::tr("Белый");
  if (family == Family::grey && l < 0.06) return l10n::tr("Чёрный");
  const Shade shade = l > 0.82 ? Shade::light : l < 0.25 ? Shade::dark : Shade::plain;
  return nameOf(family, shade);
}

std::vector<QString> colorNames(const std::vector<std::int64_t>& colors) {
  std::vector<QString> out;
  out.reserve(colors.size());
  QHash<QString, int> seen;
  for (std::int64_t color : colors) {
    const QString name = colorName(color);
    // A new name starts from 0, so three equal names come out plain, then with 2, then with 3.
    const int n = ++seen[name];
    out.push_back(n == 1 ? name : QStringLiteral("%1 %2").arg(name).arg(n));
  }
  return out;
}

}  // namespace widgets
