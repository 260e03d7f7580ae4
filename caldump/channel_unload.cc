/*
 * Reads one channel's meter tables and then its probe tables through a single EEPROM reader,
 * keeping the progress bar in step, and fills in placeholder texts where no probe can be read.
 */
#include "caldump/channel_unload.h"

#include <cstring>

#include "caldump/caldump.h"
#include "caldump/eeprom_readout.h"
#include "caldump/progress_bar.h"
#include "caldump/screens.h"
#include "calibration/eeprom_tables.h"
#include "common/cli/exit_status.h"

namespace gm::caldump {

void unload_channel(Caldump& cd, bool channel_present, bool probe_present) {
  int c = cd.CHANNEL - '1';
  bool probe = channel_present && probe_present;
  EepromReader reader = eeprom_reader(cd);
  if (channel_present) {
    display_channel_unload(cd);
    // The total is fixed before the first read, so probe bytes are counted now although they are
    // read later.
    begin_progress(cd, kMeterBytes + (probe ? kProbeBytes : 0));
    TablesRead meter = read_meter_tables(reader, cd, c);
    if (meter == TablesRead::kValueFailed) stop_for_failed_read(cd);
    if (meter == TablesRead::kOlderLayout) shrink_progress(cd, kMeterLayoutBytes);
  } else {
    display_channel_absent(cd);
  }
  if (probe) {
    display_probe_unload(cd);
    TablesRead read = read_probe_tables(reader, cd, c);
    if (read == TablesRead::kValueFailed) stop_for_failed_read(cd);
    if (read == TablesRead::kModelByteFailed) cd.ERROR_CODE = kExitNotAnswering;
    end_progress(cd);
  } else {
    // An absent channel gets here without begin_progress having run.
    end_progress(cd);
    display_probe_absent(cd);
    std::strcpy(cd.probe_model[c], "no probe connected");
    std::strcpy(cd.probe_serial[c], " ");
  }
}

}  // namespace gm::caldump
