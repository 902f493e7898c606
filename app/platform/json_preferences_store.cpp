#include "platform/json_preferences_store.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QtDebug>

namespace platform {

QString JsonPreferencesStore::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/preferences.json");
}

std::unique_ptr<JsonPreferencesStore> JsonPreferencesStore::open(const QString& path) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    qWarning().noquote() << "Настройки: не удалось создать папку для" << path;
    return nullptr;
  }
  QJsonObject values;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
      values = document.object();
    } else {
      // Keep the damaged file for inspection instead of overwriting it with the
      // next write; the store starts empty.
      const QString aside = path + QStringLiteral(".corrupt");
      QFile::remove(aside);
      const bool moved = QFile::rename(path, aside);
      qWarning().noquote() << "Настройки: файл повреждён, начинаем с пустых настроек;"
                           << (moved ? QStringLiteral("прежний файл сохранён как %1").arg(aside)
                                     : QStringLiteral("прежний файл не удалось переименовать"));
    }
  }
  return std::unique_ptr<JsonPreferencesStore>(new JsonPreferencesStore(path, std::move(values)));
}

JsonPreferencesStore::JsonPreferencesStore(QString path, QJsonObject values)
    : path_(std::move(path)), values_(std::move(values)) {}

std::optional<QString> JsonPreferencesStore::getString(const QString& key) const {
  const QJsonValue value = values_.value(key);
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

std::optional<QStringList> JsonPreferencesStore::getStringList(const QString& key) const {
  const QJsonValue value = values_.value(key);
  if (!value.isArray()) return std::nullopt;
  QStringList list;
  for (const QJsonValue& item : value.toArray()) {
    if (!item.isString()) return std::nullopt;
    list.append(item.toString());
  }
  return list;
}

std::optional<qint64> JsonPreferencesStore::getInt(const QString& key) const {
  const QJsonValue value = values_.value(key);
  if (!value.isDouble()) return std::nullopt;
  return value.toInteger();
}

std::optional<bool> JsonPreferencesStore::getBool(const QString& key) const {
  const QJsonValue value = values_.value(key);
  if (!value.isBool()) return std::nullopt;
  return value.toBool();
}

void JsonPreferencesStore::setString(const QString& key, const QString& value) { set(key, value); }

void JsonPreferencesStore::setStringList(const QString& key, const QStringList& value) {
  set(key, QJsonArray::fromStringList(value));
}

void JsonPreferencesStore::setInt(const QString& key, qint64 value) { set(key, QJsonValue(value)); }

void JsonPreferencesStore::setBool(const QString& key, bool value) { set(key, value); }

void JsonPreferencesStore::remove(const QString& key) {
  if (!values_.contains(key)) return;
  values_.remove(key);
  save();
}

QStringList JsonPreferencesStore::keys(const QString& prefix) const {
  QStringList result;
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (it.key().startsWith(prefix)) result.append(it.key());
  }
  return result;
}

void JsonPreferencesStore::set(const QString& key, const QJsonValue& value) {
  values_.insert(key, value);
  save();
}

void JsonPreferencesStore::save() {
  QString error;
  if (!writeFileAtomically(path_, QJsonDocument(values_).toJson(QJsonDocument::Compact), &error)) {
    qWarning().noquote() << "Настройки: не удалось записать файл:" << error;
  }
}

}  // namespace platform
