#pragma once

#include "platform/providers.h"

#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace features::common {

// The line that holds the chips: it scrolls sideways (by the wheel, either
// way it turns) without a scroll bar of its own, and is as tall as its chips
// (at least 48 logical pixels), so chips are never cut whatever the text and
// interface scales.
class ChipStrip final : public QScrollArea {
  Q_OBJECT

 public:
  explicit ChipStrip(QWidget* parent = nullptr);
  // The row the chips go into.
  QHBoxLayout* row() const { return row_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QHBoxLayout* row_;
};

// The scope chips of a section screen, in order: "Все" (no scope), "Личные"
// (the empty text), then one per project with its colour. Their buttons
// and scopes stand side by side at the same index.
struct ScopeChips {
  std::vector<QPushButton*> buttons;
  std::vector<std::optional<QString>> scopes;
  // The scope whose chip is checked.
  std::optional<QString> shown;

  // Replaces the row's chips with the current projects' ones, the chip of
  // current checked; a click (or an assistive tool's toggle) calls choose
  // with the chip's scope.
  void rebuild(QHBoxLayout* row, platform::ProviderContainer& container, QWidget* owner,
               const std::optional<QString>& current,
               const std::function<void(std::optional<QString>)>& choose);
  // Checks the chip of scope alone.
  void check(const std::optional<QString>& scope);
};

}  // namespace features::common
