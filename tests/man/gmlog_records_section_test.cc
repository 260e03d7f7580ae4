// gmlog(1)'s RECORDS section lists each record kind's members as the
// logger writes them, in their order, and the csv and tsv columns as the
// writer heads them: a member added, renamed or moved in the code and not
// in the manual page fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gmlog/log_formats.h"
#include "gmlog/records.h"

namespace gm::gmlog {
namespace {

std::string records_section() {
  std::ifstream in(GMLOG_MANUAL_SOURCE);
  std::stringstream text;
  text << in.rdbuf();
  std::string page = text.str();
  std::size_t from = page.find("[RECORDS]\n");
  if (from == std::string::npos) return "";
  return page.substr(from, page.find("\n[", from + 1) - from);
}

// The names of a kind's table: each ".TP" followed by ".B NAME" after
// ".SS KIND", up to the next ".SS".
std::vector<std::string> table_of(const std::string& section, const std::string& kind) {
  std::size_t from = section.find(".SS " + kind + "\n");
  if (from == std::string::npos) return {};
  std::size_t end = section.find(".SS ", from + 1);
  std::string table = section.substr(from, end - from);
  std::vector<std::string> names;
  const std::string item = ".TP\n.B ";
  for (std::size_t at = table.find(item); at != std::string::npos; at = table.find(item, at + 1)) {
    std::size_t name = at + item.size();
    names.push_back(table.substr(name, table.find('\n', name) - name));
  }
  return names;
}

std::vector<std::string> members_of(const Record& record) {
  std::vector<std::string> names;
  for (auto& [name, value] : record.items()) {
    if (name != "type") names.push_back(name);
  }
  return names;
}

TEST(GmlogRecordsSection, EachKindsTableIsTheWritersMembersInOrder) {
  std::string section = records_section();
  ASSERT_FALSE(section.empty()) << GMLOG_MANUAL_SOURCE << " has no [RECORDS] section";
  EXPECT_EQ(table_of(section, "reading"), members_of(to_record(ReadingRecord{})));
  EXPECT_EQ(table_of(section, "gap"), members_of(to_record(GapRecord{})));
  EXPECT_EQ(table_of(section, "event"), members_of(to_record(EventRecord{})));

  std::string columns;
  for (const char* column : table_columns())
    columns += std::string(columns.empty() ? "" : ", ") + column;
  std::string flowing = section;
  for (char& c : flowing) {
    if (c == '\n') c = ' ';
  }
  EXPECT_NE(flowing.find(columns), std::string::npos) << "the columns " << columns;
}

}  // namespace
}  // namespace gm::gmlog
