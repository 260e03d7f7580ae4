// caldump's run, start to end: title screen and link message, port
// set-up through the BIOS initialisation (SETTINGS on port COMM), TEST
// twice, the table defaults, STATUS and unload of channels 1 to 3, the
// three reports, NOTEST, the cursor restored. Returns the exit status.
//
//   status  cause                                   NOTEST  reports
//   0       success                                 yes     all three
//   1       either TEST not accepted in 10 tries     no      none
//   2       STATUS or a probe model byte failed      yes     none
//   2       any other EEPROM read failed             no      none
//   3       a report could not be opened/written     yes     earlier ones complete;
//                                                            the failed one removed
//   128+n   interrupted by signal n (129 SIGHUP,     once, bounded, if the meter
//           130 SIGINT, 143 SIGTERM)                 accepted TEST; complete
//                                                    reports stay, a half-written
//                                                    one is removed
//
// Error texts and progress appear in display mode only.
#pragma once

namespace gm::caldump {

struct Caldump;

int run_caldump(Caldump& cd);

}  // namespace gm::caldump
