// Swatches are named in words: the palettes' colours by hue and lightness, a
// repeated name told apart by its number, in both languages.
#include "widgets/color_names.h"
#include "l10n/l10n.h"

#include <gtest/gtest.h>

namespace color_names_test {

TEST(ColorNames, NameTheHueAndLightnessAndTellRepeatsApart) {
  const struct {
    // Sixty-four bits, because an opaque colour such as 0xFFFFFFFF does not fit a signed 32-bit
    // integer.
    std::int64_t argb;
    const char* ru;
  } cases[] = {
      {0xFFFFFFFF, "Белый"},      {0xFF000000, "Чёрный"},          {0xFFF5F5F5, "Светло-серый"},
      {0xFF1E88E5, "Синий"},      {0xFFE53935, "Красный"},         {0xFFFB8C00, "Оранжевый"},
      {0xFFF9A825, "Жёлтый"},     {0xFF43A047, "Зелёный"},         {0xFF00897B, "Бирюзовый"},
      {0xFF8E24AA, "Пурпурный"},  {0xFFD81B60, "Розовый"},         {0xFF6D4C41, "Коричневый"},
      {0xFF546E7A, "Серо-синий"}, {0xFF004D40, "Тёмно-бирюзовый"}, {0xFFE8F5E9, "Светло-зелёный"},
      {0xFF5B52D9, "Индиго"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(widgets::colorName(c.argb), QString::fromUtf8(c.ru)) << std::hex << c.argb;
  }
  // The first and third colours differ but share a name, so only the later one gets a number. The
  // blue between them shows that repeats are counted by name, not by neighbours: the number is 2,
  // though the swatch is third.
  EXPECT_EQ(widgets::colorNames({0xFFFFF3E0, 0xFF1E88E5, 0xFFFFF8E1}),
            (std::vector<QString>{QStringLiteral("Светло-жёлтый"), QStringLiteral("Синий"),
                                  QStringLiteral("Светло-жёлтый 2")}));
  // The language is shared by the whole program, so it is put back below for later tests; EXPECT
  // does not return early, so a mismatch still reaches that line.
  l10n::setAppLanguage(l10n::AppLanguage::en);
  EXPECT_EQ(widgets::colorName(0xFF1E88E5), QStringLiteral("Blue"));
  EXPECT_EQ(widgets::colorName(0xFFE8F5E9), QStringLiteral("Light green"));
  l10n::setAppLanguage(l10n::AppLanguage::ru);
}

}  // namespace color_names_test
