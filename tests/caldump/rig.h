// A caldump state wired to the fakes, built afresh by each test. Quiet mode
// unless a console is given.
#pragma once

#include <memory>

#include "caldump/caldump.h"
#include "tests/caldump/fake_meter.h"

namespace gm::caldump {

inline constexpr DosDateTime kRunTime = {{1990, 14, 5}, {5, 9, 0, 0}};  // 14 May 1990 09:05

struct Rig {
  FakeMeter meter;
  RecordingBios bios;
  RecordingClock clock{kRunTime};
  RecordingTrace trace;
  HostFileStore files;

  // `store` in place of the host's files when given.
  std::unique_ptr<Caldump> make(CaldumpSettings settings = quiet(), Console* console = nullptr,
                                FileStore* store = nullptr) {
    return std::make_unique<Caldump>(settings, CaldumpServices{meter, bios, console, clock, trace,
                                                               store ? *store : files, "fake"});
  }
  static CaldumpSettings quiet() {
    CaldumpSettings s;
    s.DISPLAY_STATUS = 'N';
    return s;
  }
};

}  // namespace gm::caldump
