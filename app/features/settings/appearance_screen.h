#pragma once
// The appearance editors: AppearanceScreen (theme, accent, the two scales and
// one row per background area) and BackgroundScreen (one area's kind, its
// colours or picture and its veil). Every choice is saved at once through
// AppearanceNotifier, so the application behind them changes as they do.

#include "state/appearance.h"
#include "widgets/jobs.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace platform {
class ProviderContainer;
}

namespace widgets {
class BackgroundPreview;
}

namespace features {

class ListRow;
class SegmentedChoice;

inline constexpr std::array<qint64, 13> accentSwatches = {
    0xFF5B52D9, 0xFF1E88E5, 0xFF00897B, 0xFF43A047, 0xFF7CB342, 0xFFF9A825, 0xFFFB8C00,
    0xFFE53935, 0xFFD81B60, 0xFF8E24AA, 0xFF5E35B1, 0xFF6D4C41, 0xFF546E7A,
};
inline constexpr std::array<qint64, 20> backgroundSwatches = {
    0xFFFFFFFF, 0xFFF0EEFF, 0xFFF5F5F5, 0xFFFFF8E1, 0xFFFCE4EC, 0xFFF3E5F5, 0xFFE8EAF6,
    0xFFE3F2FD, 0xFFE0F7FA, 0xFFE8F5E9, 0xFFF1F8E9, 0xFFFFF3E0, 0xFFEFEBE9, 0xFF263238,
    0xFF1A237E, 0xFF004D40, 0xFF311B92, 0xFF3E2723, 0xFF15151D, 0xFF000000,
};
inline constexpr std::array<std::pair<qint64, qint64>, 12> gradientPresets = {{
    {0xFFE8EAF6, 0xFFFCE4EC},
    {0xFFE0F7FA, 0xFFE8F5E9},
    {0xFFFFF3E0, 0xFFFFEBEE},
    {0xFFE3F2FD, 0xFFF3E5F5},
    {0xFFFFF8E1, 0xFFE0F2F1},
    {0xFF89F7FE, 0xFF66A6FF},
    {0xFFFBC2EB, 0xFFA6C1EE},
    {0xFFFDDB92, 0xFFD1FDFF},
    {0xFF43CEA2, 0xFF185A9D},
    {0xFFFF9A9E, 0xFFFAD0C4},
    {0xFF0F2027, 0xFF2C5364},
    {0xFF232526, 0xFF414345},
}};

namespace detail {

// A labelled slider in whole 5 % steps; the value is steps / 100 exactly, so
// 1.25 is stored as 1.25. With a reset value, a "Как было" button shows
// while the value differs from it.
class ScaleSlider : public QWidget {
  Q_OBJECT
 public:
  ScaleSlider(std::optional<double> reset, const QString& icon, const QString& label, double value,
              double minimum, double maximum, std::function<void(double)> onChange,
              QWidget* parent = nullptr);
  void setValue(double value);
  double value() const { return value_; }
  QSlider* slider() const { return slider_; }
  QToolButton* resetButton() const { return reset_; }
  QString title() const;

 private:
  void showValue();
  std::optional<double> resetValue_;
  QString label_;
  double value_;
  int minimumPercent_;
  std::function<void(double)> onChange_;
  ListRow* row_;
  QSlider* slider_;
  QToolButton* reset_ = nullptr;
};

// Colour circles in wrapping rows; the selected one has a ring and a check.
class Swatches : public QWidget {
  Q_OBJECT
 public:
  Swatches(std::vector<qint64> colors, qint64 selected, std::function<void(qint64)> onPick,
           QWidget* parent = nullptr);
  void setSelected(qint64 color);
  qint64 selected() const { return selected_; }
  const std::vector<QAbstractButton*>& buttons() const { return buttons_; }
  // The circle shown selected; null when none.
  QAbstractButton* selectedButton() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<qint64> colors_;
  qint64 selected_;
  std::vector<QAbstractButton*> buttons_;
  double side_;
};

}  // namespace detail

class AppearanceScreen : public QWidget {
  Q_OBJECT

 public:
  explicit AppearanceScreen(platform::ProviderContainer& container, QWidget* parent = nullptr);

  QPushButton* resetButton() const { return reset_; }
  SegmentedChoice* themeChoice() const { return theme_; }
  detail::Swatches* accent() const { return accent_; }
  detail::ScaleSlider* textScale() const { return text_; }
  detail::ScaleSlider* uiScale() const { return ui_; }
  // One per background area, in their order.
  const std::vector<ListRow*>& areaRows() const { return areaRows_; }

 private:
  void show(const state::Appearance& appearance);
  widgets::Job askReset();

  platform::ProviderContainer& container_;
  QPushButton* reset_;
  SegmentedChoice* theme_;
  detail::Swatches* accent_;
  detail::ScaleSlider* text_;
  detail::ScaleSlider* ui_;
  std::vector<ListRow*> areaRows_;
  std::vector<widgets::BackgroundPreview*> thumbnails_;
  widgets::Jobs jobs_{this};
};

class BackgroundScreen : public QWidget {
  Q_OBJECT

 public:
  BackgroundScreen(platform::ProviderContainer& container, QString area, QWidget* parent = nullptr);

  QString area() const { return area_; }
  QLabel* title() const { return title_; }
  SegmentedChoice* kindChoice() const { return kind_; }
  QLabel* sharedHint() const { return hint_; }
  detail::Swatches* colors() const { return color_; }
  const std::vector<QAbstractButton*>& presets() const { return presets_; }
  detail::Swatches* firstColors() const { return first_; }
  detail::Swatches* secondColors() const { return second_; }
  QPushButton* pictureButton() const { return picture_; }
  detail::ScaleSlider* veil() const { return veil_; }
  // The preset shown marked; -1 when none.
  int markedPreset() const;
  // Opens the file dialog and sets the chosen picture.
  widgets::Job pickImage();

 private:
  void show(const state::Appearance& appearance);
  void choose(state::BackgroundKind kind);
  void change(const state::BackgroundStyle::Patch& patch);

  platform::ProviderContainer& container_;
  QString area_;
  state::BackgroundStyle style_;
  QLabel* title_;
  QWidget* preview_;
  SegmentedChoice* kind_;
  QLabel* hint_;
  QWidget* colorSection_;
  detail::Swatches* color_;
  QWidget* gradientSection_;
  std::vector<QAbstractButton*> presets_;
  detail::Swatches* first_;
  detail::Swatches* second_;
  QPushButton* picture_;
  detail::ScaleSlider* veil_;
  widgets::Jobs jobs_{this};
};

}  // namespace features
