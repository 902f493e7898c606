#pragma once
// Runs a test in a named local zone, whatever TZ says, and puts the process
// zone back afterwards.

#include "core/local_zone.h"

#include <QTimeZone>

class ScopedLocalZone {
 public:
  explicit ScopedLocalZone(const QByteArray& ianaId)
      : saved_(core::LocalZone::current()->timeZone()) {
    core::LocalZone::set(QTimeZone(ianaId));
  }
  ~ScopedLocalZone() { core::LocalZone::set(saved_); }
  ScopedLocalZone(const ScopedLocalZone&) = delete;
  ScopedLocalZone& operator=(const ScopedLocalZone&) = delete;

 private:
  QTimeZone saved_;
};
