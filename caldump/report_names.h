// Where a report name leads, and names that lead to the same file.
//
// A report is written beside the file its name finally leads to: a name
// that is a symbolic link (or a chain of them) is followed to its end,
// whether or not that end exists yet. Two names are the same file when
// both exist and are one file (the same device and inode, a hard link
// included), or when the places they lead to are the same path once "."
// and ".." and every link in it are resolved ("./a.dat", "a.dat" and a
// link to it are one file).
#pragma once

#include <optional>
#include <string>

namespace gm::caldump {

struct CaldumpSettings;

// The end of the chain of symbolic links that starts at `path` (`path`
// itself when it is no link); a link's relative target is taken from the
// link's own directory. A chain of more than 40 links ends where it got to.
std::string report_target(const std::string& path);

// The line for the person when the trace (`trace`, if given) and a report,
// or two reports, are the same regular file or will be created as one,
// without the program's name:
//   "the report of channel 1 (a.dat) and the report of channel 3 (./a.dat)
//    are the same file; give each report a name of its own"
// nullopt when every name leads to a file of its own. Device files
// (/dev/null, a terminal) may be named more than once. With
// `names_ignore_case` (the host's file names, as on Windows), names not
// yet made that differ only in letter case are one file too.
std::optional<std::string> report_name_clash(const CaldumpSettings& settings,
                                             const std::optional<std::string>& trace,
                                             bool names_ignore_case);

}  // namespace gm::caldump
