#pragma once
// The data sets daybern-fake-service starts accounts with.

#include "fake_service.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace fake {

// The names the program takes: "empty" (accounts start with nothing) and
// "demo" (each new account gets the demo program's sample content as its own).
const QStringList& seedNames();

// Gives the account the demo program's sample content, with fresh ids and
// the account as its owner, dated around `now`. The second member of its
// project is one shared account, which signs in with the phone number
// secondMemberPhone.
void seedDemoAccount(FakeService& service, const QString& userId, const QDateTime& now);
inline const QString secondMemberPhone = QStringLiteral("+79990000001");

}  // namespace fake
