/*
 * Turns typed readings, gaps and events into ordered JSON objects, and converts the values in them
 * between their in-memory and written forms: UTC times, seconds in whole microseconds, raw reply
 * bytes. A Record keeps its members in the order they are first assigned, so the order of the
 * assignments is the order in the log. parse_utc_text() reads back what utc_text() writes, and
 * raw_bytes() undoes raw_text().
 */
#include "gmlog/records.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace gm::gmlog {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian), and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from 1 March, which puts the leap day last, so January and February belong
  // to the year before. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and
  // 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  auto yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// No channel is written as an explicit null, so the member is present in every gap and event.
Record channel_member(const RecordChannel& channel) {
  return channel ? Record(*channel) : Record(nullptr);
}

}  // namespace

Record to_record(const ReadingRecord& reading) {
  Record r = Record::object();
  r["type"] = "reading";
  r["seq"] = reading.seq;
  r["channel"] = reading.channel;
  r["channel_seq"] = reading.channel_seq;
  r["utc"] = reading.utc;
  r["t"] = reading.t;
  r["round_trip"] = reading.round_trip;
  r["raw"] = raw_text(reading.raw);
  // A reading without a value keeps the member as null; its status says why.
  r["value"] = reading.value ? Record(*reading.value) : Record(nullptr);
  r["unit"] = reading.unit;
  r["status"] = reading.status;
  return r;
}

Record to_record(const GapRecord& gap) {
  Record r = Record::object();
  r["type"] = "gap";
  r["seq"] = gap.seq;
  r["channel"] = channel_member(gap.channel);
  r["channel_seq"] = gap.channel_seq;
  r["utc"] = gap.utc;
  r["t"] = gap.t;
  r["end_utc"] = gap.end_utc;
  r["end_t"] = gap.end_t;
  r["reason"] = gap.reason;
  return r;
}

Record to_record(const EventRecord& event) {
  Record r = Record::object();
  r["type"] = "event";
  r["seq"] = event.seq;
  r["channel"] = channel_member(event.channel);
  r["channel_seq"] = event.channel_seq;
  r["utc"] = event.utc;
  r["t"] = event.t;
  r["kind"] = event.kind;
  r["detail"] = event.detail;
  return r;
}

std::string utc_text(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  auto us = duration_cast<microseconds>(time.time_since_epoch()).count();
  std::int64_t seconds = us / 1000000, fraction = us % 1000000;
  // Division truncates toward zero, so a time before 1970 leaves a negative fraction and a second
  // is borrowed. One microsecond before 1970 gives seconds -1 and fraction 999999; the rounding
  // down below then picks day -1 and in_day 86399, which is 1969-12-31T23:59:59.999999Z.
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  sys_days day{days{seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400}};
  std::int64_t in_day =
      seconds - duration_cast<std::chrono::seconds>(day.time_since_epoch()).count();
  year_month_day ymd{day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06dZ", int{ymd.year()},
                unsigned{ymd.month()}, unsigned{ymd.day()}, static_cast<int>(in_day / 3600),
                static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60),
                static_cast<int>(fraction));
  return text;
}

std::optional<std::chrono::system_clock::time_point> parse_utc_text(std::string_view text) {
  // The length is tested first, which keeps the fixed offsets here and in number() inside the
  // text.
  if (text.size() != 27 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.' || text[26] != 'Z')
    return std::nullopt;
  auto number = [&](std::size_t at, std::size_t length, std::int64_t* out) {
    std::int64_t n = 0;
    for (std::size_t i = at; i < at + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      n = n * 10 + (text[i] - '0');
    }
    *out = n;
    return true;
  };
  std::int64_t y, mo, d, h, mi, s, us;
  if (!number(0, 4, &y) || !number(5, 2, &mo) || !number(8, 2, &d) || !number(11, 2, &h) ||
      !number(14, 2, &mi) || !number(17, 2, &s) || !number(20, 6, &us))
    return std::nullopt;
  // A second of 60 is let through for leap seconds; the sum below makes it the first second of the
  // next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  // Beyond these years the count of nanoseconds since 1970 overflows.
  if (y < 1678 || y > 2261) return std::nullopt;
  std::int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  std::int64_t total = ((days * 24 + h) * 60 + mi) * 60 + s;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::microseconds(total * 1000000 + us)));
}

// Rounds to nearest, where utc_text() truncates: 0.1234567 becomes 0.123457.
double whole_microseconds(double seconds) { return std::round(seconds * 1e6) / 1e6; }

std::string raw_text(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      text += c;
    } else {
      // Codes 0x80 to 0xFF take two bytes in UTF-8: 0xE9 becomes 0xC3 0xA9.
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::string raw_bytes(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    // Only the lead bytes 0xC0 to 0xC3 carry codes up to 0xFF, so 0xC3 0xA9 is joined to 0xE9
    // again. Other bytes, and a lead byte at the very end, are copied as they are.
    if (b >= 0xC0 && b <= 0xC3 && i + 1 < text.size()) {
      bytes +=
          static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

}  // namespace gm::gmlog
