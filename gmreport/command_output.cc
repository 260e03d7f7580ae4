/*
 * Turns results and failures into what the user sees: messages on standard error, bytes on
 * standard output or in a file, and an exit status. A Failure ends in fail(), which prints it and
 * gives back its status, so callers just return that number. draw() has gnuplot write to a
 * temporary file and gives it the output name only after the drawing, and the tidying of an SVG,
 * have succeeded.
 */
#include "gmreport/command_output.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "gmreport/gnuplot.h"
#include "gmreport/output_file.h"
#include "gmreport/report_reader.h"

namespace gm::gmreport {
namespace {

// gnuplot's SVG in the file at `path` made tidy (tidy_svg), in place.
std::optional<Failure> tidy_svg_file(FileStore& files, const std::string& path,
                                     const std::string& title) {
  return rewrite_file(files, path, tidy_svg(file_text(path), title));
}

}  // namespace

void say(const std::string& line) { std::fprintf(stderr, "gmreport: %s\n", line.c_str()); }

int fail(const Failure& failure) {
  say(failure.message);
  return failure.status;
}

int read_reports(const std::vector<std::string>& files, std::vector<Report>* reports) {
  int status = 0;
  for (const std::string& file : files) {
    ReadResult result = read_report_file(file);
    if (!result.report) {
      say(result.error.message());
      // The first failure fixes the status, but the loop goes on, so one run names every bad file.
      // If the second and third of four files fail, the status is that of the second.
      if (status == 0) status = result.error.exit_status;
      continue;
    }
    if (result.lf_line_ends) say("warning: " + lf_warning(file));
    reports->push_back(std::move(*result.report));
  }
  return status;
}

int emit(FileStore& files, const std::optional<std::string>& output, const std::string& bytes) {
  std::optional<Failure> failure =
      output ? write_output_file(files, *output, bytes) : write_standard_output(bytes);
  return failure ? fail(*failure) : 0;
}

// Lets commands that are given no FileStore, such as show and diff, write their result by passing
// a literal std::nullopt.
int emit(std::nullopt_t, const std::string& bytes) {
  std::optional<Failure> failure = write_standard_output(bytes);
  return failure ? fail(*failure) : 0;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int draw(CommandServices& s, const std::string& output, ImageFormat format,
         const std::string& title,
         const std::function<std::string(const std::string&)>& script_for) {
  std::string error;
  std::optional<std::string> temporary = temporary_beside(s.files, output, &error);
  if (!temporary) return fail({kExitCantCreate, "cannot create " + output + ": " + error});
  std::optional<Failure> failure = run_gnuplot(s.spawner, script_for(*temporary));
  if (!failure && format == ImageFormat::kSvg) failure = tidy_svg_file(s.files, *temporary, title);
  // Reached by a failed drawing or a failed tidying; the removal's own error is dropped so that
  // the first cause is the one reported.
  if (failure) {
    OsError ignored;
    s.files.remove(*temporary, &ignored);
    return fail(*failure);
  }
  failure = move_into_place(s.files, *temporary, output);
  return failure ? fail(*failure) : 0;
}

}  // namespace gm::gmreport
