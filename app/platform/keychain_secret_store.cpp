#include "platform/keychain_secret_store.h"

#include <QEventLoop>
#include <QTimer>
#include <QtDebug>

#include <stdexcept>
#include <utility>

#include <qt6keychain/keychain.h>

namespace platform {

namespace {

const QString kPrefix = QStringLiteral("Хранилище секретов: ");

// The console's words for the library's error codes: its own texts are
// English, and the console's lines are Russian.
QString reasonOf(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoBackendAvailable:
      return QStringLiteral("в системе нет службы хранения секретов");
    case QKeychain::AccessDeniedByUser:
      return QStringLiteral("пользователь не разрешил доступ");
    case QKeychain::AccessDenied:
      return QStringLiteral("доступ не разрешён");
    case QKeychain::NotImplemented:
      return QStringLiteral("на этой системе не поддерживается");
    case QKeychain::CouldNotDeleteEntry:
      return QStringLiteral("запись не удалена");
    default:
      return QStringLiteral("ошибка системного хранилища");
  }
}

// The system keychain through the keychain library. Each job deletes itself
// when it finishes, also when nobody waits for it any more.
KeychainSecretStore::Backend systemKeychain(QString service) {
  using Operation = KeychainSecretStore::Operation;
  using Answer = KeychainSecretStore::Answer;
  return [service = std::move(service)](Operation operation, const QString& key,
                                        const QString& value, std::function<void(Answer)> answer) {
    QKeychain::Job* job = nullptr;
    switch (operation) {
      case Operation::read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
      case Operation::write: {
        auto* writing = new QKeychain::WritePasswordJob(service);
        writing->setTextData(value);
        job = writing;
        break;
      }
      case Operation::remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    job->setAutoDelete(true);
    // Never let the library keep a secret in a plain settings file.
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [answer = std::move(answer)](QKeychain::Job* done) {
                       Answer outcome;
                       if (done->error() == QKeychain::NoError) {
                         if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                           outcome.text = read->textData();
                       } else if (done->error() == QKeychain::EntryNotFound) {
                         outcome.kind = Answer::Kind::notFound;
                       } else {
                         outcome.kind = Answer::Kind::failed;
                         outcome.error = reasonOf(done->error());
                       }
                       answer(outcome);
                     });
    job->start();
  };
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : KeychainSecretStore(systemKeychain(std::move(service)), kAnswerWaitMs) {}

KeychainSecretStore::KeychainSecretStore(Backend backend, int waitMs)
    : backend_(std::move(backend)), waitMs_(waitMs) {}

KeychainSecretStore::~KeychainSecretStore() {
  if (mode_ == Mode::waiting) {
    qWarning().noquote() << kPrefix + QStringLiteral(
                                          "системное хранилище так и не ответило до выхода из "
                                          "программы, вход этого запуска хранился только в "
                                          "памяти");
  }
}

// Waits for the answer on a local event loop: callers need it before they go
// on (the stored login is restored before the first screen). An answer after
// the wait goes to answeredLate.
KeychainSecretStore::Outcome KeychainSecretStore::run(Operation operation, const QString& key,
                                                      const QString& value) {
  struct Call {
    bool waiting = true;
    QEventLoop* loop = nullptr;
    Outcome outcome;
  };
  auto call = std::make_shared<Call>();
  QEventLoop loop;
  call->loop = &loop;
  std::weak_ptr<int> life = life_;
  backend_(operation, key, value, [this, call, life](Answer answer) {
    if (call->waiting) {
      call->outcome = {true, std::move(answer)};
      call->loop->quit();
    } else if (!life.expired()) {
      answeredLate(answer);
    }
  });
  if (!call->outcome.answered) {
    QTimer::singleShot(waitMs_, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  call->waiting = false;
  return call->outcome;
}

std::optional<QString> KeychainSecretStore::read(const QString& key) {
  if (mode_ != Mode::keychain) return memory_.read(key);
  const Outcome outcome = run(Operation::read, key);
  if (!outcome.answered) {
    startWaiting();
    return memory_.read(key);
  }
  if (outcome.answer.kind == Answer::Kind::done) return outcome.answer.text;
  if (outcome.answer.kind == Answer::Kind::notFound) return std::nullopt;
  fallBack(outcome.answer.error);
  return memory_.read(key);
}

void KeychainSecretStore::write(const QString& key, const QString& value) {
  if (mode_ != Mode::keychain) {
    memory_.write(key, value);
    if (mode_ == Mode::waiting) owed_.insert(key);
    return;
  }
  const Outcome outcome = run(Operation::write, key, value);
  if (outcome.answered && outcome.answer.kind != Answer::Kind::failed) return;
  // Kept in memory either way; a late answer says where it ends up.
  memory_.write(key, value);
  if (outcome.answered) {
    fallBack(outcome.answer.error);
  } else {
    startWaiting();
  }
}

void KeychainSecretStore::remove(const QString& key) {
  memory_.remove(key);
  // An entry the keychain still holds would come back at the next start: the
  // caller hears of it and may try again then.
  if (mode_ == Mode::memory) throw std::runtime_error("the system keychain is not in use");
  if (mode_ == Mode::waiting) {
    owed_.insert(key);
    throw std::runtime_error("the system keychain has not answered yet");
  }
  const Outcome outcome = run(Operation::remove, key);
  if (outcome.answered && outcome.answer.kind != Answer::Kind::failed) return;
  if (outcome.answered) {
    fallBack(outcome.answer.error);
  } else {
    startWaiting();
  }
  throw std::runtime_error("the system keychain did not remove the entry");
}

void KeychainSecretStore::startWaiting() {
  mode_ = Mode::waiting;
  qWarning().noquote() << kPrefix + QStringLiteral(
                                        "системное хранилище не ответило за %1 с, вход "
                                        "пока хранится в памяти; ответ ещё ждём")
                                        .arg(waitMs_ / 1000);
}

void KeychainSecretStore::answeredLate(const Answer& answer) {
  if (mode_ != Mode::waiting) return;
  if (answer.kind == Answer::Kind::failed) {
    fallBack(answer.error);
    return;
  }
  // The keychain works: what changed in memory meanwhile goes to it now.
  mode_ = Mode::keychain;
  std::set<QString> owed = std::exchange(owed_, {});
  while (!owed.empty()) {
    const QString key = *owed.begin();
    owed.erase(owed.begin());
    const std::optional<QString> value = memory_.read(key);
    const Outcome outcome =
        value ? run(Operation::write, key, *value) : run(Operation::remove, key);
    if (!outcome.answered) {
      owed_.merge(owed);
      startWaiting();
      return;
    }
    if (outcome.answer.kind == Answer::Kind::failed) {
      fallBack(outcome.answer.error);
      return;
    }
  }
  memory_ = MemorySecretStore();
  qInfo().noquote() << kPrefix + QStringLiteral(
                                     "системное хранилище ответило позже, вход хранится в нём");
}

void KeychainSecretStore::fallBack(const QString& reason) {
  if (mode_ == Mode::memory) return;
  mode_ = Mode::memory;
  owed_.clear();
  // The reason is the console's own phrase and never contains the secret.
  qWarning().noquote() << kPrefix + QStringLiteral("системное хранилище недоступно (") + reason +
                              QStringLiteral(
                                  "), вход хранится только в памяти до выхода из "
                                  "программы");
}

}  // namespace platform
