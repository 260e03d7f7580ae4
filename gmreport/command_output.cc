#include "gmreport/command_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "gmreport/gnuplot.h"
#include "gmreport/output_file.h"
#include "gmreport/report_reader.h"

namespace gm::gmreport {
namespace {

// gnuplot's SVG in the file at `path` made tidy (tidy_svg), in place.
std::optional<Failure> tidy_svg_file(const std::string& path, const std::string& title) {
  std::string text = tidy_svg(file_text(path), title);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return Failure{kExitIoError, "cannot write " + path + ": " + std::strerror(errno)};
  return std::nullopt;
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
      if (status == 0) status = result.error.exit_status;
      continue;
    }
    if (result.lf_line_ends) say("warning: " + lf_warning(file));
    reports->push_back(std::move(*result.report));
  }
  return status;
}

int emit(const std::optional<std::string>& output, const std::string& bytes) {
  std::optional<Failure> failure =
      output ? write_output_file(*output, bytes) : write_standard_output(bytes);
  return failure ? fail(*failure) : 0;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int draw(const std::string& output, ImageFormat format, const std::string& title,
         const std::function<std::string(const std::string&)>& script_for) {
  std::string error;
  std::optional<std::string> temporary = temporary_beside(output, &error);
  if (!temporary) return fail({kExitCantCreate, "cannot create " + output + ": " + error});
  std::optional<Failure> failure = run_gnuplot(script_for(*temporary));
  if (!failure && format == ImageFormat::kSvg) failure = tidy_svg_file(*temporary, title);
  if (failure) {
    ::unlink(temporary->c_str());
    return fail(*failure);
  }
  failure = move_into_place(*temporary, output);
  return failure ? fail(*failure) : 0;
}

}  // namespace gm::gmreport
