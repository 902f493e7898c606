#include "platform/keychain_secret_store.h"

#include <QEventLoop>
#include <QTimer>
#include <QtDebug>

#include <stdexcept>

#include <qt6keychain/keychain.h>

namespace platform {

namespace {

// A keychain that never answers (a locked keyring waiting for a prompt that
// nobody sees) must not hang the start-up.
constexpr int kJobTimeoutMs = 10000;

// The outcome of one keychain job, copied out while the job still exists.
struct Outcome {
  bool answered = false;
  QKeychain::Error error = QKeychain::NoError;
  QString errorString;
  QString text;
};

// Runs the job to completion on a local event loop: callers need the answer
// before they go on (the stored login is restored before the first screen).
// The job deletes itself when it finishes, also after a timeout, so a late
// answer never reaches a destroyed job.
Outcome runJob(QKeychain::Job* job, const QString& key) {
  job->setAutoDelete(true);
  // Never let the library keep a secret in a plain settings file.
  job->setInsecureFallback(false);
  job->setKey(key);
  Outcome outcome;
  QEventLoop loop;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job* done) {
    outcome.answered = true;
    outcome.error = done->error();
    outcome.errorString = done->errorString();
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
      outcome.text = read->textData();
    loop.quit();
  });
  QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
  job->start();
  if (!outcome.answered) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!outcome.answered) outcome.errorString = QStringLiteral("no answer");
  return outcome;
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

std::optional<QString> KeychainSecretStore::read(const QString& key) {
  if (fallback_) return memory_.read(key);
  const Outcome outcome = runJob(new QKeychain::ReadPasswordJob(service_), key);
  if (outcome.answered && outcome.error == QKeychain::NoError) return outcome.text;
  if (outcome.answered && outcome.error == QKeychain::EntryNotFound) return std::nullopt;
  fallBack(outcome.errorString);
  return memory_.read(key);
}

void KeychainSecretStore::write(const QString& key, const QString& value) {
  if (fallback_) {
    memory_.write(key, value);
    return;
  }
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setTextData(value);
  const Outcome outcome = runJob(job, key);
  if (outcome.answered && outcome.error == QKeychain::NoError) return;
  fallBack(outcome.errorString);
  memory_.write(key, value);
}

void KeychainSecretStore::remove(const QString& key) {
  memory_.remove(key);
  // An entry the keychain still holds would come back at the next start: the
  // caller hears of it and may try again then.
  if (fallback_) throw std::runtime_error("the system keychain is not in use");
  const Outcome outcome = runJob(new QKeychain::DeletePasswordJob(service_), key);
  if (outcome.answered &&
      (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound))
    return;
  fallBack(outcome.errorString);
  throw std::runtime_error("the system keychain did not remove the entry");
}

void KeychainSecretStore::fallBack(const QString& reason) {
  if (fallback_) return;
  fallback_ = true;
  // The reason comes from the keychain library and never contains the secret.
  qWarning().noquote() << "Хранилище секретов: системное хранилище недоступно (" + reason +
                              "), вход хранится только в памяти до выхода из программы";
}

}  // namespace platform
