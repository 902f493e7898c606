#pragma once
// The local calendar that a rule about local dates reads: the local date of
// an instant, and the first instant of a local date (a midnight the clocks
// skip is the instant they skip to, as models::localDateTime has it). The
// process's zone (core::LocalZone) is one, which asks nothing of the system;
// the records cannot reach it themselves, so their rules are given it.

#include <QDate>
#include <QtGlobal>

namespace models {

class LocalCalendar {
 public:
  virtual QDate dateOf(qint64 utcMs) const = 0;
  virtual qint64 dayStartMs(QDate date) const = 0;

 protected:
  ~LocalCalendar() = default;
};

}  // namespace models
