#pragma once

#include "features/calendar/calendar_drag.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QWidget>

#include <optional>

class QPainter;

namespace features::calendar {

namespace detail {

// The base of the drop targets outside the columns: accepted items tint it
// with the primary container colour at 0.6 while they hover.
class TintedDropTarget : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kTint = 0.6;
  TintedDropTarget(platform::ProviderContainer& container, QWidget* parent);
  bool isTinted() const { return tinted_; }

 protected:
  // Besides canDrag.
  virtual bool accepts(const CalendarDragItem& item) const = 0;
  virtual void dropped(CalendarDragItem item) = 0;
  void paintTint(QPainter& painter);

  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

  platform::ProviderContainer& container_;
  widgets::Jobs jobs_{this};

 private:
  std::optional<CalendarDragItem> acceptable(const QDropEvent* event) const;
  void setTinted(bool tinted);
  bool tinted_ = false;
};

}  // namespace detail
}  // namespace features::calendar
