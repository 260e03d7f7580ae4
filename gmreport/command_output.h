// What gmreport's commands share on the way out: the one "gmreport: "
// line on standard error per problem, results to standard output or a
// file made whole, reports read from files, and a drawing by gnuplot.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gmreport/command_services.h"
#include "gmreport/exit_status.h"
#include "gmreport/plots.h"
#include "gmreport/report.h"

namespace gm::gmreport {

// "gmreport: LINE" on standard error.
void say(const std::string& line);
// Says `failure` and gives its status.
int fail(const Failure& failure);

// Every file read as a report, in order; each problem is said, and the
// status of the first is returned (0 when all were read).
int read_reports(const std::vector<std::string>& files, std::vector<Report>* reports);

// `bytes` to the file `output` (made whole or not at all, through
// `files`), or to standard output; 0, or the status of the failure, said.
int emit(FileStore& files, const std::optional<std::string>& output, const std::string& bytes);
// `bytes` to standard output; 0, or the status of the failure, said.
int emit(std::nullopt_t, const std::string& bytes);

// The whole of the file at `path`; "" when it cannot be read.
std::string file_text(const std::string& path);

// Runs gnuplot's `script_for(temporary)` and moves the image it wrote to
// `output`, so a failed drawing leaves no file, or the old one. An SVG is
// tidied and titled `title` first. The files go through s.files, gnuplot
// through s.spawner. 0, or the status of the failure, said.
int draw(CommandServices& s, const std::string& output, ImageFormat format,
         const std::string& title,
         const std::function<std::string(const std::string&)>& script_for);

}  // namespace gm::gmreport
