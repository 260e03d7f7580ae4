// caldump's whole state: the settings, the link's registers and last
// exchange, the EEPROM command, the factor tables and the screen, under the
// names the routines use, plus the services main() hands in. A run builds
// one afresh; a test does the same with fakes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "caldump/command_line.h"
#include "caldump/eeprom_readout.h"
#include "caldump/progress_bar.h"
#include "caldump/report_files.h"
#include "caldump/screens.h"
#include "caldump/uart_link.h"
#include "calibration/calibration_tables.h"
#include "calibration/verified_reading.h"
#include "common/cli/exchange_trace.h"
#include "common/console.h"
#include "platform/bios_serial.h"
#include "platform/clock.h"
#include "platform/file_store.h"
#include "platform/port_io.h"

namespace gm::caldump {

// What a run talks to. `console` may be null in quiet mode, when nothing
// is shown; in display mode it must be given.
struct CaldumpServices {
  PortIo& port_io;
  BiosSerial& bios;
  Console* console;
  Clock& clock;
  ExchangeTrace& trace;
  FileStore& files;       // where the reports are written
  std::string port_name;  // the meter's device, for the trace
};

struct Caldump : CaldumpSettings,
                 UartLinkState,
                 EepromReadoutState,
                 CalibrationTables,
                 ScreenState {
  Caldump(const CaldumpSettings& settings, CaldumpServices services)
      : CaldumpSettings(settings),
        port_io(services.port_io),
        bios(services.bios),
        console(services.console),
        clock(services.clock),
        trace(services.trace),
        files(services.files),
        port_name(std::move(services.port_name)) {}

  std::uint8_t ERROR_CODE = 0;  // 0 success, 1 no link, 2 meter not answering, 3 file error
  char CHANNEL = '1';           // channel being worked on, '1' to '3'
  char STATUS[7] = "$*ST10";    // position 4: the channel digit
  // TEST has gone out and NOTEST has not been accepted since: the meter
  // may be in test mode.
  bool test_mode = false;
  ProgressState progress;
  ReportOutcome reports;              // what the writing phase did
  VerifyState verifying;              // what --verify has seen
  UartEepromLink eeprom_link{*this};  // GM_setup as the shared EEPROM readers ask it

  PortIo& port_io;
  BiosSerial& bios;
  Console* console;
  Clock& clock;
  ExchangeTrace& trace;
  FileStore& files;
  std::string port_name;
};

}  // namespace gm::caldump
