#include "caldump/run_sequence.h"

#include <optional>
#include <string>

#include "caldump/caldump.h"
#include "caldump/channel_unload.h"
#include "caldump/eeprom_readout.h"
#include "caldump/report_files.h"
#include "calibration/verified_reading.h"
#include "common/cli/exit_status.h"
#include "common/gm_commands.h"
#include "platform/interrupts.h"

namespace gm::caldump {
namespace {

constexpr std::size_t kChannelPosition = 4;

void set_up_port(Caldump& cd) {
  cd.COMRBR = cd.COMPORT;
  cd.COMTHR = cd.COMPORT;
  cd.COMLSR = static_cast<std::uint16_t>(cd.COMPORT + 5);
  cd.SETTINGS =
      static_cast<std::uint8_t>(cd.com_baud | cd.com_parity | cd.com_length | cd.com_stop);
  // The BIOS's returned status tells nothing the exchanges will not.
  cd.bios.int14(kBiosComInit, static_cast<std::uint16_t>(cd.COMM), cd.SETTINGS);
}

bool enter_test_mode(Caldump& cd) {
  // An interrupt before TEST goes out ends the run with nothing to undo.
  if (int signal_number = pending_interrupt(); signal_number != 0) throw Interrupted{signal_number};
  // A TEST whose every echo was lost may still have reached the meter.
  cd.test_mode = true;
  return GM_setup(cd, TEST, 1) == 0 && GM_setup(cd, TEST, 1) == 0;
}

// One STATUS exchange: its flags character, or nullopt when it failed.
std::optional<std::uint8_t> read_status_once(Caldump& cd) {
  if (GM_setup(cd, cd.STATUS, 0) != 0) return std::nullopt;
  return static_cast<std::uint8_t>(cd.GM_response[kStatusFlagsPosition]);
}

// The exchange between two verified readings of a status: a TEST, which
// the meter in test mode only echoes.
void separate_by_test(Caldump& cd) { GM_setup(cd, TEST, 1); }

// The flags character of the channel's STATUS reply; nullopt when the
// exchange failed (or, verified, the run gave up: verified_reading.h).
std::optional<unsigned char> read_status_flags(Caldump& cd) {
  if (!cd.verify) return read_status_once(cd);
  ValueReadings readings;
  readings.read = cd.STATUS;
  readings.extra_lead = kStatusExtraLead;
  VerifyRun run = verify_run(cd);
  return read_verified(
      run, std::move(readings), [&] { return read_status_once(cd); },
      [&] { separate_by_test(cd); });
}

// --verify: every value taken held to the bar the whole run has earned,
// before any report is written. False, with error 2 reported, when a
// reading failed or the run gave up.
bool recheck_values(Caldump& cd) {
  if (!cd.verify) return true;
  auto read_of = [&](const std::string& read) -> std::optional<std::uint8_t> {
    if (read.starts_with("$*ST")) {
      read.copy(cd.STATUS, sizeof cd.STATUS - 1);
      return read_status_once(cd);
    }
    return read_eeprom_byte_again(cd, read);
  };
  VerifyRun run = verify_run(cd);
  if (recheck_taken_values(run, read_of, [&] { separate_by_test(cd); })) return true;
  cd.ERROR_CODE = kExitNotAnswering;
  report_error(cd);
  return false;
}

// False when the channel loop must stop; ERROR_CODE says why.
bool unload_channels(Caldump& cd) {
  for (cd.CHANNEL = '1'; cd.CHANNEL <= '3'; ++cd.CHANNEL) {
    cd.STATUS[kChannelPosition] = cd.CHANNEL;
    cd.EEPROM_READ[kChannelPosition] = cd.CHANNEL;
    std::optional<unsigned char> flags = read_status_flags(cd);
    if (!flags) {
      cd.ERROR_CODE = kExitNotAnswering;
      report_error(cd);
      return false;
    }
    unload_channel(cd, (*flags & kChannelPresentBit) != 0, (*flags & kProbePresentBit) != 0);
    if (cd.ERROR_CODE == kExitNotAnswering) {
      report_error(cd);
      return false;
    }
  }
  return true;
}

void run_steps(Caldump& cd) {
  cd.ERROR_CODE = 0;
  display_logo(cd);
  display_link_message(cd);
  set_up_port(cd);
  if (!enter_test_mode(cd)) {
    cd.ERROR_CODE = kExitNoLink;
    report_error(cd);
    return;
  }
  copy_channel_defaults(cd);
  if (unload_channels(cd) && recheck_values(cd)) write_channel_files(cd);
}

// One NOTEST exchange if the meter may be in test mode: the last words of
// a run that is giving up or was interrupted, bounded by one reply wait.
void leave_test_mode_once(Caldump& cd) {
  if (!cd.test_mode) return;
  // The reply of an exchange cut short may still be on its way; NOTEST
  // must not take it for its own.
  discard_input(cd, kQuietBeforeRetry);
  GM_attempt(cd, NOTEST, 0);
  cd.test_mode = false;
}

// The interrupted run's last words, cut short by a second interrupt.
int end_interrupted(Caldump& cd) {
  int signal_number = take_interrupt();
  try {
    leave_test_mode_once(cd);
  } catch (const Interrupted&) {
    take_interrupt();
  }
  restore_cursor(cd);
  return interrupt_exit_status(signal_number);
}

// A give-up that skips the normal end (no link, a failed EEPROM read):
// the meter is still taken out of test mode, once. An interrupt during
// that NOTEST makes the run an interrupted one.
int end_giving_up(Caldump& cd, int status) {
  try {
    leave_test_mode_once(cd);
  } catch (const Interrupted& interrupted) {
    take_interrupt();
    restore_cursor(cd);
    return interrupt_exit_status(interrupted.signal_number);
  }
  restore_cursor(cd);
  return status;
}

}  // namespace

int run_caldump(Caldump& cd) {
  try {
    run_steps(cd);
    if (cd.ERROR_CODE == kExitNoLink) return end_giving_up(cd, kExitNoLink);
    GM_setup(cd, NOTEST, 0);  // its result changes nothing
    cd.test_mode = false;
    restore_cursor(cd);
    return cd.ERROR_CODE;
  } catch (const ImmediateStop& stop) {
    return end_giving_up(cd, stop.exit_status);
  } catch (const Interrupted&) {
    return end_interrupted(cd);
  }
}

}  // namespace gm::caldump
