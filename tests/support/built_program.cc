/*
 * Joins program names onto the build's directory and fills in the ChildSetup that start_child
 * applies, removals before settings.
 */
#include "tests/support/built_program.h"

namespace gm {

std::string built_program(const std::string& name) { return std::string(GM_BIN_DIR) + "/" + name; }

ChildSetup program_setup(const std::string& directory) {
  ChildSetup setup;
  setup.directory = directory;
  setup.unset = {"GM_COM1", "GM_COM2", "GM_COM3", "GM_COM4", "GM_GPIB"};
  setup.environment = {{"GM_POLL_NS", "20"}};
  return setup;
}

}  // namespace gm
