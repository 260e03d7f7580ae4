/*
 * Turns the bytes of a channel report into a Report, or into the first line that does not fit and
 * what belonged there. read_report_file collects the bytes and hands them to parse_report, which
 * keeps them in the result and runs a Parser over a view of them. The Parser draws lines one at a
 * time, the header first and then each table's section, and gives up at the first failure. Its
 * steps share the text last expected and one error record, so a line has to be fetched before it
 * can be judged.
 */
#include "gmreport/report_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "gmreport/exit_status.h"
#include "gmreport/report_layout.h"
#include "gmreport/text_escape.h"

namespace gm::gmreport {
namespace {

constexpr std::string_view kChannelPrefix = "GAUSSMETER CHANNEL-";
constexpr std::string_view kModelPrefix = "PROBE MODEL: ";
constexpr std::string_view kSerialPrefix = "  PROBE SERIAL: ";
constexpr std::size_t kModelMaxLength = 12;   // characters the probe EEPROM holds
constexpr std::size_t kSerialMaxDigits = 10;  // an unsigned 32-bit number

// The lines of a text, each without its line end.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  // The next line; nullopt at the end of the text.
  std::optional<std::string_view> next() {
    // A line end that closes the text leaves nothing behind it: "A" with its CR LF is one line,
    // not a line and an empty one. The number stays that of the last line returned.
    if (pos_ >= text_.size()) return std::nullopt;
    ++number_;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) {
      unterminated_ = true;
      std::string_view line = text_.substr(pos_);
      pos_ = text_.size();
      return line;
    }
    std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    // At most one CR goes with the LF; a second one stays in the line and makes the comparison
    // with the format fail. An empty line ended by LF alone has no last character to look at and
    // counts as LF only.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    } else {
      lf_only_ = true;
    }
    return line;
  }

  int number() const { return number_; }
  bool lf_only() const { return lf_only_; }
  // The line last returned ran to the end of the text without a line end.
  bool unterminated() const { return unterminated_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int number_ = 0;
  bool lf_only_ = false;
  bool unterminated_ = false;
};

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int number_of(std::string_view digits) {
  int value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Needs a month from 1 to 12, since it indexes the table; parse_date_line tests the month before
// it asks for the days.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// "DATE MM-DD-YYYY   TIME HH:MM" with a date and a time that exist.
std::optional<CalibrationTime> parse_date_line(std::string_view line) {
  constexpr std::string_view kForm = "DATE 00-00-0000   TIME 00:00";
  if (line.size() != kForm.size()) return std::nullopt;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    bool digit = line[i] >= '0' && line[i] <= '9';
    // A 0 in the form stands for any digit and every other character for itself, which fixes the
    // offsets used below: month at 5, day at 8, year at 11, hour at 23, minute at 26.
    if (kForm[i] == '0' ? !digit : line[i] != kForm[i]) return std::nullopt;
  }
  CalibrationTime when;
  when.month = number_of(line.substr(5, 2));
  when.day = number_of(line.substr(8, 2));
  when.year = number_of(line.substr(11, 4));
  when.hour = number_of(line.substr(23, 2));
  when.minute = number_of(line.substr(26, 2));
  if (when.month < 1 || when.month > 12) return std::nullopt;
  if (when.day < 1 || when.day > days_in_month(when.year, when.month)) return std::nullopt;
  if (when.hour > 23 || when.minute > 59) return std::nullopt;
  return when;
}

// A serial text: the decimal digits of an unsigned 32-bit number, no
// leading zeros.
bool valid_serial(std::string_view serial) {
  // Ten digits can exceed 32 bits but not the 64 of the value read below, so the last comparison
  // decides: 4294967295 passes, 4294967296 does not. A single 0 is a valid serial.
  if (!all_digits(serial) || serial.size() > kSerialMaxDigits) return false;
  if (serial.size() > 1 && serial[0] == '0') return false;
  unsigned long long value = 0;
  std::from_chars(serial.data(), serial.data() + serial.size(), value);
  return value <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

std::optional<Factor> parse_factor(std::string_view text) {
  Factor factor;
  factor.text = std::string(text);
  if (text == "nan" || text == "-nan") {
    factor.value = std::numeric_limits<double>::quiet_NaN();
    return factor;
  }
  if (text == "inf" || text == "-inf") {
    factor.value = text[0] == '-' ? -std::numeric_limits<double>::infinity()
                                  : std::numeric_limits<double>::infinity();
    return factor;
  }
  std::string_view unsigned_part = text.substr(text.starts_with('-') ? 1 : 0);
  std::size_t point = unsigned_part.find('.');
  // from_chars alone would take an exponent or fewer decimals, so the shape is checked first.
  // "-1.002500" loses its sign to "1.002500", 8 characters with the point at 1, which leaves 8 - 1
  // - 1 = 6 decimals. ".500000" fails for want of a digit before the point.
  if (point == std::string_view::npos || !all_digits(unsigned_part.substr(0, point)) ||
      unsigned_part.size() - point - 1 != 6 || !all_digits(unsigned_part.substr(point + 1))) {
    return std::nullopt;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), factor.value);
  // Digits of the right shape can still be too large for a double; that is an error here, not an
  // infinity.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return factor;
}

namespace {

class Parser {
 public:
  Parser(std::string_view text, const std::string& name) : lines_(text), name_(name) {}

  std::optional<Report> parse() {
    Report report;
    report.file = name_;
    if (!channel_line(report) || !date_line(report) || !probe_line(report) ||
        !empty_line("an empty line after the probe line")) {
      return std::nullopt;
    }
    const auto& layouts = table_layouts();
    for (std::size_t t = 0; t < layouts.size(); ++t) {
      if (!section(layouts[t], t == 0, report.tables[t])) return std::nullopt;
    }
    if (std::optional<std::string_view> extra = lines_.next()) {
      fail("the end of the report after line " + std::to_string(kReportLines), quoted(*extra));
      return std::nullopt;
    }
    return report;
  }

  const ReadError& error() const { return error_; }
  bool lf_only() const { return lines_.lf_only(); }

 private:
  // The next line, or nullopt after recording what was expected there.
  std::optional<std::string_view> line(const std::string& expected) {
    std::optional<std::string_view> text = lines_.next();
    if (!text) {
      error_.line = lines_.number() + 1;
      fail(expected, "end of file");
      return std::nullopt;
    }
    expected_ = expected;
    return text;
  }

  // After a line's content was found right: it must have had its line end.
  bool ended() {
    // Comes after the content check, so a wrong last line is reported for what it holds and only a
    // right one for its missing line end.
    if (!lines_.unterminated()) return true;
    fail("a line end after " + expected_, "end of file");
    return false;
  }

  // Always returns false, so that a check can record the error and fail in one statement.
  bool fail(const std::string& expected, const std::string& found) {
    if (error_.line == 0) error_.line = lines_.number();
    error_.expected = expected;
    error_.found = found;
    return false;
  }

  bool wrong(std::string_view text) {
    return fail(expected_, text.empty() ? "an empty line" : quoted(text));
  }

  bool channel_line(Report& report) {
    auto text = line("\"GAUSSMETER CHANNEL-\" and a channel digit 1 to 3");
    if (!text) return false;
    if (text->size() != kChannelPrefix.size() + 1 || !text->starts_with(kChannelPrefix) ||
        text->back() < '1' || text->back() > '3') {
      return wrong(*text);
    }
    report.channel = text->back() - '0';
    return ended();
  }

  bool date_line(Report& report) {
    auto text = line("\"DATE MM-DD-YYYY   TIME HH:MM\" with a real date and time");
    if (!text) return false;
    std::optional<CalibrationTime> when = parse_date_line(*text);
    if (!when) return wrong(*text);
    report.when = *when;
    return ended();
  }

  bool probe_line(Report& report) {
    auto text = line(
        "\"PROBE MODEL: \", a model of up to 12 characters, \"  PROBE SERIAL: \" and its serial "
        "number, or \"PROBE MODEL: no probe connected  PROBE SERIAL:  \"");
    if (!text) return false;
    // The serial text never holds the separator, so its last occurrence
    // ends the model, whatever bytes the model holds.
    std::size_t separator = text->rfind(kSerialPrefix);
    // The prefix ends in a blank and the separator begins with two, so they can overlap: in "PROBE
    // MODEL:  PROBE SERIAL: 5" the separator starts at 12, inside the 13 characters of the prefix.
    // Without the last test the model's length would be 12 - 13, which wraps to a huge count.
    if (!text->starts_with(kModelPrefix) || separator == std::string_view::npos ||
        separator < kModelPrefix.size()) {
      return wrong(*text);
    }
    std::string_view model = text->substr(kModelPrefix.size(), separator - kModelPrefix.size());
    std::string_view serial = text->substr(separator + kSerialPrefix.size());
    // The no-probe model is accepted only with the no-probe serial, and any other model needs a
    // valid serial. An empty model passes the length test.
    bool no_probe = model == kNoProbeModel && serial == kNoProbeSerial;
    bool probe = model != kNoProbeModel && model.size() <= kModelMaxLength && valid_serial(serial);
    if (!no_probe && !probe) return wrong(*text);
    report.probe_model = std::string(model);
    report.probe_serial = std::string(serial);
    return ended();
  }

  bool empty_line(const std::string& expected) {
    auto text = line(expected);
    if (!text) return false;
    if (!text->empty()) return wrong(*text);
    return ended();
  }

  bool section(const TableLayout& table, bool first, std::vector<Pair>& pairs) {
    std::string title = std::string("the title \"") + table.title + "\"";
    if (!first && !empty_line("an empty line before " + title)) return false;
    auto text = line(title);
    if (!text) return false;
    if (*text != table.title) return wrong(*text);
    if (!ended() ||
        !empty_line(std::string("an empty line after the title \"") + table.title + "\"")) {
      return false;
    }
    for (std::size_t k = 0; k < table.nominals.size(); ++k) {
      // The comparison covers the padding too, so a nominal value with the right digits in the
      // wrong column is refused. For the field " 30000.0" of 8 characters the blank is at index 8
      // and the factor starts at 9.
      std::string field = nominal_field(table, k);
      auto pair_text = line("pair " + std::to_string(k + 1) + " of \"" + table.title + "\": \"" +
                            field + "\", one blank and a factor with six decimals");
      if (!pair_text) return false;
      if (!pair_text->starts_with(field) || pair_text->size() <= field.size() ||
          (*pair_text)[field.size()] != ' ') {
        return wrong(*pair_text);
      }
      std::optional<Factor> factor = parse_factor(pair_text->substr(field.size() + 1));
      if (!factor) return wrong(*pair_text);
      pairs.push_back({table.nominals[k], std::move(*factor)});
      if (!ended()) return false;
    }
    return true;
  }

  Lines lines_;
  const std::string& name_;
  std::string expected_;
  ReadError error_;
};

}  // namespace

std::string ReadError::message() const {
  if (line == 0) return os_error;
  return file + ":" + std::to_string(line) + ": not a channel report: expected " + expected +
         ", found " + found;
}

ReadResult parse_report(std::string bytes, const std::string& name) {
  ReadResult result;
  // The parser views the bytes where they finally rest, so the move has to come first. They and
  // the LF mark are handed back on failure as well.
  result.bytes = std::move(bytes);
  Parser parser(result.bytes, name);
  result.report = parser.parse();
  result.lf_line_ends = parser.lf_only();
  if (!result.report) {
    result.error = parser.error();
    result.error.file = name;
    result.error.exit_status = kExitNotReport;
  }
  return result;
}

ReadResult read_report_file(const std::string& path) {
  // Reads errno, so it must run before another call can change it; that is why a failed read
  // builds its result before closing the file.
  auto unreadable = [&](const char* what) {
    ReadResult result;
    result.error.file = path;
    result.error.os_error =
        std::string("cannot ") + what + " " + path + ": " + std::strerror(errno);
    result.error.exit_status = kExitNoInput;
    return result;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return unreadable("open");
  std::string bytes;
  char buffer[8192];
  // One byte beyond the limit shows the file is longer than any report.
  while (bytes.size() <= kMaxReportBytes) {
    // A read may return less than the buffer without being the last; only 0 means the end.
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ReadResult result = unreadable("read");
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return parse_report(std::move(bytes), path);
}

std::string lf_warning(const std::string& name) {
  return name +
         ": lines end in LF, not CR LF (the report passed through another tool); read anyway";
}

}  // namespace gm::gmreport
