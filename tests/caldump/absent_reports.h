// A caldump state ready to write its three reports, all of absent channels
// ("no probe connected", the built-in factors), as one.dat, two.dat and
// three.dat in a directory of the test's own.
#pragma once

#include <cstring>
#include <memory>

#include "caldump/caldump.h"
#include "tests/caldump/rig.h"
#include "tests/support/temp_dir.h"

namespace gm::caldump {

struct AbsentReports {
  Rig rig;
  TempDir dir{"caldump-reports"};
  std::unique_ptr<Caldump> cd = rig.make();

  // The reports go to `store` when given, else to the host's files.
  explicit AbsentReports(FileStore* store = nullptr) : cd(rig.make(Rig::quiet(), nullptr, store)) {
    copy_channel_defaults(*cd);
    for (int c = 0; c < 3; ++c) {
      std::strcpy(cd->probe_model[c], "no probe connected");
      std::strcpy(cd->probe_serial[c], " ");
    }
    cd->filename_1 = dir.path("one.dat");
    cd->filename_2 = dir.path("two.dat");
    cd->filename_3 = dir.path("three.dat");
  }
};

}  // namespace gm::caldump
