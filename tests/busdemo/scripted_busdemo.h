// A busdemo run against the scripted firmware, on a recording console and
// clock, as the base of a test fixture: the test scripts `firmware_`, runs
// a part of `demo_` and reads what `device_` and `firmware_` saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "busdemo/busdemo.h"
#include "common/console.h"
#include "tests/busdemo/busdemo_fakes.h"

namespace gm::busdemo::testing {

class ScriptedBusdemo : public ::testing::Test {
 protected:
  KeyScheduleDevice device_;
  RecordingClock clock_;
  Console console_{device_, clock_};
  ScriptedFirmware firmware_;
  NoTrace trace_;
  Busdemo demo_{console_, firmware_, trace_, "scripted", stderr};
};

}  // namespace gm::busdemo::testing
