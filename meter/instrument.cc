/*
 * Derives the channel count and name from the model, and builds a blank instrument from both.
 */
#include "meter/instrument.h"

namespace gm::meter {

int channel_count(Model model) { return model == Model::kModel7100 ? 1 : 3; }

const char* model_name(Model model) {
  return model == Model::kModel7100 ? "MODEL-7100" : "SERIES-7400";
}

Instrument blank_instrument(Model model) {
  Instrument instrument;
  instrument.model = model;
  // New channels take the defaults of Channel.
  instrument.channels.resize(channel_count(model));
  instrument.source = model_name(model);
  return instrument;
}

}  // namespace gm::meter
