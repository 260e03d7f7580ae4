// Meter code that breaks the layering: it sleeps through the host's
// backend itself instead of through the clock it is handed.
#include <chrono>

#include "platform/interrupts.h"

namespace gm::meter {

void wait_a_character_time() { sleep_unless_interrupted(std::chrono::microseconds(1042)); }

}  // namespace gm::meter
