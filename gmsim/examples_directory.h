// Where the meter description examples are, for the messages that point a
// user at them.
//
// An installed gmsim (PREFIX/bin/gmsim) finds them in
// PREFIX/share/gmtools/examples, wherever PREFIX is (/usr for the Debian
// package, /usr/local by default); a gmsim run from its build tree, in
// the source tree's meter/examples. When neither is there (a program
// copied elsewhere) the answer is the directory of the configured install.
#pragma once

#include <string>

namespace gm::gmsim {

std::string meter_examples_directory();

}  // namespace gm::gmsim
