// The demo sign-in: every way in signs in "demo-user", announced on a later
// turn; a phone code needs four characters.

#include "services/demo_auth_service.h"
#include "data/app_exception.h"
#include "data/run_task.h"
#include "support/printers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace demo_auth_service_test {

namespace {

using services::DemoAuthService;

// Runs the task to its end and reduces it to its failure: nullopt for success, otherwise the
// message of the AppException. An error of another type yields a fixed text, so it can pass
// neither for success nor for an expected message.
template <typename T>
std::optional<QString> failureOf(QCoro::Task<T> task) {
  const auto outcome = testing_support::run(std::move(task));
  if (!outcome.error) return std::nullopt;
  const auto e = outcome.template errorAs<data::AppException>();
  return e ? e->message() : QStringLiteral("<not an AppException>");
}

// Three passes, so that work queued by one turn can still run in the next.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(DemoAuthServiceTest, SignsInTheDemoUserAndOutAgain) {
  DemoAuthService auth;
  std::vector<std::optional<QString>> changes;
  auto subscription = auth.userIdChanges().listen([&](const auto& id) { changes.push_back(id); });
  EXPECT_EQ(auth.userId(), std::nullopt);
  EXPECT_EQ(failureOf(auth.phoneLoginEnabled()), std::nullopt);
  EXPECT_EQ(failureOf(auth.sendPhoneCode(QStringLiteral("+79990000000"))), std::nullopt);

  // " 123 " is five characters long but three once trimmed, so the spaces do not help it reach
  // four.
  EXPECT_EQ(
      failureOf(auth.verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral(" 123 "))),
      QStringLiteral("Введите код из SMS (в демо-режиме подойдёт любой)"));
  EXPECT_EQ(auth.userId(), std::nullopt);
  settle();
  // Checked only after settling, or a wrong announcement still on its way would be missed.
  EXPECT_TRUE(changes.empty());

  // The phone number is not checked here: an empty one signs in.
  EXPECT_EQ(failureOf(auth.verifyPhoneCode(QString(), QStringLiteral("1234"))), std::nullopt);
  // The new id can be read at once, before the listener has heard of it.
  EXPECT_EQ(auth.userId(), QStringLiteral("demo-user"));
  settle();
  EXPECT_EQ(changes, (std::vector<std::optional<QString>>{QStringLiteral("demo-user")}));

  EXPECT_EQ(failureOf(auth.signOut()), std::nullopt);
  EXPECT_EQ(auth.userId(), std::nullopt);
  // Two sign-ins with no sign-out between them: the second is announced too, although the id stays
  // the same.
  EXPECT_EQ(failureOf(auth.completeYandexWithCode(QString())), std::nullopt);
  EXPECT_EQ(failureOf(auth.startYandexLogin()), std::nullopt);
  settle();
  EXPECT_EQ(changes, (std::vector<std::optional<QString>>{QStringLiteral("demo-user"), std::nullopt,
                                                          QStringLiteral("demo-user"),
                                                          QStringLiteral("demo-user")}));
  EXPECT_EQ(auth.loginError(), std::nullopt);
}

}  // namespace

}  // namespace demo_auth_service_test
