/*
 * Lets a test drive time and storage by hand. VirtualTime is both the clock and the timer factory,
 * so its timers and now() read one elapsed counter, which moves only in advance(). Timers enter
 * themselves in its list and leave it when destroyed, so VirtualTime must outlive them. The two
 * stores keep their values in public containers that a test can fill or inspect directly.
 */
#pragma once
// Small stand-ins for the platform facilities the REST client needs: a clock
// and timers in virtual time, and in-memory secret and preferences stores
// (the secret store can be told to fail, like a locked keyring).

#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "platform/secret_store.h"

#include <QHash>
#include <QVariant>

#include <map>
#include <stdexcept>

namespace testing_support {

class VirtualTime : public platform::Clock, public platform::TimerFactory {
 public:
  explicit VirtualTime(QDateTime start = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC))
      : start_(start) {}
  QDateTime now() const override { return start_.addMSecs(elapsed_); }
  qint64 monotonicMs() const override { return elapsed_; }

  // Moves time on, firing each timer that falls due, in order of due time.
  void advance(qint64 ms) {
    // Fixed before any callback runs, so a timer that a callback starts within the span still
    // fires during this same call.
    const qint64 end = elapsed_ + ms;
    for (;;) {
      // The list is searched afresh on each turn, because a callback may start, stop, create or
      // destroy timers. On equal due times the timer created first wins, as the comparison is
      // strict.
      Entry* next = nullptr;
      for (Entry* e : timers_)
        if (e->active && e->due <= end && (!next || e->due < next->due)) next = e;
      if (!next) break;
      // Time stands at the due moment while the callback runs. A periodic timer started with 100
      // and moved on by 250 sees 100 and then 200; the clock ends at 250 and the next firing is
      // due at 300.
      elapsed_ = next->due;
      // The timer's state is settled before its callback, so a start() or stop() made inside the
      // callback is not overwritten afterwards.
      next->active = next->periodic;
      if (next->periodic) next->due += next->interval;
      if (next->callback) next->callback();
    }
    elapsed_ = end;
  }

  std::unique_ptr<platform::Timer> oneShot() override {
    return std::make_unique<Entry>(this, false);
  }
  std::unique_ptr<platform::Timer> periodic() override {
    return std::make_unique<Entry>(this, true);
  }

 private:
  struct Entry : platform::Timer {
    Entry(VirtualTime* owner, bool repeat) : time(owner), periodic(repeat) {
      time->timers_.push_back(this);
    }
    // Without this, advance() would follow a pointer to a destroyed timer.
    ~Entry() override { std::erase(time->timers_, this); }
    void start(qint64 ms) override {
      // At least 1, since a periodic timer with a zero step would stay due and advance() would
      // never end. The first due time keeps the given ms, so start(0) fires on the next advance(),
      // even advance(0).
      interval = std::max<qint64>(ms, 1);
      due = time->elapsed_ + ms;
      active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    void setCallback(std::function<void()> cb) override { callback = std::move(cb); }
    VirtualTime* time;
    bool periodic;
    bool active = false;
    qint64 due = 0;
    qint64 interval = 0;
    std::function<void()> callback;
  };

  QDateTime start_;
  qint64 elapsed_ = 0;
  std::vector<Entry*> timers_;
};

class MemorySecrets : public platform::SecretStore {
 public:
  std::optional<QString> read(const QString& key) override {
    // Thrown before the map is touched, so the stored values survive a spell of failure and can be
    // read once the flag is cleared. A key that is merely absent gives nullopt instead.
    if (failing) throw std::runtime_error("secret service unavailable");
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  void write(const QString& key, const QString& value) override {
    if (failing) throw std::runtime_error("secret service unavailable");
    values[key] = value;
  }
  void remove(const QString& key) override {
    if (failing) throw std::runtime_error("secret service unavailable");
    values.erase(key);
  }
  std::map<QString, QString> values;
  bool failing = false;
};

class MemoryPreferences : public platform::PreferencesStore {
 public:
  std::optional<QString> getString(const QString& key) const override {
    auto it = values.find(key);
    // The stored type must match exactly. A number saved by setInt is not returned as text,
    // although QVariant could convert it; a wrong type looks the same as a missing key.
    if (it == values.end() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
  }
  std::optional<QStringList> getStringList(const QString& key) const override {
    auto it = values.find(key);
    if (it == values.end() || it->typeId() != QMetaType::QStringList) return std::nullopt;
    return it->toStringList();
  }
  std::optional<qint64> getInt(const QString& key) const override {
    auto it = values.find(key);
    // qint64 is held as LongLong, so a plain int placed straight into values would not be found
    // here.
    if (it == values.end() || it->typeId() != QMetaType::LongLong) return std::nullopt;
    return it->toLongLong();
  }
  std::optional<bool> getBool(const QString& key) const override {
    auto it = values.find(key);
    if (it == values.end() || it->typeId() != QMetaType::Bool) return std::nullopt;
    return it->toBool();
  }
  void setString(const QString& key, const QString& value) override { values.insert(key, value); }
  void setStringList(const QString& key, const QStringList& value) override {
    values.insert(key, value);
  }
  void setInt(const QString& key, qint64 value) override { values.insert(key, value); }
  void setBool(const QString& key, bool value) override { values.insert(key, value); }
  void remove(const QString& key) override { values.remove(key); }
  // The order of the result is that of a QHash, which is unspecified, so callers should sort
  // before comparing lists.
  QStringList keys(const QString& prefix) const override {
    QStringList out;
    for (auto it = values.begin(); it != values.end(); ++it)
      if (it.key().startsWith(prefix)) out << it.key();
    return out;
  }
  QHash<QString, QVariant> values;
};

}  // namespace testing_support
