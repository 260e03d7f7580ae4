/*
 * Checks how calibration values are encoded into EEPROM images and at which addresses they land.
 * The first tests cover the single-value writers and factor_word; the next two write a whole meter
 * or probe calibration and read slices back. Images start filled with 0xFF, so a byte still at
 * 0xFF shows that a writer left it alone. The last test looks at the built-in sample instrument.
 */
#include "meter/eeprom_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "meter/sample_instrument.h"

namespace gm::meter {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the n bytes from at; the caller must keep the range inside the image.
Bytes slice(const Bytes& image, std::size_t at, std::size_t n) {
  return Bytes(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + n));
}

TEST(EepromImage, StoresLittleEndianValues) {
  Bytes image(16, 0xFF);
  put_float(image, 0, 1.0f);
  put_word(image, 4, 10000);
  put_u32(image, 6, 100000);  // words 34464 (low) and 1 (high)
  put_text(image, 10, "AB", 4);
  EXPECT_EQ(slice(image, 0, 4), (Bytes{0x00, 0x00, 0x80, 0x3F}));
  EXPECT_EQ(slice(image, 4, 2), (Bytes{0x10, 0x27}));
  EXPECT_EQ(slice(image, 6, 4), (Bytes{0xA0, 0x86, 0x01, 0x00}));
  // Text shorter than its field is filled up with zeros to the given 4 bytes. The field ends at
  // 13, so byte 14 must be untouched.
  EXPECT_EQ(slice(image, 10, 4), (Bytes{'A', 'B', 0, 0}));
  EXPECT_EQ(image[14], 0xFF);
}

// A float at offset 1 needs bytes 1 to 4, but the image ends at 2. Only the two low bytes of 1.0,
// both zero, are written; 0x80 and 0x3F are dropped, and the image does not grow.
TEST(EepromImage, ValueAtTheEndIsCutNotOverrun) {
  Bytes image(3, 0xFF);
  put_float(image, 1, 1.0f);
  EXPECT_EQ(image, (Bytes{0xFF, 0x00, 0x00}));
}

// The word is the factor times 10000, rounded: 0.99876 gives 9987.6 and so 9988. 6.5536 would need
// 65536, one more than a word holds. Zero is a valid word, distinct from the empty result of a
// refused factor.
TEST(EepromImage, FactorWordsRoundAndRefuseOutOfRange) {
  EXPECT_EQ(factor_word(1.0), 10000);
  EXPECT_EQ(factor_word(0.0), 0);
  EXPECT_EQ(factor_word(6.5535), 65535);
  EXPECT_EQ(factor_word(0.99876), 9988);
  EXPECT_FALSE(factor_word(6.5536));
  EXPECT_FALSE(factor_word(-0.001));
  EXPECT_FALSE(factor_word(std::nan("")));
}

TEST(EepromImage, MeterCalibrationLandsAtItsAddresses) {
  MeterCalibration c = nominal_meter_calibration();
  // The list starts at 3G but is stored from the highest range down, so 30kG comes first, at 40,
  // and 3G last, at 56.
  c.matching = {3.0f, 2.0f, 1.5f, 1.25f, 0.5f};  // 3G .. 30kG
  c.frequency[40] = 2.0f;
  c.layout = 1171;
  c.linearity[0][0] = 0x1234;   // 3G, pair 0
  c.linearity[4][10] = 0xBEEF;  // 30kG, pair 10
  c.reversibility[6] = 0x0102;
  Bytes image(kMeterEepromSize, 0xFF);
  write_meter_calibration(c, image);
  EXPECT_EQ(slice(image, 40, 4), (Bytes{0x00, 0x00, 0x00, 0x3F}));  // 30kG: 0.5
  EXPECT_EQ(slice(image, 44, 4), (Bytes{0x00, 0x00, 0xA0, 0x3F}));  // 3kG: 1.25
  EXPECT_EQ(slice(image, 56, 4), (Bytes{0x00, 0x00, 0x40, 0x40}));  // 3G: 3.0
  EXPECT_EQ(slice(image, 76, 4), (Bytes{0x00, 0x00, 0x80, 0x3F}));
  // Frequency factors are 4-byte floats from 76: 76 + 4 * 40 = 236.
  EXPECT_EQ(slice(image, 236, 4), (Bytes{0x00, 0x00, 0x00, 0x40}));  // pair 40
  EXPECT_EQ(slice(image, 240, 2), (Bytes{0xFF, 0xFF}));              // not part of the map
  EXPECT_EQ(slice(image, 242, 2), (Bytes{0x93, 0x04}));              // 1171
  EXPECT_EQ(slice(image, 256, 2), (Bytes{0x34, 0x12}));
  // Eleven words per range from 256: (4 * 11 + 10) * 2 = 108, giving 364. The reversibility words
  // follow at 366, so the seventh is at 378.
  EXPECT_EQ(slice(image, 364, 2), (Bytes{0xEF, 0xBE}));
  EXPECT_EQ(slice(image, 378, 2), (Bytes{0x02, 0x01}));
  EXPECT_EQ(image[380], 0xFF);
}

TEST(EepromImage, ProbeCalibrationLandsAtItsAddresses) {
  ProbeCalibration c = nominal_probe_calibration();
  c.model = "ABCDEFGHIJKLMNOP";  // cut to 12
  c.serial = 0x00010203;
  c.linearity[38] = 0x0A0B;
  c.frequency[0] = 0x0C0D;
  Bytes image(kProbeEepromSize, 0xFF);
  write_probe_calibration(c, image);
  EXPECT_EQ(slice(image, 2, 4), (Bytes{0x03, 0x02, 0x01, 0x00}));
  EXPECT_EQ(slice(image, 10, 2), (Bytes{0x10, 0x27}));
  // Linearity words start at 10, so pair 38 is at 10 + 2 * 38 = 86.
  EXPECT_EQ(slice(image, 86, 2), (Bytes{0x0B, 0x0A}));
  EXPECT_EQ(slice(image, 102, 2), (Bytes{0x0D, 0x0C}));
  // The 12 characters fill 146 to 157 with no closing zero, and the rest of the name must not
  // spill into 158.
  EXPECT_EQ(std::string(image.begin() + 146, image.begin() + 158), "ABCDEFGHIJKL");
  EXPECT_EQ(image[158], 0xFF);
}

TEST(SampleInstrument, ShowsARealUnload) {
  Instrument sample = builtin_sample_instrument();
  ASSERT_EQ(sample.channels.size(), 3u);
  EXPECT_TRUE(sample.channels[0].probe_connected);
  EXPECT_TRUE(sample.channels[1].probe_connected);
  EXPECT_FALSE(sample.channels[2].probe_connected);
  for (int ch = 1; ch <= 3; ++ch) {
    MeterCalibration c = sample_meter_calibration(ch);
    EXPECT_NE(c.matching[0], 1.0f);
    EXPECT_EQ(c.layout, kLayoutWithTables);
    // Counts the words other than 10000 (a factor of 1.0) over all ranges of one channel, so a
    // sample left at nominal values would fail.
    int off_nominal = 0;
    for (const auto& range : c.linearity)
      for (std::uint16_t w : range) off_nominal += w != 10000;
    EXPECT_GT(off_nominal, 40);
  }
  // Serial 1042387 needs the high word.
  EXPECT_EQ(slice(sample.channels[0].probe_eeprom, 2, 4), (Bytes{0xD3, 0xE7, 0x0F, 0x00}));
}

}  // namespace
}  // namespace gm::meter
