// Up the layers: the shared database plumbing knowing a program's archive.
#include "gmreport/archive.h"
