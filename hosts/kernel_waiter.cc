#include "hosts/kernel_waiter.h"

#include "platform/interrupts.h"

namespace gm {
namespace {

class KernelWaiter final : public Waiter {
 public:
  void sleep(std::chrono::nanoseconds duration) override { sleep_unless_interrupted(duration); }
};

}  // namespace

Waiter& kernel_waiter() {
  static KernelWaiter waiter;
  return waiter;
}

}  // namespace gm
