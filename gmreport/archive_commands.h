// gmreport's commands on the archive: archive add, list, show, export
// and copy, and history. Each opens the archive of --db, GM_ARCHIVE or
// the default place (archive_access.h) and changes it in one transaction
// or not at all.
#pragma once

#include "gmreport/command_line.h"
#include "gmreport/command_services.h"

namespace gm::gmreport {

// Each runs `in` (a parsed line of its command) and gives the exit status.
int archive_add(const Invocation& in);
int archive_list(const Invocation& in);
int archive_show(const Invocation& in);
int archive_export(const Invocation& in, CommandServices& s);
int archive_copy(const Invocation& in);
int history(const Invocation& in, CommandServices& s);

}  // namespace gm::gmreport
