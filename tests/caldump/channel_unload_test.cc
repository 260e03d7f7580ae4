/*
 * Runs unload_channel against a fake meter whose EEPROM images hold recognisable values, then
 * checks the factor tables, the probe texts and the number of bytes requested. meter_image and
 * probe_image build the contents, and Unload resets the tables to defaults and selects the channel
 * before each run. Whatever the unload does not read must therefore still hold its default. The
 * command counts prove which parts of the map were read, since one command fetches one byte.
 */
#include "caldump/channel_unload.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/caldump/rig.h"

namespace gm::caldump {
namespace {

// A meter EEPROM where every factor differs, so a wrong address shows.
FakeMeter::Image meter_image(std::uint16_t layout_word) {
  FakeMeter::Image image;
  const float match[] = {1.5f, 1.25f, 1.125f, 1.0625f, 1.03125f};  // 3G to 30kG
  // The match factors lie in descending order: k = 0 is at address 56 and k = 4 at 40.
  for (int k = 0; k < 5; ++k) put_float(image, 56 - 4 * k, match[k]);
  // Steps of 1/64 are exact in a float, so the tests can compare for equality.
  for (int k = 0; k < 41; ++k) put_float(image, 76 + 4 * k, 1.0f + static_cast<float>(k) / 64.0f);
  put_word(image, 242, layout_word);
  // Each word encodes its own address: 256 holds 9256, which is read as 0.9256.
  for (int a = 256; a <= 378; a += 2) put_word(image, a, static_cast<std::uint16_t>(9000 + a));
  return image;
}

// The model must supply 12 bytes, because the loop copies them all without stopping at a zero.
FakeMeter::Image probe_image(const char* model) {
  FakeMeter::Image image;
  for (int i = 0; i < 12; ++i) image[146 + i] = static_cast<std::uint8_t>(model[i]);
  // Low word, then high word: 34464 + 1 * 65536 = 100000, the serial number expected below.
  put_word(image, 2, 34464);
  put_word(image, 4, 1);
  for (int k = 0; k < 39; ++k) put_word(image, 10 + 2 * k, static_cast<std::uint16_t>(10000 + k));
  // Values above 32767 show that the words are taken as unsigned.
  for (int k = 0; k < 16; ++k) put_word(image, 102 + 2 * k, static_cast<std::uint16_t>(65535 - k));
  return image;
}

struct Unload {
  Rig rig;
  std::unique_ptr<Caldump> cd = rig.make();

  void run(char channel, bool present, bool probe) {
    copy_channel_defaults(*cd);
    cd->CHANNEL = channel;
    // The channel digit also has to be set in the command text, where the meter looks for it at
    // position 4.
    cd->EEPROM_READ[4] = channel;
    unload_channel(*cd, present, probe);
  }
  // Rows hold pairs with the nominal value first and the factor second, so pair 3 has its factor
  // at index 7.
  float factor(const float* row, int pair) const { return row[2 * pair + 1]; }
  float word(int w) const { return static_cast<float>(w / 10000.0); }
};

TEST(ChannelUnload, PresentChannelAndProbeFollowTheMap) {
  Unload u;
  u.rig.meter.meter_eeprom[1] = meter_image(1171);
  u.rig.meter.probe_eeprom[1] = probe_image("HALL-X\0abcde");
  u.run('2', true, true);
  const Caldump& cd = *u.cd;
  // The meter gives 20 match, 164 frequency, 2 layout and 124 word-table bytes, 310 in all; the
  // probe adds 12 model, 4 serial, 78 linearity and 32 frequency bytes, 126 more.
  EXPECT_EQ(u.rig.meter.commands.size(), 436u);
  EXPECT_EQ(cd.ERROR_CODE, 0);

  // Five factors are stored for seven entries; the last one serves the final three.
  const float match[] = {1.5f, 1.25f, 1.125f, 1.0625f, 1.03125f, 1.03125f, 1.03125f};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(u.factor(cd.chan_match[1], k), match[k]) << k;
  for (int k = 0; k < 41; ++k)
    EXPECT_EQ(u.factor(cd.chan_freq[1], k), 1.0f + static_cast<float>(k) / 64.0f) << k;
  for (int k = 0; k < 7; ++k) EXPECT_EQ(u.factor(cd.chan_rev[1], k), u.word(9366 + 2 * k)) << k;
  const float* lin[] = {cd.chan_lin1[1], cd.chan_lin2[1], cd.chan_lin3[1], cd.chan_lin4[1],
                        cd.chan_lin5[1], cd.chan_lin6[1], cd.chan_lin7[1]};
  // A table is 11 words or 22 bytes long, and the last three tables share the one at 344.
  const int start[] = {256, 278, 300, 322, 344, 344, 344};
  for (int t = 0; t < 7; ++t) {
    for (int k = 0; k < 11; ++k) {
      EXPECT_EQ(u.factor(lin[t], k), u.word(9000 + start[t] + 2 * k)) << t << " " << k;
    }
  }
  EXPECT_STREQ(cd.probe_model[1], "HALL-X");  // the seventh byte is 0
  EXPECT_STREQ(cd.probe_serial[1], "100000");
  for (int k = 0; k < 39; ++k) EXPECT_EQ(u.factor(cd.probe_lin[1], k), u.word(10000 + k)) << k;
  EXPECT_EQ(u.factor(cd.probe_freq[1], 0), 6.5535f);
  EXPECT_EQ(u.factor(cd.probe_freq[1], 15), u.word(65520));
  // The nominal values are untouched, and no other channel's rows.
  EXPECT_EQ(cd.chan_freq[1][2 * 40], 75000.0f);
  EXPECT_EQ(u.factor(cd.chan_match[0], 0), 1.0f);
  EXPECT_EQ(u.factor(cd.chan_match[2], 0), 1.0f);
}

TEST(ChannelUnload, OlderLayoutWordKeepsLinearityAndReversibilityDefaults) {
  Unload u;
  u.rig.meter.meter_eeprom[0] = meter_image(1170);
  u.run('1', true, false);
  const Caldump& cd = *u.cd;
  // 20 + 164 + 2 bytes: after a layout word of 1170 nothing more is read.
  EXPECT_EQ(u.rig.meter.commands.size(), 186u);
  EXPECT_EQ(u.factor(cd.chan_match[0], 0), 1.5f);
  for (const float* row : {cd.chan_rev[0], cd.chan_lin1[0], cd.chan_lin5[0], cd.chan_lin7[0]}) {
    for (int k = 0; k < 7; ++k) EXPECT_EQ(u.factor(row, k), 1.0f);
  }
  EXPECT_STREQ(cd.probe_model[0], "no probe connected");
  EXPECT_STREQ(cd.probe_serial[0], " ");
  EXPECT_EQ(u.factor(cd.probe_lin[0], 0), 1.0f);
}

TEST(ChannelUnload, AbsentChannelReadsNothingWhateverTheProbeBit) {
  Unload u;
  u.run('3', false, true);
  EXPECT_TRUE(u.rig.meter.commands.empty());
  EXPECT_STREQ(u.cd->probe_model[2], "no probe connected");
  EXPECT_STREQ(u.cd->probe_serial[2], " ");
  EXPECT_EQ(u.factor(u.cd->chan_freq[2], 0), 1.0f);
}

TEST(ChannelUnload, SerialWithoutHighWordAndFullLengthModel) {
  Unload u;
  u.rig.meter.meter_eeprom[0] = meter_image(1171);
  u.rig.meter.probe_eeprom[0] = probe_image("ABCDEFGHIJKL");
  // With a high word of 0 the serial is the low word alone. The model above fills all 12 bytes, so
  // no stored zero ends it.
  put_word(u.rig.meter.probe_eeprom[0], 4, 0);
  put_word(u.rig.meter.probe_eeprom[0], 2, 65535);
  u.run('1', true, true);
  EXPECT_STREQ(u.cd->probe_model[0], "ABCDEFGHIJKL");
  EXPECT_STREQ(u.cd->probe_serial[0], "65535");
}

TEST(ChannelUnload, RefusedModelByteReturnsWithErrorTwo) {
  Unload u;
  u.rig.meter.meter_eeprom[0] = meter_image(1171);
  // Channel 1, probe EEPROM, address 148: the third model byte, which is why three probe commands
  // follow the 310 for the meter. This failure is returned through ERROR_CODE rather than thrown.
  u.rig.meter.refuse = {"$*ER10148000"};
  u.run('1', true, true);
  EXPECT_EQ(u.cd->ERROR_CODE, 2);
  EXPECT_EQ(u.rig.meter.commands.size(), 310u + 3u);  // the serial is not asked for
  EXPECT_EQ(u.rig.meter.commands.back(), "$*ER10148000");
}

}  // namespace
}  // namespace gm::caldump
