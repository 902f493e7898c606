#pragma once
// A project's calendar: the calendar screen inside a nested provider scope
// that limits it to the project and gives it a mode, day count and focused
// day of its own (starting from the stored mode and count, which it shares
// with the calendar tab, and today). The scope lives as long as the widget.

#include "platform/providers.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace features::calendar {

class CalendarScreen;

class ProjectCalendar final : public QWidget {
  Q_OBJECT

 public:
  ProjectCalendar(platform::ProviderContainer& container, QString projectId,
                  QWidget* parent = nullptr);
  ~ProjectCalendar() override;

  const QString& projectId() const { return projectId_; }
  platform::ProviderContainer& scope() const { return *scope_; }
  CalendarScreen* screen() const { return screen_; }

 private:
  const QString projectId_;
  std::unique_ptr<platform::ProviderContainer> scope_;
  CalendarScreen* screen_ = nullptr;
};

}  // namespace features::calendar
