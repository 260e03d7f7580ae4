// The IE-488 firmware's command syntax, parsed: what one command text asks
// the board to do.
//
// Texts are a command word, then for addressed commands the device
// address in decimal ("STATUS 15"); transfers add the buffer field
// "[$%,0,nnn]" where nnn is the byte count less one, in three decimal
// digits ("OUTPUT 15[$%,0,005]" moves 6 bytes); CONFIG takes "TALK=" or
// "LISTEN=" and an address; SYSCON takes the board setup list
// "MAD=03,CIC=1,NOB=1,BA0=&H300" (my address, controller in charge,
// number of boards, I/O base in hex after "&H"). Bus addresses are 0 to 30.
#pragma once

#include <optional>
#include <string_view>

namespace gm {

enum class Ie488Op {
  kAbort,
  kClear,
  kConfig,
  kEnter,
  kEoi,
  kLocal,
  kLockout,
  kOutput,
  kParpol,
  kPasctl,
  kPpconf,
  kPpuncf,
  kRemote,
  kRequest,
  kRxctl,
  kStatus,
  kSyscon,
  kTrigger,
};

struct Ie488Command {
  Ie488Op op = Ie488Op::kAbort;
  int device = -1;    // the address named, or -1 when the command names none
  int transfer = 0;   // ENTER, EOI, OUTPUT: bytes to move, 1 to 256
  bool talk = false;  // CONFIG: TALK= (true) or LISTEN= (false)
  // SYSCON: the board setup list.
  int my_address = 0;
  int controller_in_charge = 1;
  int boards = 1;
  int io_base = 0x300;
};

// The command that `text` asks for, or nullopt for a text with a syntax
// error: an unknown word, a missing or extra character, an address above 30.
std::optional<Ie488Command> parse_ie488_command(std::string_view text);

}  // namespace gm
