/*
 * Funnels the ways of building an AppException into the constructor that takes an ErrorReason,
 * plain words being wrapped by textReason first, so reason and status are stored in one place.
 */
#include "data/app_exception.h"

namespace data {

AppException::AppException(QString message, std::optional<int> status)
    : AppException(core::textReason(std::move(message)), status) {}

AppException::AppException(ErrorKind kind, l10n::TrArgs arguments, std::optional<int> status)
    : AppException(ErrorReason{kind, std::move(arguments)}, status) {}

AppException::AppException(ErrorReason reason, std::optional<int> status)
    : core::ReasonedError(std::move(reason)), status_(status) {}

}  // namespace data
