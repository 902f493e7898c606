#pragma once
// The order projects are listed in by the side menu and the projects
// section.

#include "data/repository_contract.h"
#include "models/project.h"

namespace features {

// Projects by their names in lower case, compared code unit by code unit
// (never by locale); equal names keep their order.
data::Rows<models::Project> projectsByName(data::Rows<models::Project> projects);

}  // namespace features
