/*
 * Joins the configured program directory and a name with a slash.
 */
#include "tests/support/built_program.h"

namespace gm {

std::string built_program(const std::string& name) { return std::string(GM_BIN_DIR) + "/" + name; }

}  // namespace gm
