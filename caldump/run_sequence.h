// caldump's run, start to end: title screen and link message, port
// set-up through the BIOS initialisation (SETTINGS on port COMM), TEST
// twice, the table defaults, STATUS and unload of channels 1 to 3, the
// three reports, NOTEST, the cursor restored. Returns the exit status.
//
//   status  cause                                   NOTEST          reports
//   0       success                                 yes             all three
//   1       either TEST not accepted in 10 tries     once            none
//   2       STATUS or a probe model byte failed      yes             none
//   2       any other EEPROM read failed             once            none
//   3       a report could not be created/written    yes             earlier ones complete;
//                                                                    the failed one's name
//                                                                    untouched
//   128+n   interrupted by signal n (129 SIGHUP,     once, if TEST   complete reports stay;
//           130 SIGINT, 143 SIGTERM)                 had gone out    the one being written
//                                                                    never appears
//
// "yes" is GM_setup's up to 10 exchanges; "once" is one exchange after the
// line has gone quiet, so that a meter that stopped answering does not hold
// the end: every way out after TEST has gone out takes the meter out of
// test mode if it still listens.
//
// Error texts and progress appear in display mode only.
#pragma once

namespace gm::caldump {

struct Caldump;

int run_caldump(Caldump& cd);

}  // namespace gm::caldump
