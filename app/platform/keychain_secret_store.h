#pragma once
// The secret store on the system keychain (Secret Service on Linux,
// Credential Manager on Windows). When the keychain cannot be used, secrets
// are kept in memory for the rest of the run and one console line says so
// (never with the value); nothing is ever written in the clear. remove()
// throws std::runtime_error when the keychain may still hold the entry.
//
// A keychain that does not answer within the wait (a locked keyring whose
// prompt is still open) is not given up: secrets live in memory meanwhile,
// and when the answer comes the console says what the end state is. After a
// late success the keychain is used again, and what changed in memory
// meanwhile (a newer login, a sign-out) is written to it then.

#include "platform/memory_secret_store.h"
#include "platform/secret_store.h"

#include <functional>
#include <memory>
#include <set>

namespace platform {

class KeychainSecretStore final : public SecretStore {
 public:
  enum class Operation { read, write, remove };
  // How the keychain answered one operation; error is a Russian phrase.
  struct Answer {
    enum class Kind { done, notFound, failed } kind = Kind::done;
    QString error;
    QString text;  // what a read found
  };
  // Starts one operation; answer is called once, on the main thread, when the
  // keychain answers (maybe long after the store stopped waiting, or never).
  using Backend = std::function<void(Operation, const QString& key, const QString& value,
                                     std::function<void(Answer)> answer)>;

  static constexpr int kAnswerWaitMs = 10000;

  // service names the app's entries in the keychain.
  explicit KeychainSecretStore(QString service = QStringLiteral("daybern"));
  // Over another keychain (tests), waiting waitMs for each answer.
  KeychainSecretStore(Backend backend, int waitMs);
  ~KeychainSecretStore() override;

  std::optional<QString> read(const QString& key) override;
  void write(const QString& key, const QString& value) override;
  void remove(const QString& key) override;

  // True while secrets live in memory only: the keychain failed, or has not
  // answered yet.
  bool usingMemoryFallback() const { return mode_ != Mode::keychain; }

 private:
  enum class Mode { keychain, waiting, memory };
  struct Outcome {
    bool answered = false;
    Answer answer;
  };

  Outcome run(Operation operation, const QString& key, const QString& value = {});
  void startWaiting();
  void answeredLate(const Answer& answer);
  void fallBack(const QString& reason);

  Backend backend_;
  int waitMs_;
  Mode mode_ = Mode::keychain;
  MemorySecretStore memory_;
  // Keys changed in memory while the keychain had not answered: written to
  // it (or removed from it) once it does.
  std::set<QString> owed_;
  // Watched by answers that come after the store is gone.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace platform
