// gmreport's archive at 1,000 and 10,000 reports, on both stores:
//   add       one more report, in a transaction of its own
//   list      archive list --probe of a probe with one unload
//   history   history --probe of a probe with ten unloads: the reports
//             and their factors in one query, each report rebuilt
// Each figure is the median of --repeats=N (default 30) runs, in-process
// through the Archive interface, after the archive was loaded with the
// reports in one transaction and its statistics refreshed (ANALYZE), as
// PostgreSQL's autovacuum does after a load: with the statistics of an
// empty table the planner takes a sequential scan, and JIT, for ten
// unloads. Goal: list and history flat in the size
// of the archive, the time at 10,000 over that at 1,000 below 1.5.
//   bin/gmreport_bench [--repeats=N] [--sqlite-only]
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gmreport/archive.h"
#include "gmreport/report_reader.h"
#include "tests/gmreport/report_corpus.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_dir.h"

namespace {

using gm::gmreport::AddOutcome;
using gm::gmreport::Archive;
using gm::gmreport::Failure;
using gm::gmreport::ReadResult;
using gm::gmreport::ReportFilter;
using gm::gmreport::StoredFactors;
using gm::gmreport::StoredReport;
using Clock = std::chrono::steady_clock;

// Report i of an archive of `size`: ten unloads a probe, and report 0 on
// a probe of its own ("1"), the one-unload list.
std::string report_bytes(std::size_t i, std::size_t size) {
  gm::gmreport::test::ReportText text = gm::gmreport::test::numbered_report(i, size / 10);
  if (i == 0) text.probe("HPT-4812A", "1");
  return text.text();
}

bool add(Archive& archive, const std::string& bytes) {
  ReadResult read = gm::gmreport::parse_report(bytes, "r.dat");
  AddOutcome outcome;
  return read.report && !archive.add({*read.report, bytes, "r.dat", "bench-1", ""}, &outcome);
}

void analyze(const std::string& location) {
  if (gm::gmreport::is_postgres_location(location)) {
    PGconn* conn = PQconnectdb(location.c_str());
    PQclear(PQexec(conn, "ANALYZE"));
    PQfinish(conn);
    return;
  }
  sqlite3* db = nullptr;
  sqlite3_open(location.c_str(), &db);
  sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

double median_ms(int repeats, const std::function<bool()>& run) {
  std::vector<double> times;
  for (int r = 0; r < repeats; ++r) {
    Clock::time_point start = Clock::now();
    if (!run()) return -1;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Figures {
  double load_s = 0, add_ms = 0, list_ms = 0, history_ms = 0;
};

Figures measure(const std::string& location, std::size_t size, int repeats) {
  Figures f;
  Failure failure;
  std::unique_ptr<Archive> archive =
      Archive::open(location, Archive::Access::kWrite, std::chrono::seconds(30), &failure);
  if (!archive) {
    std::fprintf(stderr, "gmreport_bench: %s\n", failure.message.c_str());
    std::exit(1);
  }
  Clock::time_point start = Clock::now();
  bool loaded = !archive->begin();
  for (std::size_t i = 0; loaded && i < size; ++i) loaded = add(*archive, report_bytes(i, size));
  loaded = loaded && !archive->commit();
  f.load_s = std::chrono::duration<double>(Clock::now() - start).count();
  if (!loaded) {
    std::fprintf(stderr, "gmreport_bench: loading %zu reports failed\n", size);
    std::exit(1);
  }
  analyze(location);
  ReportFilter one;
  one.probe_serial = "1";
  f.list_ms = median_ms(repeats, [&] {
    std::vector<StoredReport> reports;
    return !archive->list(one, &reports) && reports.size() == 1;
  });
  ReportFilter ten;
  ten.probe_serial = gm::gmreport::test::numbered_probe(3, size / 10);
  f.history_ms = median_ms(repeats, [&] {
    std::vector<StoredFactors> reports;
    if (archive->list_factors(ten, &reports) || reports.size() != 10) return false;
    for (const StoredFactors& rows : reports) {
      std::string error;
      if (!gm::gmreport::report_from_rows(rows, &error)) return false;
    }
    return true;
  });
  // Last: the reports it adds fall to the probes above.
  std::size_t next = size;
  f.add_ms = median_ms(repeats, [&] {
    return !archive->begin() && add(*archive, report_bytes(next++, size)) && !archive->commit();
  });
  return f;
}

void print(const char* store, std::size_t size, const Figures& f) {
  std::printf("%-10s %6zu reports  load %6.2f s  add %7.3f ms  list %7.3f ms  history %7.3f ms\n",
              store, size, f.load_s, f.add_ms, f.list_ms, f.history_ms);
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 30;
  bool sqlite_only = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--repeats=", 10) == 0) {
      repeats = std::max(1, std::atoi(argv[i] + 10));
    } else if (std::strcmp(argv[i], "--sqlite-only") == 0) {
      sqlite_only = true;
    } else {
      std::fprintf(stderr, "usage: gmreport_bench [--repeats=N] [--sqlite-only]\n");
      return 64;
    }
  }
  const std::size_t kSizes[] = {1000, 10000};
  std::map<std::string, std::map<std::size_t, Figures>> figures;
  gm::TempDir dir("gmreport-bench");
  for (std::size_t size : kSizes) {
    figures["sqlite"][size] =
        measure(dir.path("bench" + std::to_string(size) + ".sqlite"), size, repeats);
    print("sqlite", size, figures["sqlite"][size]);
  }
  if (!sqlite_only) {
    gm::PostgresServer& server = gm::PostgresServer::shared();
    if (!server.running()) {
      std::fprintf(stderr, "gmreport_bench: %s\n", server.error().c_str());
      return 69;
    }
    ::setenv("PGPASSFILE", server.passfile().c_str(), 1);
    for (std::size_t size : kSizes) {
      std::string database = server.create_database("bench" + std::to_string(size));
      figures["postgresql"][size] = measure(database, size, repeats);
      print("postgresql", size, figures["postgresql"][size]);
    }
  }
  std::printf("\n10,000 over 1,000 (goal: list and history below 1.5)\n");
  for (const auto& [store, by_size] : figures) {
    const Figures& small = by_size.at(1000);
    const Figures& large = by_size.at(10000);
    std::printf("%-10s add %.2f  list %.2f  history %.2f\n", store.c_str(),
                large.add_ms / small.add_ms, large.list_ms / small.list_ms,
                large.history_ms / small.history_ms);
  }
  return 0;
}
