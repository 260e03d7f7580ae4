/*
 * Reads a channel's correction factors from the meter's and the probe's EEPROM into that channel's
 * table rows. unload_channel() picks the row, announces the work and runs unload_meter() and then
 * unload_probe(). Both share the command text in EEPROM_READ, whose selecting character stays set
 * between reads, so each sets it before its first one.
 */
#include "caldump/channel_unload.h"

#include <cstdio>
#include <cstring>

#include "caldump/caldump.h"
#include "caldump/eeprom_readout.h"
#include "caldump/progress_bar.h"
#include "caldump/screens.h"

namespace gm::caldump {
namespace {

constexpr std::size_t kSelectPosition = 5;
constexpr std::size_t kModelLength = 12;

template <std::size_t N>
void set_factor(float (&row)[N], std::size_t pair, float factor) {
  row[2 * pair + 1] = factor;
}

float read_word_factor(Caldump& cd, int address) {
  return word_to_factor(read_eeprom_int(cd, static_cast<std::int16_t>(address)));
}

void unload_meter(Caldump& cd, int c) {
  cd.EEPROM_READ[kSelectPosition] = '1';
  for (int k = 0; k < 5; ++k) {
    set_factor(cd.chan_match[c], k, read_eeprom_float(cd, static_cast<std::int16_t>(56 - 4 * k)));
  }
  set_factor(cd.chan_match[c], 5, cd.chan_match[c][2 * 4 + 1]);
  set_factor(cd.chan_match[c], 6, cd.chan_match[c][2 * 4 + 1]);
  for (int k = 0; k < static_cast<int>(kChanFreqPairs); ++k) {
    set_factor(cd.chan_freq[c], k, read_eeprom_float(cd, static_cast<std::int16_t>(76 + 4 * k)));
  }
  // The bar was started for all 310 meter bytes. Up to here 20 + 164 + 2 = 186 have been read, so
  // leaving now takes off the other 124.
  if (read_eeprom_int(cd, 242) != kLayoutWordWithLinearity) {
    // An older layout without these blocks: they keep the built-in defaults.
    shrink_progress(cd, kMeterLayoutBytes);
    return;
  }
  for (int k = 0; k < static_cast<int>(kRangePairs); ++k) {
    set_factor(cd.chan_rev[c], k, read_word_factor(cd, 366 + 2 * k));
  }
  // The address runs on from table to table, 22 bytes each: 256, 278, 300, 322, ending at 344
  // where the next loop starts.
  int address = 256;
  for (auto* table : {&cd.chan_lin1, &cd.chan_lin2, &cd.chan_lin3, &cd.chan_lin4}) {
    for (int k = 0; k < static_cast<int>(kChanLinPairs); ++k, address += 2) {
      set_factor((*table)[c], k, read_word_factor(cd, address));
    }
  }
  for (int k = 0; k < static_cast<int>(kChanLinPairs); ++k) {
    float v = read_word_factor(cd, 344 + 2 * k);
    set_factor(cd.chan_lin7[c], k, v);
    set_factor(cd.chan_lin6[c], k, v);
    set_factor(cd.chan_lin5[c], k, v);
  }
}

// False when a model byte failed (ERROR_CODE is then 2).
bool unload_probe(Caldump& cd, int c) {
  cd.EEPROM_READ[kSelectPosition] = '0';
  // Stores 12 of the 20 bytes and no terminator; the text ends because the constructor zeroed the
  // rest.
  for (std::size_t i = 0; i < kModelLength; ++i) {
    std::optional<std::uint8_t> byte = read_eeprom_byte(cd, static_cast<std::uint16_t>(146 + i));
    if (!byte) {
      cd.ERROR_CODE = 2;
      return false;
    }
    cd.probe_model[c][i] = static_cast<char>(*byte);
  }
  std::uint32_t lo = read_eeprom_int(cd, 2);
  std::uint32_t hi = read_eeprom_int(cd, 4);
  // The high word counts 65536s: low 1 and high 2 give "131073".
  std::snprintf(cd.probe_serial[c], kProbeTextSize, "%lu",
                static_cast<unsigned long>(hi * 65536u + lo));
  for (int k = 0; k < static_cast<int>(kProbeLinPairs); ++k) {
    set_factor(cd.probe_lin[c], k, read_word_factor(cd, 10 + 2 * k));
  }
  for (int k = 0; k < static_cast<int>(kProbeFreqPairs); ++k) {
    set_factor(cd.probe_freq[c], k, read_word_factor(cd, 102 + 2 * k));
  }
  return true;
}

}  // namespace

void unload_channel(Caldump& cd, bool channel_present, bool probe_present) {
  // CHANNEL must be '1' to '3', giving rows 0 to 2; nothing here checks it.
  int c = cd.CHANNEL - '1';
  bool probe = channel_present && probe_present;
  if (channel_present) {
    display_channel_unload(cd);
    begin_progress(cd, kMeterBytes + (probe ? kProbeBytes : 0));
    unload_meter(cd, c);
  } else {
    display_channel_absent(cd);
  }
  if (probe) {
    display_probe_unload(cd);
    // The result is kept so that the progress display is closed even after a failed model byte.
    bool read = unload_probe(cd, c);
    end_progress(cd);
    if (!read) return;
  } else {
    end_progress(cd);
    display_probe_absent(cd);
    std::strcpy(cd.probe_model[c], "no probe connected");
    std::strcpy(cd.probe_serial[c], " ");
  }
}

}  // namespace gm::caldump
