// Busdemo::run: help screens, bus setup, meter setup, the measurement
// loop until a key, unlock, end.
#include <cstdio>

#include "busdemo/busdemo.h"
#include "busdemo/gpib_transaction.h"
#include "busdemo/help_screens.h"
#include "busdemo/ie488_board.h"
#include "common/cli/exit_status.h"
#include "common/gm_commands.h"
#include "platform/interrupts.h"

namespace gm::busdemo {

Busdemo::Busdemo(Console& console, Ie488Firmware& firmware, ExchangeTrace& trace,
                 std::string controller, std::FILE* problems, BusdemoLimits limits)
    : console_(console),
      firmware_(firmware),
      trace_(trace),
      controller_(std::move(controller)),
      problems_(problems),
      limits_(std::move(limits)) {}

void Busdemo::stop_if_interrupted() {
  if (int signal_number = pending_interrupt()) throw Stop{interrupt_exit_status(signal_number)};
}

void Busdemo::give_up(const std::string& what) {
  // The line goes to the same terminal as the screen, often in the middle
  // of an exchange line: it starts a line of its own.
  if (!console_.at_line_start()) console_.printf("\n");
  std::fprintf(problems_, "busdemo: %s\n", what.c_str());
  std::fflush(problems_);
  throw Stop{kExitDemoGaveUp};
}

void Busdemo::wait_for_key() {
  // getch waits in the kernel (and returns early on an interrupt), which
  // is what repeating kbhit until a key is there comes to.
  console_.getch();
  stop_if_interrupted();
}

void Busdemo::show_help_screens() {
  console_.clrscr();
  console_.printf("%s", kBusdemoHelpScreen1);
  // Typed-ahead keys do not pass this screen. kbhit also reports a pending
  // interrupt, which must end the flush rather than feed it.
  while (console_.kbhit()) {
    stop_if_interrupted();
    console_.getch();
  }
  wait_for_key();
  console_.clrscr();
  console_.printf("%s", kBusdemoHelpScreen2);
  wait_for_key();
}

void Busdemo::set_up_meter() {
  console_.printf("Sending MODE command to Gaussmeter...\n");
  GM_setup(MODE1, 1);
  console_.printf("Sending RANGE command to Gaussmeter...\n");
  GM_setup(RANGE1_30G, 1);
  console_.printf("Sending PEAK HOLD command to Gaussmeter...\n");
  GM_setup(PEAK1_OFF, 1);
  console_.printf("Sending DISPLAY FORMAT command to Gaussmeter...\n");
  GM_setup(DISPLAY1, 1);
}

void Busdemo::measure_until_key() {
  console_.printf("Sending MEASURE commands to Gaussmeter...\n");
  console_.printf("     Press any key to terminate.\n");
  // The key that ends the loop is left waiting.
  while (!console_.kbhit()) {
    stop_if_interrupted();
    GM_setup(MEASURE1, 0);
  }
}

void Busdemo::send_local_once() {
  // One call, no repetition: the run is ending either way.
  take_interrupt();
  compose(kIeeeLocal, kMeterAddress, 1);
  firmware_.call(segment_bytes(), state_.IEEE_cmd_descr, state_.GM_IO_descr, state_.IEEE_error,
                 state_.IEEE_board_number);
}

int Busdemo::run() {
  try {
    show_help_screens();
    console_.clrscr();
    console_.printf("Initializing IEEE-488 bus.\n");
    IEEE_488(kIeeeSyscon, kControllerAddress, 1);
    bus_ready_ = true;
    console_.printf("Locking out front panel on Gaussmeter.\n");
    IEEE_488(kIeeeRemote, kMeterAddress, 1);
    set_up_meter();
    console_.delay(2000);
    stop_if_interrupted();
    console_.clrscr();
    measure_until_key();
    console_.printf("Unlocking front panel on Gaussmeter.\n");
    IEEE_488(kIeeeLocal, kMeterAddress, 1);
    bus_ready_ = false;
    console_.delay(2000);
    stop_if_interrupted();
    return 0;
  } catch (const Stop& stop) {
    if (bus_ready_) send_local_once();
    return stop.exit_status;
  }
}

}  // namespace gm::busdemo
