/*
 * Merges the command line's options into a meter description and looks through a fault plan for
 * line errors.
 */
#include "gmsim/served_meter.h"

namespace gm::gmsim {

meter::Description with_command_line(meter::Description d, const GmsimConfig& config) {
  meter::FaultPlan& faults = d.faults;
  faults.switched_off = faults.switched_off || config.faults.switched_off;
  // 0 means not given, so the description's own value stays.
  if (config.faults.silent_from != 0) faults.silent_from = config.faults.silent_from;
  faults.refused.insert(faults.refused.end(), config.faults.refused.begin(),
                        config.faults.refused.end());
  faults.replies.insert(faults.replies.end(), config.faults.replies.begin(),
                        config.faults.replies.end());
  if (config.seed) d.seed = *config.seed;
  // Either side can turn pacing on; the command line cannot turn the description's off.
  d.instrument.pace = d.instrument.pace || config.pace;
  if (config.line) d.instrument.line_format = config.line;
  return d;
}

bool has_line_error_faults(const meter::FaultPlan& faults) {
  for (const meter::ReplyFaultRule& r : faults.replies) {
    if (r.kind == meter::ReplyFault::kLineError) return true;
  }
  return false;
}

}  // namespace gm::gmsim
