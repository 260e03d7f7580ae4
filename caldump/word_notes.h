// The positional words caldump did not take as typed, named for the
// person: a word that is not understood falls back to the default of its
// place (command_line.h), which is what the program has always done, and
// a ninth or later word is ignored; neither is an error, but both are
// said, once, on standard error.
//
//   "19200 is not a rate the meter offers; using 9600"
//   "COM7 is not COM1 to COM4; using COM1"
//   "4800x is taken as 4800"
//   "M is not a parity the meter offers (E, O or N); using none"
//   "3 is not a number of stop bits the meter offers (1 or 2); using 1"
//   "X is not Y or N; the screens are shown"
//   "ignored after the eighth word: extra words"
//
// A word that means what it says gives no note: COM1 to COM4 in any case,
// a rate of the list (9600 included), E, O, N, even, odd, no or none, a
// stop of 1 or 2, a display word of Y, N, yes or no.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "caldump/command_line.h"

namespace gm::caldump {

// One line per word not taken as typed, in the order of the words, without
// the program's name. `settings` are those parsed from `words`.
std::vector<std::string> word_notes(std::span<const std::string> words,
                                    const CaldumpSettings& settings);

}  // namespace gm::caldump
