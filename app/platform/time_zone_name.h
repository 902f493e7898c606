#pragma once
// The system's local time zone as an IANA identifier ("Europe/Moscow"), for
// the server's reminder schedule and the voice link.

#include <QString>

namespace platform {

class TimeZoneName {
 public:
  virtual ~TimeZoneName() = default;
  virtual QString ianaName() const = 0;
};

// Asks the system; "UTC" when the system names no zone Qt knows.
class SystemTimeZoneName final : public TimeZoneName {
 public:
  QString ianaName() const override;
};

class FixedTimeZoneName final : public TimeZoneName {
 public:
  explicit FixedTimeZoneName(QString name) : name_(std::move(name)) {}
  QString ianaName() const override { return name_; }

 private:
  QString name_;
};

}  // namespace platform
