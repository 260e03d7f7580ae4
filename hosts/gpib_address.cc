/*
 * Takes an address text apart by its prefix and fills in a GpibAddress, with parse_tcp handling
 * the host and port. Nothing is opened or looked up here. On failure *error is set and nullopt
 * returned; on success *error is left alone.
 */
#include "hosts/gpib_address.h"

namespace gm {
namespace {

bool is_port(std::string_view text) {
  // Five digits at most keep the value far from overflow. Leading zeros are allowed, so "00080"
  // passes.
  if (text.empty() || text.size() > 5) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

std::optional<GpibAddress> parse_tcp(std::string_view where, std::string* error) {
  GpibAddress parsed;
  parsed.kind = GpibAddress::Kind::kPrologixTcp;
  parsed.port = kPrologixDefaultPort;
  std::string_view port;
  if (!where.empty() && where.front() == '[') {
    std::size_t close = where.find(']');
    if (close == std::string_view::npos) {
      *error = "missing ']' after the IPv6 address";
      return std::nullopt;
    }
    // For "[::1]:1234" the bracket closes at 4, so the host is the three characters "::1" and the
    // rest is ":1234".
    parsed.host = where.substr(1, close - 1);
    std::string_view rest = where.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        *error = "expected ':PORT' after ']'";
        return std::nullopt;
      }
      port = rest.substr(1);
      // A colon with nothing after it is an error, not a request for the default port. The "?"
      // makes is_port refuse it below.
      if (port.empty()) port = "?";
    }
  } else {
    std::size_t colon = where.find(':');
    // A second colon means an IPv6 address without brackets, where host and port cannot be told
    // apart.
    if (colon != std::string_view::npos && where.find(':', colon + 1) != std::string_view::npos) {
      *error = "put an IPv6 address in brackets: prologix:tcp:[ADDRESS]:PORT";
      return std::nullopt;
    }
    parsed.host = where.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = where.substr(colon + 1);
      if (port.empty()) port = "?";
    }
  }
  if (parsed.host.empty()) {
    *error = "no host after prologix:tcp:";
    return std::nullopt;
  }
  if (!port.empty()) {
    if (!is_port(port)) {
      *error = "the port must be a number from 1 to 65535";
      return std::nullopt;
    }
    parsed.port = port;
  }
  return parsed;
}

}  // namespace

std::optional<GpibAddress> parse_gpib_address(std::string_view text, std::string* error) {
  if (text == "sim") return GpibAddress{};
  if (text.substr(0, 4) == "sim:") {
    GpibAddress parsed;
    parsed.path = text.substr(4);
    if (parsed.path.empty()) {
      *error = "no description file after sim:";
      return std::nullopt;
    }
    return parsed;
  }
  // Tested before the plain "prologix:" prefix, which would otherwise take "tcp:HOST" for a serial
  // device.
  if (text.substr(0, 13) == "prologix:tcp:") return parse_tcp(text.substr(13), error);
  // "prologix:" with no device after it falls through to the unknown controller error.
  if (text.substr(0, 9) == "prologix:" && text.size() > 9) {
    GpibAddress parsed;
    parsed.kind = GpibAddress::Kind::kPrologixSerial;
    parsed.path = text.substr(9);
    return parsed;
  }
  *error = "unknown GPIB controller '" + std::string(text) +
           "'; use sim, sim:FILE, prologix:DEVICE or prologix:tcp:HOST[:PORT]";
  return std::nullopt;
}

}  // namespace gm
