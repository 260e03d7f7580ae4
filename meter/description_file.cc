/*
 * Turns TOML text into a Description: an instrument with its EEPROM images, a fault plan and a
 * seed. load_description_file() hands a file's text to parse_description(), which runs toml++ and
 * then read_description() over the root table. From there one reader for each kind of table checks
 * the key names, fetches values through the typed getters and fills the instrument or the fault
 * plan. A fault is thrown as Bad with its line and caught in parse_description(), so callers get
 * either a description or an error.
 */
#include "meter/description_file.h"

// The parser's code is compiled here rather than loaded from its shared
// library (see meter/CMakeLists.txt). Numbers are read with from_chars,
// which GCC 12's library has, not through a string stream each; nothing
// here prints TOML, so the formatters stay out.
#define TOML_HEADER_ONLY 1
#define TOML_FLOAT_CHARCONV 1
// These settings work only when they are defined before toml.h is included.
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/program_options.h"
#include "meter/eeprom_image.h"

namespace gm::meter {
namespace {

// A fault in the file: where and why. Thrown inside the loader only.
struct Bad {
  int line;
  std::string reason;
};

// A key as messages show it: "name", in double quotes. Built by appending,
// which GCC 12 at -O3 does not mistake for an overlapping copy.
std::string quoted(std::string_view key) {
  std::string text;
  text.reserve(key.size() + 2);
  text += '"';
  text += key;
  text += '"';
  return text;
}

// toml++ counts lines from 1. The number is what DescriptionError::message() prints after the file
// name.
int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// Being noreturn matters: the getters use a node right after their type check without an else
// branch, and number_of() ends in this call without a return value.
[[noreturn]] void bad(const toml::node& node, std::string reason) {
  throw Bad{line_of(node), std::move(reason)};
}

// Reports the line of the key itself, not of its value. Each reader calls this before it fetches
// anything, so a new key must be added to its reader's list as well as read, or files that use it
// are refused.
void check_keys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                const std::string& where) {
  for (auto&& [key, node] : table) {
    bool known = false;
    for (std::string_view a : allowed) known = known || key.str() == a;
    if (!known)
      throw Bad{static_cast<int>(key.source().begin.line),
                "unknown key \"" + std::string(key.str()) + "\" in " + where};
  }
}

// The getters share one convention: an absent key gives null, the fallback or nullopt, and a value
// of the wrong type throws. Only a key that is present can therefore cause an error here.
const toml::table* sub_table(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return nullptr;
  if (!node->is_table()) bad(*node, quoted(key) + " must be a table");
  return node->as_table();
}

bool get_bool(const toml::table& table, std::string_view key, bool fallback) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return fallback;
  if (!node->is_boolean()) bad(*node, quoted(key) + " must be true or false");
  return node->as_boolean()->get();
}

// Takes TOML integers only, so 5.0 is refused. The bounds are inclusive and apply to values in the
// file; the fallback is returned unchecked, which lets write_raw_bytes() pass -1 with a lower
// bound of 0.
std::int64_t get_integer(const toml::table& table, std::string_view key, std::int64_t low,
                         std::int64_t high, std::int64_t fallback) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return fallback;
  if (!node->is_integer()) bad(*node, quoted(key) + " must be a whole number");
  std::int64_t value = node->as_integer()->get();
  if (value < low || value > high) {
    bad(*node,
        quoted(key) + " must lie between " + std::to_string(low) + " and " + std::to_string(high));
  }
  return value;
}

// Integers are accepted too, so a factor may be written as 1 instead of 1.0. TOML also has nan and
// inf, which pass through here; callers with a range must check it themselves.
double number_of(const toml::node& node, std::string_view what) {
  if (node.is_integer()) return static_cast<double>(node.as_integer()->get());
  if (node.is_floating_point()) return node.as_floating_point()->get();
  bad(node, std::string(what) + " must be a number");
}

std::optional<double> get_number(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::nullopt;
  return number_of(*node, quoted(key));
}

std::optional<std::string> get_string(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::nullopt;
  if (!node->is_string()) bad(*node, quoted(key) + " must be a text in quotes");
  return node->as_string()->get();
}

// A table of factors: exactly `size` numbers.
template <std::size_t N>
bool get_factors(const toml::table& table, std::string_view key, std::array<double, N>* out) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return false;
  const toml::array* array = node->as_array();
  // as_array() gives null for a value that is not a list, so that test must come before size().
  if (array == nullptr || array->size() != N) {
    bad(*node, quoted(key) + " must be a list of " + std::to_string(N) + " factors");
  }
  for (std::size_t i = 0; i < N; ++i) (*out)[i] = number_of(*array->get(i), "a factor");
  return true;
}

// An absent key leaves `out` as it was, which is how the nominal factors survive for tables the
// file does not give.
template <std::size_t N>
void get_floats(const toml::table& table, std::string_view key, std::array<float, N>* out) {
  std::array<double, N> factors{};
  if (!get_factors(table, key, &factors)) return;
  for (std::size_t i = 0; i < N; ++i) (*out)[i] = static_cast<float>(factors[i]);
}

// Reads the factors as doubles and stores them as words of factor x 10000, so 1.025 becomes 10250.
// As in get_floats(), an absent key changes nothing.
template <std::size_t N>
void get_words(const toml::table& table, std::string_view key, std::array<std::uint16_t, N>* out) {
  std::array<double, N> factors{};
  if (!get_factors(table, key, &factors)) return;
  // get_factors() returned true, so the key exists and holds a list of N items. The list is
  // fetched again so that an error can name the line of the very factor that is out of range.
  const toml::array& array = *table.get(key)->as_array();
  for (std::size_t i = 0; i < N; ++i) {
    std::optional<std::uint16_t> word = factor_word(factors[i]);
    if (!word) bad(*array.get(i), "a factor of " + quoted(key) + " must lie between 0 and 6.5535");
    (*out)[i] = *word;
  }
}

// bytes = [{ address = A, values = [b, ...] }]: written over the image last.
void write_raw_bytes(const toml::table& table, std::vector<std::uint8_t>& image) {
  const toml::node* node = table.get("bytes");
  if (node == nullptr) return;
  const toml::array* list = node->as_array();
  if (list == nullptr) bad(*node, "\"bytes\" must be a list of { address, values } tables");
  for (const toml::node& entry : *list) {
    const toml::table* t = entry.as_table();
    if (t == nullptr) bad(entry, "each entry of \"bytes\" must be { address = A, values = [...] }");
    check_keys(*t, {"address", "values"}, "an entry of \"bytes\"");
    // The fallback -1 stands for a missing address and turns into a huge index here. It is not
    // used: the check below throws when the address is absent, before the first byte is written.
    auto address = static_cast<std::size_t>(
        get_integer(*t, "address", 0, static_cast<std::int64_t>(image.size()) - 1, -1));
    const toml::node* values = t->get("values");
    if (t->get("address") == nullptr || values == nullptr || !values->is_array())
      bad(entry, "each entry of \"bytes\" needs an address and a list of values");
    for (const toml::node& v : *values->as_array()) {
      if (!v.is_integer() || v.as_integer()->get() < 0 || v.as_integer()->get() > 255)
        bad(v, "a byte value must be a whole number from 0 to 255");
      // The starting address is already known to lie inside the image, so only a list that is too
      // long gets here. Address 240 with two values fills 240 and 241. Entries are applied in file
      // order, and a later one overwrites an earlier one where they overlap.
      if (address >= image.size()) bad(v, "the bytes run past the end of the EEPROM");
      image[address++] = static_cast<std::uint8_t>(v.as_integer()->get());
    }
  }
}

void read_meter(const toml::table& t, Channel& channel) {
  check_keys(t,
             {"matching", "frequency", "layout", "linearity_3G", "linearity_30G", "linearity_300G",
              "linearity_3kG", "linearity_30kG", "reversibility", "bytes"},
             "[channel.meter]");
  // Starting from nominal values means that an empty table, which read_channels() passes for a
  // channel without [channel.meter], still yields a complete calibration.
  MeterCalibration c = nominal_meter_calibration();
  get_floats(t, "matching", &c.matching);
  get_floats(t, "frequency", &c.frequency);
  c.layout = static_cast<std::uint16_t>(get_integer(t, "layout", 0, 65535, kLayoutWithTables));
  // The names must stay in the order of MeterCalibration::linearity, 3G to 30kG, because the index
  // r picks both the key and the range.
  static const char* const kLinearity[] = {"linearity_3G", "linearity_30G", "linearity_300G",
                                           "linearity_3kG", "linearity_30kG"};
  for (std::size_t r = 0; r < kCalibratedRanges; ++r) get_words(t, kLinearity[r], &c.linearity[r]);
  get_words(t, "reversibility", &c.reversibility);
  write_meter_calibration(c, channel.meter_eeprom);
  // Must follow write_meter_calibration(), which stores the full set of factors and would
  // overwrite raw bytes at the same addresses.
  write_raw_bytes(t, channel.meter_eeprom);
}

void read_probe(const toml::table& t, Channel& channel) {
  check_keys(t, {"model", "serial", "linearity", "frequency", "bytes"}, "[channel.probe]");
  ProbeCalibration c = nominal_probe_calibration();
  c.model = get_string(t, "model").value_or("");
  // Checked here because put_text() would cut a longer model without a word. The key is sure to
  // exist in this branch, since the default model is empty.
  if (c.model.size() > kModelLength)
    bad(*t.get("model"), "a probe model has at most 12 characters");
  // The upper bound is 2^32 - 1, the largest value the four-byte serial field holds.
  c.serial = static_cast<std::uint32_t>(get_integer(t, "serial", 0, 4294967295LL, 0));
  get_words(t, "linearity", &c.linearity);
  get_words(t, "frequency", &c.frequency);
  // The table's presence alone connects the probe; an empty [channel.probe] gives one with nominal
  // factors, serial 0 and an empty model.
  channel.probe_connected = true;
  write_probe_calibration(c, channel.probe_eeprom);
  write_raw_bytes(t, channel.probe_eeprom);
}

void read_channels(const toml::table& root, Instrument& instrument) {
  const toml::node* node = root.get("channel");
  // Clears the flag on all channels first, so that those the file does not list end up absent. A
  // file with no channel at all gives an instrument with none present.
  for (Channel& c : instrument.channels) c.present = false;
  if (node == nullptr) return;
  const toml::array* list = node->as_array();
  if (list == nullptr) bad(*node, "channels are given as [[channel]] tables");
  if (list->size() > instrument.channels.size()) {
    // Indexing with the channel count picks the first table too many, so the error points at its
    // line.
    bad(*list->get(instrument.channels.size()),
        std::string("a ") + model_name(instrument.model) + " has " +
            std::to_string(instrument.channels.size()) + " channel(s)");
  }
  for (std::size_t i = 0; i < list->size(); ++i) {
    const toml::table* t = list->get(i)->as_table();
    if (t == nullptr) bad(*list->get(i), "channels are given as [[channel]] tables");
    check_keys(*t, {"present", "field", "meter", "probe"}, "[[channel]]");
    Channel& channel = instrument.channels[i];
    // Listing a channel makes it present unless it says otherwise. With present = false its meter
    // and probe tables are still checked and written.
    channel.present = get_bool(*t, "present", true);
    channel.field_gauss = get_number(*t, "field");
    // Without a [channel.meter] table the meter is calibrated to nominal.
    const toml::table* meter = sub_table(*t, "meter");
    // Static and empty: each getter in read_meter() finds nothing in it and falls back to the
    // nominal value.
    static const toml::table kNominal;
    read_meter(meter != nullptr ? *meter : kNominal, channel);  // no copy: keeps the lines
    if (const toml::table* probe = sub_table(*t, "probe")) read_probe(*probe, channel);
  }
}

// `rule` is already in the fault plan when this runs. An absent rate or char keeps the value the
// rule holds by then, while command, from, count, delay and position are set on each call.
void read_reply_fault(const toml::table& t, ReplyFaultRule& rule) {
  check_keys(t, {"kind", "command", "from", "count", "rate", "delay_ms", "char", "position"},
             "[[faults.reply]]");
  std::optional<std::string> kind = get_string(t, "kind");
  if (!kind) bad(t, "a reply fault needs a kind");
  if (!parse_reply_fault_kind(*kind, &rule)) {
    bad(*t.get("kind"), "unknown fault kind \"" + *kind +
                            "\" (stray, short, long, drop, slow, noise, parity, framing, overrun)");
  }
  rule.command = get_string(t, "command").value_or("");
  // TOML integers are signed 64-bit, so INT64_MAX is the largest count a file can state and the
  // cast to unsigned loses nothing.
  rule.from = static_cast<std::uint64_t>(get_integer(t, "from", 1, INT64_MAX, 1));
  rule.count = static_cast<std::uint64_t>(get_integer(t, "count", 0, INT64_MAX, 0));
  if (std::optional<double> rate = get_number(t, "rate")) {
    // Written as a negated range test so that nan, which fails both comparisons, is refused as
    // well.
    if (!(*rate >= 0.0 && *rate <= 1.0)) bad(*t.get("rate"), "\"rate\" must lie between 0 and 1");
    rule.rate = *rate;
  }
  rule.delay = std::chrono::milliseconds(get_integer(t, "delay_ms", 0, 3'600'000, 500));
  if (std::optional<std::string> c = get_string(t, "char")) {
    // The size is in bytes, and TOML text is UTF-8, so a character outside ASCII takes two or more
    // and is refused.
    if (c->size() != 1) bad(*t.get("char"), "\"char\" must be one character");
    rule.character = static_cast<std::uint8_t>((*c)[0]);
  }
  rule.position = static_cast<std::size_t>(get_integer(t, "position", 0, 1000, 0));
}

void read_faults(const toml::table& t, FaultPlan& faults) {
  check_keys(t, {"switched_off", "silent_from", "refuse", "reply"}, "[faults]");
  faults.switched_off = get_bool(t, "switched_off", false);
  faults.silent_from = static_cast<std::uint64_t>(get_integer(t, "silent_from", 0, INT64_MAX, 0));
  if (const toml::node* node = t.get("refuse")) {
    if (!node->is_array()) bad(*node, "\"refuse\" must be a list of { channel, eeprom, address }");
    for (const toml::node& entry : *node->as_array()) {
      const toml::table* r = entry.as_table();
      if (r == nullptr) bad(entry, "each refused address is { channel, eeprom, address }");
      check_keys(*r, {"channel", "eeprom", "address"}, "a refused address");
      RefusedAddress refused;
      refused.channel = static_cast<int>(get_integer(*r, "channel", 0, 3, 0));
      // An entry that names no EEPROM means the meter's, and one without a channel gets 0, which
      // stands for any channel.
      std::string eeprom = get_string(*r, "eeprom").value_or("meter");
      if (eeprom != "meter" && eeprom != "probe")
        bad(entry, "\"eeprom\" is \"meter\" or \"probe\"");
      refused.eeprom = eeprom == "meter" ? EepromSelect::kMeter : EepromSelect::kProbe;
      // The address has no default: 0 is an address like any other, so a forgotten key would
      // otherwise refuse that one unnoticed.
      if (r->get("address") == nullptr) bad(entry, "a refused address needs an address");
      refused.address = static_cast<int>(get_integer(*r, "address", 0, 999, 0));
      faults.refused.push_back(refused);
    }
  }
  if (const toml::node* node = t.get("reply")) {
    // This test covers each element, which is why as_table() can be dereferenced in the loop
    // without a check of its own.
    if (!node->is_array_of_tables())
      bad(*node, "reply faults are given as [[faults.reply]] tables");
    for (const toml::node& entry : *node->as_array()) {
      read_reply_fault(*entry.as_table(), faults.replies.emplace_back());
    }
  }
}

Description read_description(const toml::table& root) {
  check_keys(root, {"model", "seed", "line", "channel", "faults"}, "the description");
  Description d;
  std::string model = get_string(root, "model").value_or("SERIES-7400");
  if (model != "SERIES-7400" && model != "MODEL-7100") {
    bad(*root.get("model"), "unknown model \"" + model + "\" (SERIES-7400 or MODEL-7100)");
  }
  // Must come before the line and channel readers: they fill this instrument, and read_channels()
  // takes its channel limit from it. Assigning it later would wipe what they wrote.
  d.instrument = blank_instrument(model == "MODEL-7100" ? Model::kModel7100 : Model::kSeries7400);
  d.seed = static_cast<std::uint64_t>(get_integer(root, "seed", 0, INT64_MAX, 1));
  if (const toml::table* line = sub_table(root, "line")) {
    check_keys(*line, {"format", "pace"}, "[line]");
    if (std::optional<std::string> format = get_string(*line, "format")) {
      // The optional is stored first and tested after. A bad format throws, so the half-filled
      // Description is dropped and the empty value is not seen by a caller.
      d.instrument.line_format = parse_line_format(*format);
      if (!d.instrument.line_format) {
        bad(*line->get("format"), "bad line format \"" + *format + "\" (for example \"9600,8N1\")");
      }
    }
    d.instrument.pace = get_bool(*line, "pace", false);
  }
  read_channels(root, d.instrument);
  if (const toml::table* faults = sub_table(root, "faults")) read_faults(*faults, d.faults);
  return d;
}

}  // namespace

std::string DescriptionError::message() const {
  if (line == 0) return file + ": " + reason;
  return file + ":" + std::to_string(line) + ": " + reason;
}

DescriptionResult parse_description(std::string_view text, const std::string& name) {
  DescriptionResult result;
  try {
    // Both steps sit in one try block: parse() throws parse_error for bad TOML syntax,
    // read_description() throws Bad for sound TOML with wrong content. Both end in exit status 65,
    // and result.description stays empty because the assignment is not reached.
    toml::table root = toml::parse(text, name);
    result.description = read_description(root);
    result.description->instrument.source = name;
  } catch (const toml::parse_error& e) {
    result.error = {name, static_cast<int>(e.source().begin.line), std::string(e.description()),
                    kExitDataError};
  } catch (const Bad& e) {
    result.error = {name, e.line, e.reason, kExitDataError};
  }
  return result;
}

DescriptionResult load_description_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    DescriptionResult result;
    // errno must be read before any other library call can change it.
    result.error = {path, 0, std::strerror(errno), kExitNoInput};
    return result;
  }
  // A directory opens as a stream that reads nothing, which would be served
  // as an empty meter; a FIFO or a device is no description either.
  std::error_code status_error;
  // The error_code form does not throw. If the status cannot be read, the type is not regular
  // either, so the file is refused with exit status 66.
  std::filesystem::file_type type = std::filesystem::status(path, status_error).type();
  if (type != std::filesystem::file_type::regular) {
    DescriptionResult result;
    result.error = {path, 0,
                    type == std::filesystem::file_type::directory ? std::strerror(EISDIR)
                                                                  : "not a regular file",
                    kExitNoInput};
    return result;
  }
  std::ostringstream text;
  // An empty file puts nothing into the stream, and the empty text is then valid TOML: a
  // SERIES-7400 with no channel present.
  text << in.rdbuf();
  return parse_description(text.str(), path);
}

std::optional<LineFormat> parse_line_format(std::string_view text) {
  std::size_t comma = text.find(',');
  // Exactly three characters must follow the comma. In "9600,8N1" the comma is at 4 and the size
  // is 8; a trailing blank makes it 9 and the text is refused.
  if (comma == std::string_view::npos || text.size() != comma + 4) return std::nullopt;
  LineFormat f;
  std::string baud(text.substr(0, comma));
  // At most seven digits keeps the value at or below 9999999, so stoi() cannot overflow, and the
  // digit test rules out signs and blanks, which stoi() would accept.
  if (baud.empty() || baud.size() > 7 || baud.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  f.baud = std::stoi(baud);
  char bits = text[comma + 1], parity = text[comma + 2], stop = text[comma + 3];
  // A rate of 0 passes the digit test and is caught here.
  if (f.baud <= 0 || bits < '5' || bits > '8' || (stop != '1' && stop != '2')) return std::nullopt;
  f.data_bits = bits - '0';
  f.stop_bits = stop - '0';
  switch (parity) {
    case 'N':
    case 'n':
      f.parity = Parity::kNone;
      break;
    case 'O':
    case 'o':
      f.parity = Parity::kOdd;
      break;
    case 'E':
    case 'e':
      f.parity = Parity::kEven;
      break;
    default:
      return std::nullopt;
  }
  return f;
}

std::string line_format_text(const LineFormat& f) {
  const char parity = f.parity == Parity::kNone ? 'N' : f.parity == Parity::kOdd ? 'O' : 'E';
  return std::to_string(f.baud) + "," + std::to_string(f.data_bits) + parity +
         std::to_string(f.stop_bits);
}

}  // namespace gm::meter
