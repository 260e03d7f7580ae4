/*
 * Timed wait that a predicate can end early.
 */
#include "platform/condition_event.h"

namespace gm {

bool ConditionEvent::block_for(std::chrono::nanoseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // On timeout, came_ is checked once more.
  return changed_.wait_for(lock, timeout, came_);
}

}  // namespace gm
