// Up the layers: an interface that knows the command vocabulary.
#include "common/gm_commands.h"
