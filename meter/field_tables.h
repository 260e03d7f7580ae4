// The [channel.field] table of a meter description (see
// description_file.h): the field as a function of time (field_scenario.h).
#pragma once

#include "meter/field_scenario.h"
#include "meter/toml_fields.h"

namespace gm::meter {

// The scenario `t` describes. BadField for anything wrong.
FieldScenario read_field_scenario(const toml::table& t);

}  // namespace gm::meter
