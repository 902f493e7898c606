#include "data/app_exception.h"

namespace data {

AppException::AppException(QString message, std::optional<int> status)
    : message_(std::move(message)), status_(status), utf8_(message_.toUtf8()) {}

}  // namespace data
