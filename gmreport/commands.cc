/*
 * Takes the program from argv to its exit status. run_gmreport() parses the line, answers a usage
 * error, --help or --version itself, and leaves the rest to run_command(), which calls the
 * function of the command and returns its status unchanged.
 */
#include "gmreport/commands.h"

#include "common/cli/program_texts.h"
#include "gmreport/archive_commands.h"
#include "gmreport/command_output.h"
#include "gmreport/file_commands.h"

namespace gm::gmreport {

int run_command(const Invocation& in, CommandServices& s) {
  switch (in.command) {
    case Command::kNone:
      return 0;
    case Command::kShow:
      return show(in);
    case Command::kExport:
      return export_reports(in, s);
    case Command::kDiff:
      return diff(in);
    case Command::kPlot:
      return plot(in, s);
    case Command::kHtml:
      return html(in, s);
    case Command::kArchiveAdd:
      return archive_add(in);
    case Command::kArchiveList:
      return archive_list(in);
    case Command::kArchiveShow:
      return archive_show(in);
    case Command::kArchiveExport:
      return archive_export(in, s);
    case Command::kArchiveCopy:
      return archive_copy(in);
    case Command::kHistory:
      return history(in, s);
  }
  return 0;
}

int run_gmreport(int argc, char** argv, CommandServices& services) {
  Invocation in = parse_command_line(argc, argv);
  int status;
  // The order decides which answer wins: a usage error comes before --help, and --help before
  // --version, so a line with both options prints only the help.
  if (!in.error.empty()) {
    status = report_usage_error("gmreport", in.error);
  } else if (in.help) {
    status = emit(std::nullopt,
                  in.command_name.empty() ? usage_text() : command_usage_text(in.command_name));
  } else if (in.version) {
    status = emit(std::nullopt, gm::version_text("gmreport"));
  } else {
    // A status from diff() other than 0 and 1 is folded to 2 below, so diff() has to keep 1 for
    // reports that differ.
    status = run_command(in, services);
  }
  // diff speaks as diff(1) does: anything but "same" and "different" is
  // trouble, except a bad command line, which is a usage error as in
  // every other command.
  if (in.error.empty() && in.command == Command::kDiff && status != 0 && status != 1) status = 2;
  return status;
}

}  // namespace gm::gmreport
