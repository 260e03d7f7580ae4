#include "hosts/ie488_open.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "common/cli/exit_status.h"
#include "hosts/device_advice.h"
#include "hosts/gpib_address.h"
#include "hosts/host_clock.h"
#include "hosts/simulated_meter.h"
#include "meter/gaussmeter.h"
#include "meter/gpib_sim_bus.h"
#include "platform/host_serial.h"
#include "platform/ie488_stand_in.h"
#include "platform/prologix_controller.h"
#include "platform/prologix_tcp.h"

namespace gm {
namespace {

// Applies to the TCP connection only; the serial device is opened without it.
constexpr std::chrono::milliseconds kConnectTimeout{5000};

// The stand-in together with the controller it drives.
class OwnedStandIn : public Ie488Firmware {
 public:
  explicit OwnedStandIn(std::unique_ptr<GpibController> controller)
      : controller_(std::move(controller)), stand_in_(*controller_) {}
  void call(std::span<std::uint8_t> segment, Ie488Descriptor& command, Ie488Descriptor& io,
            std::uint16_t& error, std::uint16_t board) override {
    stand_in_.call(segment, command, io, error, board);
  }
  std::optional<OsError> lost() const override { return controller_->lost(); }

 private:
  std::unique_ptr<GpibController> controller_;
  Ie488StandIn stand_in_;
};

GpibOpenResult failed(std::string name, std::string error, int exit_status = 1) {
  GpibOpenResult result;
  result.name = std::move(name);
  result.error = std::move(error);
  result.exit_status = exit_status;
  return result;
}

GpibOpenResult open_simulated_bus(const GpibAddress& where, const std::string& name) {
  SimulatedMeterLoad load = load_simulated_meter(where.path);
  if (!load.description) {
    return failed(name, "cannot " + describe(load.error), load.exit_status);
  }
  meter::Description& d = *load.description;
  auto meter =
      std::make_unique<meter::Gaussmeter>(std::move(d.instrument), std::move(d.faults), d.seed);
  if (std::optional<OsError> error = log_to_sim_log(*meter, name, host_clock())) {
    return failed(name, trace_create_failure(*error, "GM_SIM_LOG"), kExitCantCreate);
  }
  GpibOpenResult result;
  result.name = name;
  result.controller = std::make_unique<meter::GpibSimBus>(std::move(meter), name, host_clock());
  return result;
}

// "2 s", "2.5 s": tenths only when there are any.
std::string seconds(std::chrono::milliseconds ms) {
  char text[32];
  long long whole = ms.count() / 1000;
  long long tenths = ms.count() % 1000 / 100;
  if (ms.count() % 1000 != 0) {
    std::snprintf(text, sizeof text, "%lld.%lld s", whole, tenths);
  } else {
    std::snprintf(text, sizeof text, "%lld s", whole);
  }
  return text;
}

// The reason a "++" adapter did not come up, for the person.
std::string open_failure_text(const PrologixOpenFailure& failure) {
  if (failure.lost) return describe(*failure.lost);
  return "no answer to ++ver within " + seconds(failure.waited) +
         "; is it a \"++\" GPIB controller?";
}

GpibOpenResult open_prologix(const GpibAddress& where, const std::string& name,
                             const std::string& other_choice) {
  LineOpenResult opened;
  std::string what;
  if (where.kind == GpibAddress::Kind::kPrologixSerial) {
    opened = open_host_serial(where.path, 0);
    if (opened.error) {
      opened.error->context = "open " + where.path;
      // A serial device gets the advice the COM port programs give.
      what = open_advice(opened.error->error_number, other_choice);
    }
  } else {
    opened = open_prologix_tcp(where.host, where.port, kConnectTimeout);
    what = "; check the address and that the controller is on the network";
  }
  if (!opened.line) {
    std::string reason = opened.error ? describe(*opened.error) : "cannot open " + name;
    return failed(name, "GPIB controller " + name + ": " + reason + what);
  }
  auto controller =
      std::make_unique<PrologixController>(std::move(opened.line), name, host_clock());
  if (std::optional<PrologixOpenFailure> problem = controller->open()) {
    return failed(name, "GPIB controller " + name + ": " + open_failure_text(*problem));
  }
  GpibOpenResult result;
  result.name = name;
  result.controller = std::move(controller);
  return result;
}

}  // namespace

Ie488OpenResult open_ie488_firmware(const std::string& text, const std::string& other_choice) {
  GpibOpenResult opened = open_gpib_controller(text, other_choice);
  Ie488OpenResult result;
  result.name = opened.name;
  result.error = opened.error;
  result.exit_status = opened.exit_status;
  if (opened.controller)
    result.firmware = std::make_unique<OwnedStandIn>(std::move(opened.controller));
  return result;
}

GpibOpenResult open_gpib_controller(const std::string& text, const std::string& other_choice) {
  std::string error;
  std::optional<GpibAddress> where = parse_gpib_address(text, &error);
  if (!where) return failed(text, error);
  if (where->kind == GpibAddress::Kind::kSimulatedBus) return open_simulated_bus(*where, text);
  return open_prologix(*where, text, other_choice.empty() ? "set GM_GPIB" : other_choice);
}

}  // namespace gm
