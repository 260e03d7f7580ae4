/*
 * Compares the typed positional words with the settings already parsed from them and words a line
 * for those not taken as typed. word_notes() hands a word to the function that a table holds for
 * its place, and an empty string back means there is nothing to say. These functions work
 * backwards from the finished setting to tell a converted word from a default, so words and
 * settings must belong to the same command line.
 */
#include "caldump/word_notes.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>

#include "common/decimal_text.h"

namespace gm::caldump {
namespace {

constexpr std::size_t kPlaces = 8;

// The cast to unsigned char matters: toupper() is undefined for a negative char other than EOF.
std::string upper_case(std::string word) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

// `meant` must be given in upper case, since only `word` is converted.
bool is_one_of(const std::string& word, std::initializer_list<const char*> meant) {
  std::string upper = upper_case(word);
  return std::any_of(meant.begin(), meant.end(), [&](const char* m) { return upper == m; });
}

std::string com_note(const std::string& word, const CaldumpSettings& s) {
  std::string taken = "COM" + std::to_string(s.COMM + 1);
  if (upper_case(word) == taken) return "";
  // COMM counts from 0, and 0 is also the fallback, so com_word_number() has to tell a meant COM1
  // from a word that was not understood.
  if (s.COMM != 0 || com_word_number(word) == 1) return word + " is taken as " + taken;
  return word + " is not COM1 to COM4; using COM1";
}

std::string baud_note(const std::string& word, const CaldumpSettings& s) {
  std::string taken = std::to_string(s.BAUD);
  if (word == taken) return "";
  // Reached when the text differs but the number may not: "09600" with BAUD 9600 is reported as
  // taken as 9600.
  if (static_cast<std::int16_t>(leading_integer(word)) == s.BAUD) {
    return word + " is taken as " + taken;
  }
  return word + " is not a rate the meter offers; using 9600";
}

std::string parity_note(const std::string& word, const CaldumpSettings& s) {
  if (is_one_of(word, {"E", "EVEN", "O", "ODD", "N", "NO", "NONE"})) return "";
  if (s.PARITY == 'E') return word + " is taken as E (even parity)";
  if (s.PARITY == 'O') return word + " is taken as O (odd parity)";
  return word + " is not a parity the meter offers (E, O or N); using none";
}

std::string stop_note(const std::string& word, const CaldumpSettings& s) {
  if (word == "1" || word == "2") return "";
  // The comparison is made in 8 bits: 257 narrows to 1 and so matches a STOP of 1.
  if (static_cast<std::uint8_t>(leading_integer(word)) == s.STOP) {
    return word + " is taken as " + std::to_string(s.STOP);
  }
  return word + " is not a number of stop bits the meter offers (1 or 2); using 1";
}

std::string display_note(const std::string& word, const CaldumpSettings& s) {
  if (is_one_of(word, {"Y", "YES", "N", "NO"})) return "";
  if (s.DISPLAY_STATUS == 'N') return word + " is taken as N (quiet mode)";
  return word + " is not Y or N; the screens are shown";
}

}  // namespace

std::vector<std::string> word_notes(std::span<const std::string> words,
                                    const CaldumpSettings& settings) {
  using Note = std::string (*)(const std::string&, const CaldumpSettings&);
  const Note notes[kPlaces] = {com_note, baud_note, parity_note, stop_note,
                               nullptr,  nullptr,   nullptr,     display_note};
  std::vector<std::string> lines;
  // The bound keeps `place` inside `notes` when more than eight words were typed.
  for (std::size_t place = 0; place < std::min(words.size(), kPlaces); ++place) {
    if (notes[place] == nullptr) continue;
    if (std::string line = notes[place](words[place], settings); !line.empty()) {
      lines.push_back(line);
    }
  }
  if (words.size() > kPlaces) {
    std::string extra;
    for (std::size_t i = kPlaces; i < words.size(); ++i)
      extra += (extra.empty() ? "" : " ") + words[i];
    lines.push_back("ignored after the eighth word: " + extra);
  }
  return lines;
}

}  // namespace gm::caldump
