/*
 * Builds model rows with just the fields the shared-state tests look at. The model builders return
 * plain values that a test may change further, and rows turns a list of them into the form the
 * fake tables emit.
 */
#pragma once
// Small row builders for the shared-state tests.

#include "data/app_repository.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>

namespace state::testing {

// Copies each item into its own const object, so changing the original afterwards does not reach
// the table.
template <typename T>
data::Rows<T> rows(std::initializer_list<T> items) {
  data::Rows<T> out;
  for (const T& item : items) out.push_back(std::make_shared<const T>(item));
  return out;
}

// UTC, on the day the harness clock starts; at(9) is that start.
inline QDateTime at(int hour, int minute = 0) {
  return QDateTime(QDate(2026, 3, 10), QTime(hour, minute), QTimeZone::utc());
}

inline models::Profile profile(QString id, QString name) {
  models::Profile p;
  p.id = std::move(id);
  p.displayName = std::move(name);
  return p;
}

inline models::ProjectMember member(QString project, QString user, models::ProjectRole role) {
  return models::ProjectMember{std::move(project), std::move(user), role};
}

inline models::CalendarInfo calendar(QString id, bool visible) {
  models::CalendarInfo c;
  c.id = std::move(id);
  c.isVisible = visible;
  return c;
}

// Lasts from 10:00 to 11:00; project, participants and deletion are left to the test.
inline models::CalendarEvent event(QString id, QString owner, QString calendarId) {
  models::CalendarEvent e;
  e.id = std::move(id);
  e.ownerId = std::move(owner);
  e.calendarId = std::move(calendarId);
  e.startsAt = at(10);
  e.endsAt = at(11);
  return e;
}

inline models::ChatMessage message(QString id, QString project, QString author, QDateTime created) {
  models::ChatMessage m;
  m.id = std::move(id);
  m.projectId = std::move(project);
  m.authorId = std::move(author);
  m.createdAt = std::move(created);
  return m;
}

}  // namespace state::testing
