/*
 * Holds the wording of the two screens as adjacent string literals, which the compiler joins with
 * nothing between them. A line therefore breaks only where its own \n stands, and dropping one
 * fuses it with the next. The include matters too: a const at namespace scope is private to its
 * source file unless an extern declaration comes first, and the header supplies that.
 */
#include "serdemo/help_screens.h"

namespace gm::serdemo {

// The spellings are the program's own and stay as they are.
const char* const kHelpScreen1 =
    "************************************************************************\n"
    "               TERAVALE SERIES-7400 / MODEL-7100 GAUSSMETER\n"
    "                      RS232 DEMONSTATION PROGRAM\n"
    "************************************************************************\n"
    "This program was written to assist users of a SERIES-7400 or MODEL-7100\n"
    " Gaussmeter who wish to control the instrument remotely via the RS-232 \n"
    " communications port.  It was built from C++20 sources with GCC and\n"
    "CMake.  The intent of this program is to provide the systems programmer\n"
    " with a template to use during the development of his or her own code.\n"
    " It also can be used as a test vehicle to verify the interface between the\n"
    " computer and the Gaussmeter.\n"
    "\n"
    "This program requires that the Gaussmeter contain V1.7A or higher software.\n"
    " V1.8 contains improvements that will result in fewer errors and thus fewer\n"
    " retries.  The software version number is displayed immediately after \n"
    " power-up.\n"
    "\n"
    " Either of the interface cables depicted in the Gaussmeter's User's manual\n"
    " may be used, but the cable WITHOUT handshaking is recommended for most\n"
    " applications.\n"
    "\n"
    "Press any key to continue.....";

// The line settings in this prose are a copy; the port itself is set from kCom1Settings, so a
// change there has to be repeated here. That byte, 0xEA, is 111 01 0 10 in binary: 9600 baud, odd
// parity, 1 stop bit, 7 data bits. The description of the run below is likewise plain text that
// follows no change in the sequence by itself.
const char* const kHelpScreen2 =
    "The program is configured to operate on the PC's COM1 port, 9600 baud, odd\n"
    " parity, 1 stop bit and 7 data bits.  See the comments in the source\n"
    " file if you wish to change these parameters, or if any problems occur\n"
    " during execution.\n"
    "\n"
    "At this point the GAUSSMETER should be configured to match these using the\n"
    " COMMUNICATIONS FORMAT menu.  Place the Gaussmeter in the RUN mode before\n"
    " starting the program.\n"
    "\n"
    "The program will begin by locking out the Gaussmeter's front panel and\n"
    " terminating the MASTER mode of operation.  Then the MODE is programmed for\n"
    " GAUSS-DC, the RANGE for 3 KG, PEAK HOLD off and DISPLAY DIGITS, BARGRAPH \n"
    " and BACKLIGHT on.  After this field measurements will be acquired and \n"
    " displayed until the user presses any key.  The program will work with a \n"
    " MODEL-7100 or with CHANNEL-1 on a SERIES-7400\n"
    "\n"
    "Press any key to start.....";

}  // namespace gm::serdemo
