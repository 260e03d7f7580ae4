// A small program on the console services, run by the terminal tests on a
// pseudo-terminal or in tmux. The first argument picks what it does:
//   wait       take the keyboard, hide the cursor, high intensity, print
//              "ready", then end through exit() once an interrupt is seen
//   stuck      the same, but never look at the interrupt flag
//   exit       take the keyboard, print "ready", exit(3) from deep inside
//   keys       print the code of every key in hex until 'q'
//   screen     draw a box at row 2 in high intensity, wait for a key, end
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/console.h"
#include "platform/interrupts.h"
#include "platform/terminal_console.h"

namespace {

class SleepClock : public gm::Clock {
 public:
  void delay(unsigned ms) override {
    timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
  }
  gm::DosDateTime now() override { return {}; }
  gm::MonotonicClock& monotonic() override { return host_; }

 private:
  gm::HostClock host_;
};

void take_screen(gm::Console& console) {
  console._setcursortype(gm::_NOCURSOR);
  console.highvideo();
  console.printf("ready\n");
}

[[noreturn]] void end_deep_inside() { std::exit(3); }

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  gm::TerminalConsole device;
  SleepClock clock;
  gm::Console console(device, clock);

  if (std::strcmp(mode, "wait") == 0 || std::strcmp(mode, "stuck") == 0) {
    take_screen(console);
    bool stuck = std::strcmp(mode, "stuck") == 0;
    while (stuck || gm::pending_interrupt() == 0) clock.delay(5);
    std::exit(gm::interrupt_exit_status(gm::pending_interrupt()));
  }
  if (std::strcmp(mode, "exit") == 0) {
    take_screen(console);
    end_deep_inside();
  }
  if (std::strcmp(mode, "keys") == 0) {
    console.printf("ready\n");
    for (;;) {
      int key = console.getch();
      console.printf("%02X\n", key);
      if (key == 'q' || gm::pending_interrupt() != 0) return 0;
    }
  }
  if (std::strcmp(mode, "screen") == 0) {
    console.clrscr();
    console._setcursortype(gm::_NOCURSOR);
    console.gotoxy(5, 2);
    console.highvideo();
    console.printf("\xC9\xCD\xCD\xBB \xBA\xBA \xC8\xCD\xCD\xBC");
    console.normvideo();
    console.gotoxy(1, 4);
    console.printf("Press any key to continue.....");
    while (console.kbhit() == 0) clock.delay(2);
    console.getch();
    console.gotoxy(1, 5);
    console.printf("done\n");
    console._setcursortype(gm::_NORMALCURSOR);
    return 0;
  }
  std::fprintf(stderr, "console_child: unknown mode \"%s\"\n", mode);
  return 64;
}
