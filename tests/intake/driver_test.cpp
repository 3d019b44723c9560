/*
 * Tests the accounting at two levels. Some tests feed single lines after startAccounting and read
 * the globals that the lines change, mainly g_session and g_inSession. The others write a
 * torvex.log into a scratch directory, run the whole program inside this process, and look at its
 * exit status, its console and error text and the reports stat.1 to stat.4. State therefore passes
 * through globals in the first kind and through files in the second.
 */
#include "intake/driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "accounting/records.h"
#include "accounting/session_events.h"
#include "support/test_support.h"

namespace {

TEST(Dispatch, MatchesWholeWordsAndFirstFiveCharacters) {
  struct Case {
    const char* line;
    bool address;
    bool password;
  };
  const Case cases[] = {
      {"+ 05 Mar 14:02:15 TVXL Address:1:23/45", true, false}, {"+ 05 Mar 14:02:15 TVXL Addressee", true, false},
      {"+ 05 Mar 14:02:15 TVXL Addr", false, false},           {"+ 05 Mar 14:02:15 TVXL Passwd", false, true},
      {"+ 05 Mar 14:02:15 TVXL Passw", false, true},           {"+ 05 Mar 14:02:15 TVXL Pass", false, false},
      {"+ 05 Mar 14:02:15 TVXL password", false, false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh start and then an open session, since address and password lines have
    // no effect without one.
    startAccounting();
    feedLine("+ 05 Mar 14:02:11 TVXL Connect 9600/ARQ");
    // The marker is set after Connect, so a changed address can come from nothing but the line of
    // the case.
    std::strcpy(g_session.address, "before");
    feedLine(c.line);
    // Just the fact of a change is checked, as "Addressee" counts as an address line without
    // holding an address.
    EXPECT_EQ(std::string(g_session.address) != "before", c.address) << c.line;
    EXPECT_EQ(g_session.passwordFlag == '+', c.password) << c.line;
  }
}

// The first four lines must leave no trace. Dialing follows them and sets '>', and g_inSession is
// read after it, which shows that it opens no session either. Ring then replaces the direction
// with '<'.
TEST(Dispatch, EventsNeedAnOpenSessionButDirectionsDoNot) {
  startAccounting();
  feedLine("+ 05 Mar 14:00:00 TVXL Address:2:5020/1");
  feedLine("+ 05 Mar 14:00:00 TVXL Password ok");
  feedLine("+ 05 Mar 14:00:00 TVXL Z-recv 1000b FILE.PKT cps:1000");
  feedLine("+ 05 Mar 14:00:00 TVXL Session ok");
  feedLine("+ 05 Mar 14:00:00 TVXL Dialing 2:5020/1");
  EXPECT_EQ(g_inSession, 0);
  EXPECT_STREQ(g_session.address, "");
  EXPECT_EQ(g_session.passwordFlag, '-');
  EXPECT_EQ(g_session.protocolFlag, '-');
  EXPECT_EQ(g_linkCount, 0u);
  EXPECT_EQ(g_session.directionFlag, '>');
  feedLine("+ 05 Mar 14:00:00 TVXL Ring");
  EXPECT_EQ(g_session.directionFlag, '<');
}

TEST(Dispatch, KeywordsMatchWholeAndCaseSensitive) {
  const char* lines[] = {
      "+ 05 Mar 14:02:11 TVXL Connected 9600",
      "+ 05 Mar 14:02:11 TVXL connect 9600",
      "+ 05 Mar 14:02:11 TVXL Connec 9600",
      "+ 05 Mar 14:02:11 TVXL",
  };
  // A fresh start for each line keeps a session opened by one from being counted against the next.
  for (const char* line : lines) {
    startAccounting();
    feedLine(line);
    EXPECT_EQ(g_inSession, 0) << line;
  }
  startAccounting();
  feedLine("+ 05 Mar 14:02:11 TVXL Connect 9600");
  // Near misses inside an open session: a match would set the protocol flag or, for "Sessions",
  // close the session.
  for (const char* line : {"+ 05 Mar 14:03:00 TVXL Z-recvd 1000b F cps:1000",
                           "+ 05 Mar 14:03:00 TVXL X-recv 1000b F cps:1000", "+ 05 Mar 14:03:00 TVXL Sessions ok"}) {
    feedLine(line);
  }
  EXPECT_EQ(g_session.protocolFlag, '-');
  EXPECT_EQ(g_inSession, 1);
}

// Runs one log and returns stat.1.
std::string stat1Of(const std::string& log) {
  // Made first, because the log and the reports go by bare file names and must land in this
  // directory. The report is read into the returned string before the directory object is
  // destroyed. EXPECT is used below because ASSERT works only in functions that return void.
  ScratchDir dir;
  writeFile("torvex.log", log);
  RunResult result = runTvxsHere();
  EXPECT_EQ(result.status, kExitSuccess);
  return readFile("stat.1");
}

// The four reports of one log, one after the other.
std::string reportsOf(const std::string& log) {
  // The four reports are joined so that one comparison covers them all.
  ScratchDir dir;
  writeFile("torvex.log", log);
  RunResult result = runTvxsHere();
  EXPECT_EQ(result.status, kExitSuccess);
  return readFile("stat.1") + readFile("stat.2") + readFile("stat.3") + readFile("stat.4");
}

// Lines as the mailer writes them have their keyword read where it stands;
// the same lines with one more space before "TVXL" have the same words but
// are read by the general rules. Both must give the same reports, whatever
// the keyword word looks like and wherever the line ends.
TEST(Dispatch, ReadsTheMailersKeywordInPlaceAsTheWordsGiveIt) {
  // Real keywords stand among near misses, and sessions open and close along the list, so that
  // event lines come both with and without an open session. The empty entry gives a line that ends
  // right after "TVXL ".
  const std::string words[] = {
      "Connect 9600/ARQ",
      "Connect",
      "Connectx 2400",
      "Connec 2400",
      "Address:2:5020/1",
      "Addre",
      "Addr",
      "Dialing",
      "Dialin",
      "Ring",
      "Rings",
      "Rin",
      "Password",
      "Passw",
      "Pass",
      "H-recv 1000b A.PKT cps:900",
      "H-recv",
      "H-recvd 10b B cps:9",
      "J-sent 2000b C.PKT cps:800",
      "Z-sent 30b D cps:7",
      "X-sent 5b E cps:1",
      "Z-recv\tx 5b F cps:1",
      std::string("Z-recv\0 5b G cps:1", 19),
      "Session ok",
      "Session",
      "Sessions",
      "Sessio",
      "Connect 14400/V32",
      "Address:1:1/1",
      "Z-recv 99b H.PKT cps:500",
      "Session aborted",
      "",
  };
  // Word 4 is "TVXL" and another word follows, so both logs take the long layout. "Begin" is no
  // keyword and makes no event.
  std::string mailer = "+ 05 Mar 00:00:00 TVXL Begin\r\n";
  std::string spaced = "+ 05 Mar 00:00:00  TVXL Begin\r\n";
  // Counts on through all rounds: 3 rounds of 32 words give the times 00:00:00 to 01:35:00, so
  // time never runs backwards within a log.
  int minute = 0;
  // From the second round on, the list starts from the state that its own end left behind.
  for (int round = 0; round < 3; ++round) {
    for (const std::string& word : words) {
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d:00", minute / 60 % 24, minute % 60);
      ++minute;
      mailer += std::string("+ 05 Mar ") + time + " TVXL " + word + "\r\n";
      spaced += std::string("+ 05 Mar ") + time + "  TVXL " + word + "\r\n";
    }
  }
  EXPECT_EQ(reportsOf(mailer), reportsOf(spaced));
  // Two logs that were both ignored would also give equal reports, so one transferred file must
  // appear.
  EXPECT_NE(reportsOf(mailer).find("A.PKT"), std::string::npos);
}

TEST(Layout, FirstLineChoosesWhereTheKeywordStands) {
  const std::string longLine = "+ 05 Mar 14:02:11 TVXL Connect 9600/ARQ\n+ 05 Mar 14:05:00 TVXL Session ok\n";
  const std::string shortLine = "+ 14:02:11 Connect 9600/ARQ\n+ 14:05:00 Session ok\n";
  EXPECT_NE(stat1Of(longLine).find("14:02:11-14:05:00"), std::string::npos);
  EXPECT_NE(stat1Of(shortLine).find("14:02:11-14:05:00"), std::string::npos);
  // Word 4 of a first line that ends there still carries its newline: short layout.
  std::string endsInTvxl = "+ 05 Mar 14:00:00 TVXL\n" + longLine;
  // Under the short layout word 2 of the later lines is "Mar", which is no keyword. Their Connect
  // in word 5 is not seen, and stat.1 lacks its time.
  EXPECT_EQ(stat1Of(endsInTvxl).find("14:02:11"), std::string::npos);
  // With CR LF line ends the CR is gone before the test.
  EXPECT_EQ(stat1Of("+ 05 Mar 14:00:00 TVXL\r\n" + longLine).find("14:02:11"), std::string::npos);
}

TEST(MissingLog, ShowsTheErrorAndRemovesStat2AndStat1Only) {
  ScratchDir dir;
  // All four exist beforehand, so that a removed report can be told from one left alone.
  for (const char* name : {"stat.1", "stat.2", "stat.3", "stat.4"}) writeFile(name, "old");
  RunResult result = runTvxsHere();
  EXPECT_EQ(result.status, kExitNoLog);
  EXPECT_EQ(result.console, toReportBytes(std::string(kSignOffText) + "TVXS file open error: cannot open log file\n"));
  EXPECT_EQ(result.errors, "");
  EXPECT_FALSE(fileExists("stat.1"));
  EXPECT_FALSE(fileExists("stat.2"));
  EXPECT_EQ(readFile("stat.3"), "old");
  EXPECT_EQ(readFile("stat.4"), "old");
}

TEST(MissingLog, ALogThatIsADirectoryTakesTheSamePath) {
  ScratchDir dir;
  // The name exists but holds no readable log; the run must end as it does with no log, not as
  // with an empty one.
  std::filesystem::create_directory("torvex.log");
  writeFile("stat.1", "old");
  RunResult result = runTvxsHere();
  EXPECT_EQ(result.status, kExitNoLog);
  EXPECT_FALSE(fileExists("stat.1"));
}

TEST(ExitStatus, AReportThatCannotBeWrittenIsNamedAndFailsTheRun) {
  for (const char* blocked : {"stat.1", "stat.2", "stat.3", "stat.4"}) {
    ScratchDir dir;
    writeFile("torvex.log", "+ 05 Mar 14:02:11 TVXL Connect 9600\n+ 05 Mar 14:05:00 TVXL Session ok\n");
    // A directory under the report's name keeps a file of that name from being opened for writing.
    std::filesystem::create_directory(blocked);
    RunResult result = runTvxsHere();
    EXPECT_EQ(result.status, kExitFailure) << blocked;
    EXPECT_EQ(result.errors, std::string("TVXS file write error: cannot write ") + blocked + "\n");
    EXPECT_EQ(result.console, toReportBytes(kSignOffText));
    // One blocked report must not stop the other three, which have to be written through to the
    // sign-off text at their end.
    for (const char* name : {"stat.1", "stat.2", "stat.3", "stat.4"}) {
      if (std::string(name) == blocked) continue;
      std::string report = readFile(name);
      std::string signOff = toReportBytes(kSignOffText);
      // Needed before the subtraction below: with a shorter report the unsigned difference would
      // wrap round to a huge position and substr would throw.
      ASSERT_GE(report.size(), signOff.size()) << name;
      EXPECT_EQ(report.substr(report.size() - signOff.size()), signOff) << name;
    }
  }
}

TEST(ExitStatus, RunsRepeatInOneProcessWithTheSameBytes) {
  ScratchDir dir;
  writeFile("torvex.log", readFile(TVXS_EXAMPLE_LOG));
  ASSERT_EQ(runTvxsHere().status, kExitSuccess);
  // Kept in memory because the second run writes the same four names. Totals left over in globals
  // from the first run would show up as different bytes.
  std::string first[4];
  for (int i = 0; i < 4; ++i) first[i] = readFile("stat." + std::to_string(i + 1));
  ASSERT_EQ(runTvxsHere().status, kExitSuccess);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(readFile("stat." + std::to_string(i + 1)), first[i]) << i + 1;
}

}  // namespace
