/*
 * Orders projects by a lower-cased copy of each name, made once per project instead of at every
 * comparison, then moves the row pointers out in the sorted order.
 */
#include "features/common/project_order.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace features {

data::Rows<models::Project> projectsByName(data::Rows<models::Project> projects) {
  std::vector<std::pair<QString, std::shared_ptr<const models::Project>>> keyed;
  keyed.reserve(projects.size());
  // std::move is only a cast here; emplace_back takes the pointer after toLower has read the name.
  for (auto& project : projects) keyed.emplace_back(project->name.toLower(), std::move(project));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
  });
  data::Rows<models::Project> sorted;
  sorted.reserve(keyed.size());
  for (auto& entry : keyed) sorted.push_back(std::move(entry.second));
  return sorted;
}

}  // namespace features
