/*
 * Turns description text into an instrument, a fault plan and a seed, or into an error with file,
 * line and reason. load_description_file() refuses what it finds not to be a regular file, reads
 * the rest whole and hands the text to parse_description(), which runs the TOML parser and then
 * read_description(). The readers report by throwing BadField; parse_description() turns that and
 * the parser's own error into a result, so callers look at description instead of catching these.
 */
#include "meter/description_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "meter/channel_tables.h"
#include "meter/fault_tables.h"
#include "meter/toml_fields.h"

namespace gm::meter {
namespace {

Description read_description(const toml::table& root) {
  check_keys(root, {"model", "seed", "line", "channel", "faults"}, "the description");
  Description d;
  std::string model = get_string(root, "model").value_or("SERIES-7400");
  if (model != "SERIES-7400" && model != "MODEL-7100") {
    bad(*root.get("model"), "unknown model \"" + model + "\" (SERIES-7400 or MODEL-7100)");
  }
  // Assigns the whole instrument, so it must come before the line settings and channels, which
  // would otherwise be lost; read_channels() also takes the channel limit and model name from it.
  d.instrument = blank_instrument(model == "MODEL-7100" ? Model::kModel7100 : Model::kSeries7400);
  d.seed = static_cast<std::uint64_t>(get_integer(root, "seed", 0, INT64_MAX, 1));
  if (const toml::table* line = sub_table(root, "line")) {
    check_keys(*line, {"format", "pace"}, "[line]");
    if (std::optional<std::string> format = get_string(*line, "format")) {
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
    toml::table root = toml::parse(text, name);
    // Assigned only once read_description() has returned, so a BadField leaves description empty,
    // as the result type promises.
    result.description = read_description(root);
    result.description->instrument.source = name;
  } catch (const toml::parse_error& e) {
    result.error = {name, static_cast<int>(e.source().begin.line), std::string(e.description()),
                    DescriptionFault::kMalformed};
  } catch (const BadField& e) {
    result.error = {name, e.line, e.reason, DescriptionFault::kMalformed};
  }
  return result;
}

DescriptionResult load_description_file(const std::string& path) {
  // Looked at before the open: opening a FIFO, or a serial device without
  // carrier, for reading waits for the other side. A directory would open
  // as a stream that reads nothing, served as an empty meter.
  std::error_code status_error;
  std::filesystem::file_type type = std::filesystem::status(path, status_error).type();
  // status() follows links, so a link to a regular file passes. If the lookup itself fails, as for
  // a missing path, the open below is left to fail and supply the reason.
  if (!status_error && type != std::filesystem::file_type::regular) {
    DescriptionResult result;
    result.error = {path, 0,
                    type == std::filesystem::file_type::directory ? std::strerror(EISDIR)
                                                                  : "not a regular file",
                    DescriptionFault::kUnreadable};
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    DescriptionResult result;
    result.error = {path, 0, std::strerror(errno), DescriptionFault::kUnreadable};
    return result;
  }
  std::ostringstream text;
  // An empty file gives empty text, which parses as a SERIES-7400 with every channel absent.
  text << in.rdbuf();
  return parse_description(text.str(), path);
}

}  // namespace gm::meter
