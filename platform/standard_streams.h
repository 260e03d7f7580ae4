// What every program does first, before it opens anything: make sure that
// descriptors 0, 1 and 2 are open, and that a closed output is an error
// rather than a signal.
//
// A program started with a standard descriptor closed (`caldump >&-`)
// would otherwise get its first file or device as that descriptor, and
// write its screens into the trace or onto the serial line. Each closed
// one is opened on /dev/null (read and write); one that cannot be opened
// is left closed, since there is nowhere to say so.
//
// SIGPIPE is ignored: a reader that goes away (`caldump | head -c 10`)
// makes writes fail with EPIPE, which the console takes as a screen that
// cannot be written, and the run goes on to its own end.
#pragma once

namespace gm {

void prepare_standard_streams();

// True when standard output is a terminal (a console on Windows), false
// for a file, a pipe or NUL.
bool standard_output_is_terminal();

}  // namespace gm
