// serdemo in an 80x25 terminal against a simulated meter that fails: no
// meter at all, a reply one character short, a framing error.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/serdemo_e2e.h"
#include "tests/support/child_process.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace gm::e2e {
namespace {

std::vector<std::string> append(std::vector<std::string> lines,
                                const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Sixty time-outs of 2,000,000 polls each come before the measurements.
// The polls cost CPU whatever GM_POLL_NS says: about 1 s per time-out
// under the sanitizers, more on a slower or busier machine.
constexpr std::chrono::milliseconds kSlowRun{300000};

// Ten time-outs and the failure tone for every command, yet the run
// reaches the measurements and, after a key, the unlock and its end.
TEST(SerdemoFaults, NoMeterAtAll) {
  TempDir dir("serdemo-e2e");
  dir.write("off.toml", "[faults]\nswitched_off = true\n");
  TmuxSession session("exec " + serdemo_path() + " --sim=off.toml --trace=trace.jsonl",
                      {{"GM_POLL_NS", "1"}}, dir.path());
  ASSERT_TRUE(session.wait_for_text("Press any key to continue....."));
  session.send_keys("ab");

  const std::string timeout = " *** TIMEOUT ERROR ***";
  std::vector<std::string> lines = {"Locking out front panel..."};
  lines = append(lines, failed_command(timeout, "LO2", ""));
  lines = append(lines, failed_command(timeout, "LO2", ""));
  for (const auto& [progress, command] : std::vector<std::pair<std::string, std::string>>{
           {"Programming MODE for Gauss-DC...", "MO12"},
           {"Programming RANGE for 3 KG...", "RA14"},
           {"Programming PEAK HOLD off...", "PE11"},
           {"Programming DISPLAY FORMAT, bargraph, digits and backlight on...", "DI1222"}}) {
    lines.push_back(progress);
    lines = append(lines, failed_command(timeout, command, ""));
  }
  ASSERT_TRUE(session.wait_for_text(
      exchange_row("DI1222", "") + "\nGaussmeter communications failure !", kSlowRun));
  EXPECT_EQ(rows_of(session.capture()), screen_after(lines));

  ASSERT_TRUE(session.wait_for_text("       Press any key to terminate.", kSlowRun));
  ASSERT_TRUE(session.wait_for_text(exchange_row("ME100000000", ""), kSlowRun));
  session.send_keys("q");
  ASSERT_TRUE(session.wait_for_text("Unlocking front panel of Gaussmeter...", kSlowRun));
  EXPECT_EQ(session.wait_for_exit(kSlowRun), 0);

  std::vector<TracedExchange> trace = read_trace(dir.path() + "/trace.jsonl");
  std::vector<std::string> runs = command_runs(trace);
  ASSERT_EQ(runs.size(), 7u);
  EXPECT_EQ(
      std::vector<std::string>(runs.begin(), runs.begin() + 5),
      (std::vector<std::string>{"LO2 x20", "MO12 x10", "RA14 x10", "PE11 x10", "DI1222 x10"}));
  // The key is seen only once a measurement's ten exchanges are done.
  std::size_t measurements = std::stoul(runs[5].substr(runs[5].find('x') + 1));
  EXPECT_EQ(runs[5].substr(0, 13), "ME100000000 x");
  EXPECT_EQ(measurements % 10, 0u) << runs[5];
  EXPECT_EQ(runs[6], "LO1 x10");
  for (const TracedExchange& exchange : trace) EXPECT_EQ(exchange.reply, "") << exchange.sent;
}

// A meter that understands only 9600 baud 7O1, so its echoes show COM1
// was set up for that. MODE is answered one character short, RANGE with a
// framing error on its CR; the run goes on, and Ctrl-C during the measurements
// unlocks the panel with one exchange and ends with 130.
TEST(SerdemoFaults, ShortReplyAndFramingErrorThenInterrupt) {
  TempDir dir("serdemo-e2e");
  dir.write("faults.toml",
            "model = \"MODEL-7100\"\n"
            "[line]\n"
            "format = \"9600,7O1\"\n"
            "[[channel]]\n"
            "present = true\n"
            "[[faults.reply]]\n"
            "kind = \"short\"\n"
            "command = \"MO12\"\n"
            "[[faults.reply]]\n"
            "kind = \"framing\"\n"
            "command = \"RA14\"\n"
            "position = 4\n");
  TmuxSession session("exec " + serdemo_path() + " --sim=faults.toml --trace=trace.jsonl",
                      {{"GM_POLL_NS", "10"}}, dir.path());
  ASSERT_TRUE(session.wait_for_text("Press any key to continue....."));
  session.send_keys("ab");

  std::vector<std::string> lines = {
      "Locking out front panel...",
      exchange_row("LO2", "LO2"),
      exchange_row("LO2", "LO2"),
      "Programming MODE for Gauss-DC...",
  };
  lines = append(lines, failed_command(" *** RESPONSE ERROR ***", "MO12", "MO1"));
  lines.push_back("Programming RANGE for 3 KG...");
  // The error comes with the closing CR, so the reply is whole but refused.
  lines = append(lines, failed_command("*** LINE ERROR = 0900 ***", "RA14", "RA14"));
  ASSERT_TRUE(session.wait_for_text(exchange_row("RA14", "RA14") +
                                    "\nGaussmeter communications failure !"));
  EXPECT_EQ(rows_of(session.capture()), screen_after(lines));

  ASSERT_TRUE(session.wait_for_text("       Press any key to terminate."));
  ASSERT_TRUE(session.wait_for_text("Command sent = ME100000000"));
  session.send_key("C-c");
  EXPECT_EQ(session.wait_for_exit(), 130);
  EXPECT_TRUE(session.wait_for_text("Unlocking front panel of Gaussmeter...\n" +
                                    exchange_row("LO1", "LO1")));

  std::vector<std::string> runs = command_runs(read_trace(dir.path() + "/trace.jsonl"));
  ASSERT_EQ(runs.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(runs.begin(), runs.begin() + 5),
            (std::vector<std::string>{"LO2 x2", "MO12 x10", "RA14 x10", "PE11 x1", "DI1222 x1"}));
  EXPECT_EQ(runs[5].substr(0, 13), "ME100000000 x");
  EXPECT_EQ(runs[6], "LO1 x1");
}

// A measurement reply one character short, from gmsim over a pseudo-
// terminal: its first three characters are right, so only its length
// tells; it is diagnosed and asked again. With the keyboard at end of file
// the loop makes that one measurement; the screen goes to a file, whole.
TEST(SerdemoFaults, MeasurementOneCharacterShortIsAResponseError) {
  TempDir dir("serdemo-e2e");
  // Commands 1 to 6 are the lockout and the set-up; 7 the first measurement.
  dir.write("short.toml",
            "model = \"MODEL-7100\"\n"
            "[[channel]]\n"
            "present = true\n"
            "[channel.probe]\n"
            "model = \"HPT-4812A\"\n"
            "serial = 1042387\n"
            "[[faults.reply]]\n"
            "kind = \"short\"\n"
            "command = \"ME1\"\n"
            "from = 7\n"
            "count = 1\n");
  GmsimServer sim({dir.path("short.toml")});
  ChildSetup setup;
  setup.environment = {{"GM_POLL_NS", "10"}};
  ChildResult run = run_child({serdemo_path(), "--device=" + sim.where()}, setup);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string start = "       Press any key to terminate.\n";
  std::size_t at = run.out.find(start);
  ASSERT_NE(at, std::string::npos) << run.out;
  std::vector<std::string> lines;
  for (std::size_t from = at + start.size(), end;
       (end = run.out.find('\n', from)) != std::string::npos; from = end + 1) {
    lines.push_back(run.out.substr(from, end - from));
  }
  ASSERT_EQ(lines.size(), 5u) << run.out;
  const std::string sent = "Command sent = ME100000000\t GM response = ME1";
  EXPECT_EQ(lines[0], " *** RESPONSE ERROR ***");
  EXPECT_EQ(lines[1].substr(0, sent.size()), sent);
  EXPECT_EQ(lines[1].size(), sent.size() + 7 + 1) << lines[1];  // 7 of 8 characters, CR
  EXPECT_EQ(lines[2].substr(0, sent.size()), sent);
  EXPECT_EQ(lines[2].size(), sent.size() + 8 + 1) << lines[2];
  EXPECT_EQ(lines[3], "Unlocking front panel of Gaussmeter...");
  EXPECT_EQ(lines[4], "Command sent = LO1\t GM response = LO1\r");
}

// Replies that bring an escape character, over a pseudo-terminal to
// gmsim: shown as received, the ESC as its CP437 glyph (U+2190), as busdemo
// shows its replies; the terminal is not commanded by them. The unlock at
// the end gets them every time, so they are the last rows.
TEST(SerdemoFaults, ControlBytesInAReplyShowAsGlyphs) {
  GmsimServer sim({"--fault=stray,command=LO1,char=\x1b"});
  TmuxSession session(serdemo_path() + " --device=" + sim.where(),
                      {{"GM_POLL_NS", "10"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
  ASSERT_TRUE(session.wait_for_text("Press any key to continue....."));
  session.send_keys("ab");
  ASSERT_TRUE(session.wait_for_text("       Press any key to terminate."));
  session.send_keys("q");
  std::vector<std::string> expected = {"Unlocking front panel of Gaussmeter..."};
  expected = append(expected, failed_command(" *** RESPONSE ERROR ***", "LO1", "\u2190LO1"));
  // The screen is cleared at the end: look while the last pause runs.
  ASSERT_TRUE(session.wait_for_text(exchange_row("LO1", "\u2190LO1") +
                                    "\nGaussmeter communications failure !"));
  std::string screen = session.capture();
  std::vector<std::string> rows = rows_of(screen);
  ASSERT_EQ(rows.size(), 25u) << screen;
  // Rows 3 to 24 are the unlock's; row 25 is where the cursor waits.
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.begin() + 24), expected) << screen;
  EXPECT_EQ(session.wait_for_exit(), 0);
}

}  // namespace
}  // namespace gm::e2e
