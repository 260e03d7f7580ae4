// caldump's own reports, for several simulated meters, read back by
// gmreport to the values the meters' EEPROMs hold.
//
// Each meter is described here, its factors made by a rule of the test;
// the expected tables follow from the EEPROM map as the meter's documents
// give it: range matching 3G to 30kG with the 30kG factor also for 300kG
// and 3MG, the 30kG linearity also for the 300kG and 3MG ranges, and with
// a layout word other than 1171 reversibility and linearity at 1.0. An
// absent channel, and a channel without a probe, read as such.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tests/e2e/gmreport_e2e.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

struct Channel {
  bool present = true;
  bool probe = true;
  int layout = 1171;
  int seed = 0;  // makes the factors of one channel unlike another's
  std::string model = "HPT-4812A";
  unsigned long serial = 1042387;
  std::string raw_bytes;  // TOML entries for `bytes = [...]` of the meter EEPROM
};

struct Meter {
  const char* name;
  const char* model;
  bool over_pty;
  std::vector<Channel> channels;
};

// A word factor: four decimals within 0.99 to 1.01.
double word_factor(int table, int pair, int seed) {
  return (10000 + (pair * 37 + table * 11 + seed * 5) % 200 - 100) / 10000.0;
}
// A float factor: six decimals within 0.999 to 1.001.
double float_factor(int table, int pair, int seed) {
  return 1 + ((pair * 53 + table * 7 + seed * 13) % 2000 - 1000) * 1e-6;
}

std::string list(int count, int table, int seed, bool word) {
  std::string text = "[";
  for (int k = 0; k < count; ++k) {
    char value[32];
    std::snprintf(value, sizeof value, word ? "%.4f" : "%.6f",
                  word ? word_factor(table, k, seed) : float_factor(table, k, seed));
    text += std::string(k ? ", " : "") + value;
  }
  return text + "]";
}

// Table numbers of the description's lists, for the rule above.
enum {
  kMatching,
  kFrequency,
  kLin3G,
  kLin30G,
  kLin300G,
  kLin3kG,
  kLin30kG,
  kRev,
  kProbeLin,
  kProbeFreq
};

std::string description(const Meter& meter) {
  std::string toml = std::string("model = \"") + meter.model + "\"\n";
  for (const Channel& c : meter.channels) {
    toml += "[[channel]]\n";
    if (!c.present) {
      toml += "present = false\n";
      continue;
    }
    int s = c.seed;
    toml += "[channel.meter]\n";
    toml += "matching = " + list(5, kMatching, s, false) + "\n";
    toml += "frequency = " + list(41, kFrequency, s, false) + "\n";
    toml += "layout = " + std::to_string(c.layout) + "\n";
    const char* ranges[] = {"3G", "30G", "300G", "3kG", "30kG"};
    for (int r = 0; r < 5; ++r) {
      toml += std::string("linearity_") + ranges[r] + " = " + list(11, kLin3G + r, s, true) + "\n";
    }
    toml += "reversibility = " + list(7, kRev, s, true) + "\n";
    if (!c.raw_bytes.empty()) toml += "bytes = [" + c.raw_bytes + "]\n";
    if (c.probe) {
      toml += "[channel.probe]\nmodel = \"" + c.model + "\"\nserial = " + std::to_string(c.serial) +
              "\n";
      toml += "linearity = " + list(39, kProbeLin, s, true) + "\n";
      toml += "frequency = " + list(16, kProbeFreq, s, true) + "\n";
    }
  }
  return toml;
}

// The factors each report table must hold, by the EEPROM map.
std::map<std::string, std::vector<double>> expected_tables(const Channel& c) {
  auto values = [&](int count, int table, bool word) {
    std::vector<double> v;
    for (int k = 0; k < count; ++k) {
      v.push_back(word ? word_factor(table, k, c.seed) : float_factor(table, k, c.seed));
    }
    return v;
  };
  std::map<std::string, std::vector<double>> t = {
      {"probe_lin", std::vector<double>(39, 1.0)}, {"probe_freq", std::vector<double>(16, 1.0)},
      {"chan_freq", std::vector<double>(41, 1.0)}, {"chan_match", std::vector<double>(7, 1.0)},
      {"chan_rev", std::vector<double>(7, 1.0)},
  };
  for (int r = 1; r <= 7; ++r) t["chan_lin" + std::to_string(r)] = std::vector<double>(11, 1.0);
  if (!c.present) return t;
  std::vector<double> matching = values(5, kMatching, false);
  t["chan_match"] = {matching[0], matching[1], matching[2], matching[3],
                     matching[4], matching[4], matching[4]};
  t["chan_freq"] = values(41, kFrequency, false);
  if (c.layout == 1171) {
    t["chan_rev"] = values(7, kRev, true);
    for (int r = 0; r < 4; ++r)
      t["chan_lin" + std::to_string(r + 1)] = values(11, kLin3G + r, true);
    for (const char* name : {"chan_lin5", "chan_lin6", "chan_lin7"}) {
      t[name] = values(11, kLin30kG, true);
    }
  }
  if (c.probe) {
    t["probe_lin"] = values(39, kProbeLin, true);
    t["probe_freq"] = values(16, kProbeFreq, true);
  }
  return t;
}

// Erased (all 0xFF) at the 3G matching factor: a NaN; +infinity at 30G
// and -infinity at 300G.
const char* kNonFiniteMatching =
    "{ address = 56, values = [0xFF, 0xFF, 0xFF, 0xFF] }, "
    "{ address = 52, values = [0x00, 0x00, 0x80, 0x7F] }, "
    "{ address = 48, values = [0x00, 0x00, 0x80, 0xFF] }";

Channel with_probe(int seed, const std::string& model, unsigned long serial, int layout = 1171) {
  Channel c;
  c.seed = seed;
  c.model = model;
  c.serial = serial;
  c.layout = layout;
  return c;
}

Channel without_probe(int seed, const std::string& raw_bytes) {
  Channel c;
  c.probe = false;
  c.seed = seed;
  c.raw_bytes = raw_bytes;
  return c;
}

Channel absent() {
  Channel c;
  c.present = false;
  return c;
}

const Meter kMeters[] = {
    {"three probes over a pseudo-terminal",
     "SERIES-7400",
     true,
     {with_probe(1, "HPT-4812A", 1042387), with_probe(2, "HPT-4812B", 65536),
      with_probe(3, "HPX-0930", 4294967295)}},
    {"one channel", "MODEL-7100", false, {with_probe(4, "HPS-71", 5)}},
    {"no probe, absent, older layout",
     "SERIES-7400",
     false,
     {without_probe(5, kNonFiniteMatching), absent(), with_probe(6, "ABCDEFGHIJKL", 100000, 1170)}},
};

TEST(GmreportRoundTrip, CaldumpReportsReadBackToTheEepromValues) {
  for (const Meter& meter : kMeters) {
    SCOPED_TRACE(meter.name);
    TempDir dir("gmreport-roundtrip");
    std::string toml = dir.write("meter.toml", description(meter));
    ASSERT_TRUE(
        unload_reports(toml, dir.path(), {"one.dat", "two.dat", "three.dat"}, meter.over_pty));
    ChildResult exported =
        run_gmreport({"export", "--format=json", "one.dat", "two.dat", "three.dat"}, dir.path());
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    nlohmann::json reports = nlohmann::json::parse(exported.out);
    ASSERT_EQ(reports.size(), 3u);
    for (std::size_t c = 0; c < 3; ++c) {
      SCOPED_TRACE("channel " + std::to_string(c + 1));
      // Channels a description leaves out are absent.
      Channel channel = c < meter.channels.size() ? meter.channels[c] : absent();
      const nlohmann::json& r = reports[c];
      EXPECT_EQ(r["channel"], c + 1);
      const char* state = !channel.present ? "absent" : channel.probe ? "probe" : "no probe";
      EXPECT_EQ(r["channel_state"], state);
      if (channel.present && channel.probe) {
        EXPECT_EQ(r["probe_model"], channel.model);
        EXPECT_EQ(r["probe_serial"], std::to_string(channel.serial));
      } else {
        EXPECT_TRUE(r["probe_model"].is_null());
        EXPECT_TRUE(r["probe_serial"].is_null());
      }
      for (const auto& [name, factors] : expected_tables(channel)) {
        const nlohmann::json& pairs = r["tables"][name]["pairs"];
        ASSERT_EQ(pairs.size(), factors.size()) << name;
        for (std::size_t k = 0; k < factors.size(); ++k) {
          if (!channel.raw_bytes.empty() && name == "chan_match" && k < 3) continue;
          ASSERT_TRUE(pairs[k]["factor"].is_number()) << name << " " << k;
          // Six decimals in the file: within half a unit of the last.
          EXPECT_NEAR(pairs[k]["factor"].get<double>(), factors[k], 5e-7) << name << " " << k;
        }
      }
      if (!channel.raw_bytes.empty()) {
        const nlohmann::json& match = r["tables"]["chan_match"]["pairs"];
        EXPECT_EQ(match[0]["factor"], "nan");
        EXPECT_EQ(match[1]["factor"], "inf");
        EXPECT_EQ(match[2]["factor"], "-inf");
      }
    }
  }
}

}  // namespace
}  // namespace gm::e2e
