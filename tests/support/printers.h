/*
 * GoogleTest finds these PrintTo overloads by argument-dependent lookup, so they stand in the
 * global namespace beside the Qt types they print.
 */
#pragma once
// Readable gtest failure messages for Qt values.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }
// Milliseconds are printed so that two times within one second do not look equal in a failure.
inline void PrintTo(const QDateTime& t, std::ostream* os) {
  *os << t.toString(Qt::ISODateWithMs).toStdString() << (t.timeSpec() == Qt::UTC ? " (UTC)" : "");
}
inline void PrintTo(const QDate& d, std::ostream* os) {
  *os << d.toString(Qt::ISODate).toStdString();
}
