/*
 * Holds the fixed text that Busdemo::show_help_screens prints, one screen at a time, with a wait
 * for a key after each. The include is needed for more than tidiness: a const pointer at namespace
 * scope has internal linkage unless an earlier extern declaration is visible, and without the
 * header demo_sequence.cc would not link. The text is printed through "%s", so a percent sign in
 * it would need no doubling.
 */
#include "busdemo/help_screens.h"

namespace gm::busdemo {

// Line by line; the spellings and the split "BACK-" / " on." are the
// program's own.
const char* const kBusdemoHelpScreen1 =
    "************************************************************************\n"
    "               TERAVALE SERIES-7400 / MODEL-7100 GAUSSMETER\n"
    "                     IEEE-488 DEMONSTATION PROGRAM\n"
    "************************************************************************\n"
    "This program was written to assist users of a SERIES-7400 or MODEL-7100\n"
    " Gaussmeter who wish to control the instrument remotely via the \n"
    " IEEE-488 instrumentation bus.  It runs on an IBM PC compatible under\n"
    " Linux or Windows, built and tested with GNU C++ (C++20).  The intent\n"
    " of this program is to provide the systems programmer with a template to \n"
    " use during the development of his or her own code.  This program requires\n"
    " that the Gaussmeter contain V1.7A or higher software.  The software \n"
    " version number is displayed immediately after power-up.\n\n"
    "Press any key to continue.....";

// The settings here are plain text, not built from the constants: a change to kMeterAddress,
// kIe488IoBase or the commands in set_up_meter() must be repeated by hand.
const char* const kBusdemoHelpScreen2 =
    "The program is designed to operate a METRABYTE IE-488 controller card\n"
    " configured for a memory address of C0000 hex, and I/O base address\n"
    " of 300 hex, DMA channel-3 and INTERRUPT-5.  The GAUSSMETER's device\n"
    " address should be set to 15 decimal using the COMMUNICATIONS FORMAT\n"
    " menu.  To change these parameters see the METRABYTE HARDWARE SETUP\n"
    " definitions in the program and the METRABYTE user's manual.\n\n"
    "The program will begin by programming the Gaussmeter's MODE for GAUSS-DC,\n"
    " the RANGE for 30 G, PEAK HOLD off and DISPLAY DIGITS, BARGRAPH and BACK-\n"
    " on.  After this field measurements will be aquired and displayed until the\n"
    " user presses any key.  The program will work with a MODEL-7100 or with \n"
    " CHANNEL-1 on a SERIES-7400\n\n"
    "Press any key to start.....";

}  // namespace gm::busdemo
