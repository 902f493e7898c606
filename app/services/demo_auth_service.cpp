/*
 * Keeps the signed-in user as one optional id in memory. Sign-ins and sign-outs alike go through
 * setUser, which changes the id at once and queues the announcement, so userId() can be ahead of
 * what listeners have heard.
 */
#include "services/demo_auth_service.h"

#include "data/app_exception.h"
#include "data/demo_seed.h"
#include "data/memory_repository.h"
#include "l10n/l10n.h"
#include "models/json.h"
#include "models/profile.h"

namespace services {

DemoAuthService::DemoAuthService(std::shared_ptr<data::MemoryRepository> demo)
    : demo_(std::move(demo)), guard_(std::make_unique<QObject>()) {}

DemoAuthService::~DemoAuthService() = default;

void DemoAuthService::setUser(std::optional<QString> id) {
  userId_ = id;
  // The id is captured by value: a sign-in followed at once by a sign-out is announced as two
  // events, in that order.
  QMetaObject::invokeMethod(
      guard_.get(), [this, id] { userIds_.add(id); }, Qt::QueuedConnection);
}

QCoro::Task<bool> DemoAuthService::phoneLoginEnabled() { co_return true; }

QCoro::Task<void> DemoAuthService::sendPhoneCode(QString /*phone*/) { co_return; }

QCoro::Task<void> DemoAuthService::verifyPhoneCode(QString phone, QString code) {
  // Checked before anything changes, so a refused code leaves the user and the phone number as
  // they were.
  if (models::trimText(code).size() < 4) {
    throw data::AppException(l10n::tr("Введите код из SMS (в демо-режиме подойдёт любой)"));
  }
  if (demo_) {
    if (const std::optional<QString> number = models::normalizePhone(phone)) {
      demo_->setOwnPhone(*number);
    }
  }
  setUser(data::demoUserId);
  co_return;
}

QCoro::Task<void> DemoAuthService::startYandexLogin() {
  setUser(data::demoUserId);
  co_return;
}

QCoro::Task<void> DemoAuthService::completeYandexWithCode(QString /*code*/) {
  setUser(data::demoUserId);
  co_return;
}

QCoro::Task<void> DemoAuthService::signOut() {
  setUser(std::nullopt);
  co_return;
}

}  // namespace services
