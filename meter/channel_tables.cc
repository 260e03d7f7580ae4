/*
 * Turns the [[channel]] list of a parsed description into channel state and EEPROM images. Each
 * listed channel goes through its field, its meter table and then, if given, its probe table. The
 * last two start from a nominal calibration, replace the factor lists the table names, write the
 * result into the image and lay raw bytes over it. Wrong input ends in bad(), which throws, so the
 * code after such a call relies on its check having passed.
 */
#include "meter/channel_tables.h"

#include <array>
#include <vector>

#include "meter/eeprom_image.h"
#include "meter/field_tables.h"

namespace gm::meter {
namespace {

// A table of factors: exactly `size` numbers.
template <std::size_t N>
bool get_factors(const toml::table& table, std::string_view key, std::array<double, N>* out) {
  const toml::node* node = table.get(key);
  // An absent key is no error: false tells the caller to keep its defaults, while a wrong kind or
  // length throws.
  if (node == nullptr) return false;
  const toml::array* array = node->as_array();
  if (array == nullptr || array->size() != N) {
    bad(*node, quoted(key) + " must be a list of " + std::to_string(N) + " factors");
  }
  for (std::size_t i = 0; i < N; ++i) (*out)[i] = number_of(*array->get(i), "a factor");
  return true;
}

template <std::size_t N>
void get_floats(const toml::table& table, std::string_view key, std::array<float, N>* out) {
  std::array<double, N> factors{};
  if (!get_factors(table, key, &factors)) return;
  for (std::size_t i = 0; i < N; ++i) (*out)[i] = static_cast<float>(factors[i]);
}

template <std::size_t N>
void get_words(const toml::table& table, std::string_view key, std::array<std::uint16_t, N>* out) {
  std::array<double, N> factors{};
  if (!get_factors(table, key, &factors)) return;
  // This second lookup cannot be null, since get_factors() returned true only after finding an
  // array there; it lets the error point at the offending factor.
  const toml::array& array = *table.get(key)->as_array();
  for (std::size_t i = 0; i < N; ++i) {
    // A word holds factor x 10000, so 1.0234 becomes 10234. 6.5535 gives 65535, the most 16 bits
    // hold; 6.6 comes back empty.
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
    // An absent address gives the fallback -1, a huge value once cast to size_t; the check below
    // refuses such an entry before the address is used.
    auto address = static_cast<std::size_t>(
        get_integer(*t, "address", 0, static_cast<std::int64_t>(image.size()) - 1, -1));
    const toml::node* values = t->get("values");
    if (t->get("address") == nullptr || values == nullptr || !values->is_array())
      bad(entry, "each entry of \"bytes\" needs an address and a list of values");
    for (const toml::node& v : *values->as_array()) {
      if (!v.is_integer() || v.as_integer()->get() < 0 || v.as_integer()->get() > 255)
        bad(v, "a byte value must be a whole number from 0 to 255");
      // Tested for each byte because only the start was range-checked: in an image of n bytes, two
      // values at n - 1 store the first and throw on the second.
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
  // Nominal values first, so a table that names only some factor lists leaves the others at 1.0.
  MeterCalibration c = nominal_meter_calibration();
  get_floats(t, "matching", &c.matching);
  get_floats(t, "frequency", &c.frequency);
  c.layout = static_cast<std::uint16_t>(get_integer(t, "layout", 0, 65535, kLayoutWithTables));
  static const char* const kLinearity[] = {"linearity_3G", "linearity_30G", "linearity_300G",
                                           "linearity_3kG", "linearity_30kG"};
  // kLinearity must keep the range order of c.linearity, 3G first, since r indexes both.
  for (std::size_t r = 0; r < kCalibratedRanges; ++r) get_words(t, kLinearity[r], &c.linearity[r]);
  get_words(t, "reversibility", &c.reversibility);
  write_meter_calibration(c, channel.meter_eeprom);
  // Comes after the calibration so that raw bytes win where both cover an address.
  write_raw_bytes(t, channel.meter_eeprom);
}

void read_probe(const toml::table& t, Channel& channel) {
  check_keys(t, {"model", "serial", "linearity", "frequency", "bytes"}, "[channel.probe]");
  ProbeCalibration c = nominal_probe_calibration();
  c.model = get_string(t, "model").value_or("");
  if (c.model.size() > kModelLength)
    bad(*t.get("model"), "a probe model has at most 12 characters");
  c.serial = static_cast<std::uint32_t>(get_integer(t, "serial", 0, 4294967295LL, 0));
  get_words(t, "linearity", &c.linearity);
  get_words(t, "frequency", &c.frequency);
  // The table's presence alone connects the probe: even an empty [channel.probe] gets nominal
  // factors, an empty model and serial 0.
  channel.probe_connected = true;
  write_probe_calibration(c, channel.probe_eeprom);
  write_raw_bytes(t, channel.probe_eeprom);
}

}  // namespace

void read_channels(const toml::table& root, Instrument& instrument) {
  const toml::node* node = root.get("channel");
  // Cleared before the early return, so a description without any [[channel]] ends with every
  // channel absent.
  for (Channel& c : instrument.channels) c.present = false;
  if (node == nullptr) return;
  const toml::array* list = node->as_array();
  if (list == nullptr) bad(*node, "channels are given as [[channel]] tables");
  if (list->size() > instrument.channels.size()) {
    bad(*list->get(instrument.channels.size()),
        std::string("a ") + model_name(instrument.model) + " has " +
            std::to_string(instrument.channels.size()) + " channel(s)");
  }
  for (std::size_t i = 0; i < list->size(); ++i) {
    const toml::table* t = list->get(i)->as_table();
    if (t == nullptr) bad(*list->get(i), "channels are given as [[channel]] tables");
    check_keys(*t, {"present", "field", "meter", "probe"}, "[[channel]]");
    Channel& channel = instrument.channels[i];
    // Being listed is enough to be present. With present = false the field, meter and probe tables
    // are still read and checked.
    channel.present = get_bool(*t, "present", true);
    // field = 12.5 (a constant), or a [channel.field] table that follows time.
    if (const toml::node* field = t->get("field"); field != nullptr && field->is_table()) {
      channel.scenario = read_field_scenario(*field->as_table());
    } else {
      channel.field_gauss = get_number(*t, "field");
    }
    // Without a [channel.meter] table the meter is calibrated to nominal.
    const toml::table* meter = sub_table(*t, "meter");
    // The empty table makes read_meter() write the nominal calibration, so a listed channel has
    // its meter image filled even without a [channel.meter].
    static const toml::table kNominal;
    read_meter(meter != nullptr ? *meter : kNominal, channel);  // no copy: keeps the lines
    if (const toml::table* probe = sub_table(*t, "probe")) read_probe(*probe, channel);
  }
}

}  // namespace gm::meter
