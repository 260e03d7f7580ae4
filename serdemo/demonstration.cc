#include "serdemo/demonstration.h"

#include "common/gm_commands.h"
#include "platform/interrupts.h"
#include "serdemo/help_screens.h"

namespace gm::serdemo {
namespace {

// About 50 ms at the default poll period: a reply in flight at 9600 baud
// brings a character every millisecond.
constexpr std::int32_t kQuietBeforeUnlock = 50'000;

void stop_if_interrupted() {
  if (pending_interrupt() != 0) throw Interrupted{};
}

// Discards the keys typed ahead.
void flush_keys(Console& console) {
  for (int discarded = 0; discarded < kFlushLimit && console.kbhit(); ++discarded) console.getch();
}

// Waits until a key is there and takes it. getch() waits for the key
// itself, in the kernel, so there is no kbhit() loop to spin in.
void wait_for_key(Console& console) {
  console.getch();
  stop_if_interrupted();
}

void pause(Console& console, unsigned milliseconds) {
  console.delay(milliseconds);
  stop_if_interrupted();
}

void show_help_screens(Console& console) {
  console.clrscr();
  console.puts_raw(kHelpScreen1);
  flush_keys(console);
  wait_for_key(console);
  console.clrscr();
  console.puts_raw(kHelpScreen2);
  // No flush here: a key typed ahead at screen 1 (or the second code of
  // a function key) passes this screen at once.
  wait_for_key(console);
  console.clrscr();
}

// One set-up command and the 3000 ms the meter gets to settle after it.
void program_setting(Serdemo& serdemo, Console& console, const char* progress,
                     const char* command_string) {
  console.puts_raw(progress);
  serdemo.GM_setup(command_string, 1);
  pause(console, 3000);
}

void set_up_meter(Serdemo& serdemo, Console& console) {
  program_setting(serdemo, console, "Programming MODE for Gauss-DC...\n", MODE1);
  program_setting(serdemo, console, "Programming RANGE for 3 KG...\n", RANGE1_3KG);
  program_setting(serdemo, console, "Programming PEAK HOLD off...\n", PEAK1_OFF);
  program_setting(serdemo, console,
                  "Programming DISPLAY FORMAT, bargraph, digits and backlight on...\n", DISPLAY1);
}

void measure_until_key(Serdemo& serdemo, Console& console) {
  console.clrscr();
  console.puts_raw("Acquiring field measurements from Gaussmeter...\n");
  console.puts_raw("       Press any key to terminate.\n");
  pause(console, 2000);
  // The key is tested before each measurement and left waiting; a key
  // pressed during a measurement is seen when its exchanges are done.
  while (!console.kbhit()) serdemo.GM_setup(MEASURE1, 0);
  stop_if_interrupted();  // kbhit() also reports a pending interrupt
}

// An interrupted run gives the front panel back with a single exchange,
// so that the program still ends promptly with no meter on the line.
int end_interrupted(Serdemo& serdemo, Console& console, bool panel_may_be_locked) {
  int signal_number = take_interrupt();
  if (panel_may_be_locked) {
    console.puts_raw("Unlocking front panel of Gaussmeter...\n");
    try {
      // An exchange the interrupt cut short may still have its reply on
      // the way; the unlock must not read it as its own echo.
      serdemo.discard_input(kQuietBeforeUnlock);
      serdemo.exchange_once(LOCK_OFF, 1);
    } catch (const Interrupted&) {
      // A second signal cuts the unlock short; the first one still ends the run.
    }
  }
  return interrupt_exit_status(signal_number);
}

}  // namespace

int run_demonstration(Serdemo& serdemo, BiosSerial& bios, Console& console) {
  bool panel_may_be_locked = false;
  try {
    show_help_screens(console);

    // COM1 at 9600 baud, odd parity, 1 stop bit, 7 data bits. For another
    // port change kCom1 (serial_link.h); for another format change
    // kCom1Settings (demonstration.h) and the meter's COMMUNICATIONS
    // FORMAT menu to match. The BIOS result is not needed.
    bios.int14(kBiosComInit, kCom1, kCom1Settings);

    console.puts_raw("Locking out front panel...\n");
    panel_may_be_locked = true;
    serdemo.GM_setup(LOCK_ON, 1);
    serdemo.GM_setup(LOCK_ON, 1);

    set_up_meter(serdemo, console);
    measure_until_key(serdemo, console);

    console.puts_raw("Unlocking front panel of Gaussmeter...\n");
    serdemo.GM_setup(LOCK_OFF, 1);
    panel_may_be_locked = false;
    pause(console, 2000);
    console.clrscr();
    return 0;
  } catch (const Interrupted&) {
    return end_interrupted(serdemo, console, panel_may_be_locked);
  }
}

}  // namespace gm::serdemo
