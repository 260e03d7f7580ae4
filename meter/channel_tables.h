// The [[channel]] tables of a meter description (see description_file.h):
// for each channel its presence, its field (a number, or a table read by
// field_tables.h), and the factors of its meter and probe EEPROMs, written
// into the images at their addresses.
#pragma once

#include "meter/instrument.h"
#include "meter/toml_fields.h"

namespace gm::meter {

// Fills the channels of `instrument` from `root`'s [[channel]] list;
// channels not listed are absent. BadField for anything wrong.
void read_channels(const toml::table& root, Instrument& instrument);

}  // namespace gm::meter
