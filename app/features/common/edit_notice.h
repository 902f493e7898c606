#pragma once
// The notice an editor shows when its save kept the user's values over
// another device's edit of the same fields: "Запись изменили на другом
// устройстве; сохранены ваши правки полей: …", the fields (the wire keys a
// merge names, data/edit_merge.h) by their names on screen, each once.

#include <QString>

#include <string>
#include <vector>

namespace features {

QString overriddenNotice(const std::vector<std::string>& fields);

}  // namespace features
