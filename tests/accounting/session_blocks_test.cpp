#include "accounting/session_blocks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "accounting/records.h"
#include "accounting/session_close.h"
#include "accounting/session_events.h"
#include "support/test_support.h"

namespace {

// "TIME REST" as a line of the long layout, with its line end.
std::string line(const std::string& timeAndRest) {
  return "+ 05 Mar " + timeAndRest.substr(0, 8) + " TVXL " + timeAndRest.substr(9) + "\n";
}

std::vector<std::string> linesOf(const std::vector<const char*>& lines) {
  std::vector<std::string> texts;
  for (const char* text : lines) texts.push_back(line(text));
  return texts;
}

std::string join(const std::vector<std::string>& lines, std::size_t first, std::size_t last) {
  std::string text;
  for (std::size_t i = first; i < last; ++i) text += lines[i];
  return text;
}

// Feeds `lines` from a fresh start as a run does, a block ending behind
// each line whose bit is set in `cuts` and behind the last: the blocks take
// turns at two scans, each with a file store of its own, used again and
// again.
void feedCut(const std::vector<std::string>& lines, unsigned cuts) {
  startAccounting();
  BlockSessions scans[2];
  for (BlockSessions& scan : scans) scan.files = newFileStore();
  std::size_t first = 0;
  std::size_t blocks = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 < lines.size() && (cuts >> i & 1u) == 0) continue;
    std::string text = join(lines, first, i + 1);
    BlockSessions& scan = scans[blocks++ % 2];
    scanBlock(text.data(), text.size(), &scan);
    foldBlock(&scan, &testFlow());
    first = i + 1;
  }
}

std::string describeCut(unsigned cuts, std::size_t lines) {
  std::string text = "blocks end behind lines";
  for (std::size_t i = 0; i + 1 < lines; ++i) {
    if ((cuts >> i & 1u) != 0) text += " " + std::to_string(i + 1);
  }
  return text;
}

// More files than any list here holds: a list that gives more has gone
// round in a circle.
constexpr std::size_t kMostFiles = 32;

std::vector<std::string> namesOf(const RecordFiles& files, char direction) {
  std::vector<std::string> names;
  FileCursor cursor(files, direction);
  for (const TransferRecord* file = cursor.next(); file != nullptr && names.size() < kMostFiles; file = cursor.next()) {
    names.emplace_back(file->fileName());
  }
  return names;
}

std::size_t runsOf(const RecordFiles& files) { return files.runs.size(); }

void describeFiles(std::ostringstream& out, const RecordFiles& files, char direction) {
  out << " " << direction << ":";
  FileCursor cursor(files, direction);
  std::size_t count = 0;
  for (const TransferRecord* file = cursor.next(); file != nullptr; file = cursor.next()) {
    if (++count > kMostFiles) {
      out << " and more";
      break;
    }
    out << " " << file->fileName() << "/" << file->size << "/" << file->cps << "/" << file->protocol;
  }
}

void describeFiles(std::ostringstream& out, const FileList& files, char direction) {
  describeFiles(out, asRecordFiles(files), direction);
}

// Everything the reports are made from once the lines are fed: every
// record in use with its files, the busy cells, the flow that the next
// block would meet, and the rows of stat.1 (the channel is finished).
std::string accountingState() {
  std::ostringstream out;
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    const LinkRecord& r = *g_links[i];
    out << "[" << r.address << "] " << r.quarterMap.to_string() << " sessions " << r.sessions << " aborted "
        << r.abortedSessions << " online " << r.onlineH << ":" << r.onlineM << ":" << r.onlineS << " cps " << r.minCps
        << "/" << r.avgCps << "/" << r.maxCps << " bytes " << r.bytesSent << "/" << r.bytesReceived << " flags "
        << r.passwordFlag << r.protocolFlag << " files " << r.files.sentFiles << "/" << r.files.receivedFiles;
    describeFiles(out, r.files, 'o');
    describeFiles(out, r.files, 'i');
    out << "\n";
  }
  out << "busy";
  for (int cell = 0; cell < kBusyCells; ++cell) out << " " << static_cast<int>(g_busyMinutes[cell]);
  const SessionFlow& flow = testFlow();
  out << "\nflow " << (flow.open ? "open " : "closed ") << flow.direction;
  if (flow.open) {
    const Session& s = flow.session;
    out << " [" << s.address << "] " << s.start.hours << ":" << s.start.minutes << ":" << s.start.seconds << " "
        << s.passwordFlag << s.protocolFlag << " " << s.bytesSent << "/" << s.bytesReceived << " cps " << s.minCps
        << "/" << s.avgCps << "/" << s.maxCps;
    describeFiles(out, s.files, 'o');
    describeFiles(out, s.files, 'i');
  }
  out << "\n" << channelOutput();
  return out.str();
}

// The second flag of every row of stat.1: the direction mark.
std::string directionMarks() {
  std::string marks;
  std::istringstream rows(channelOutput());
  for (std::string row; std::getline(rows, row);) {
    std::size_t bar = row.find('\xB3');  // the bar behind the address
    if (bar != std::string::npos && bar + 3 < row.size()) marks += row[bar + 3];
  }
  return marks;
}

// A session carried into the next blocks, where the lines before their
// first Connect complete it, and one that opens and ends behind them.
const std::vector<const char*> kCarriedLog = {
    "10:00:00 Ring",
    "10:00:05 Connect 33600/V34",
    "10:00:06 Address:2:5020/1",
    "10:00:07 Password protected",
    "10:01:00 Z-recv 2000b IN1.PKT cps:1000",
    "10:02:00 H-sent 3000b OUT1.PKT cps:1500",
    "10:03:00 Z-recv 1000b IN2.PKT cps:500",
    "10:05:30 Session ok",
    "10:30:00 Dialing 1:396/4",
    "10:30:05 Connect 9600",
    "10:30:06 Address:1:396/4",
    "10:45:00 Session aborted",
};

// Two sessions of one address, the second with most of its files behind
// its Connect's block.
const std::vector<const char*> kLongSessionLog = {
    "09:00:00 Connect 14400",
    "09:00:01 Address:2:5020/7",
    "09:00:02 Z-recv 100b A.PKT cps:100",
    "09:00:03 Session ok",
    "11:00:00 Connect 14400",
    "11:00:01 Address:2:5020/7",
    "11:10:00 Z-recv 200b B.PKT cps:200",
    "11:20:00 Z-sent 300b C.PKT cps:300",
    "11:30:00 Z-recv 400b D.PKT cps:400",
    "11:40:00 H-sent 500b E.PKT cps:500",
    "11:50:00 Z-recv 600b F.PKT cps:600",
    "12:10:00 Session ok",
};

// Sessions cut off by the next Connect, and one never closed.
const std::vector<const char*> kCutOffLog = {
    "13:00:00 Connect 2400",
    "13:00:01 Address:3:3/3",
    "13:00:02 Z-recv 100b CUT1.PKT cps:10",
    "13:00:03 Password",
    "13:05:00 Connect 4800",
    "13:05:01 Address:4:4/4",
    "13:05:02 Z-sent 200b KEPT.PKT cps:20",
    "13:06:00 Session ok",
    "13:10:00 Connect 9600",
    "13:10:01 Address:3:3/3",
    "13:10:02 Z-recv 300b CUT2.PKT cps:30",
    "13:15:00 Z-sent 50b NEVER.PKT cps:5",
};

// Lines that act on no session, and lines that are no events.
const std::vector<const char*> kOutsideLog = {
    "00:00:04 Begin, 3.1",
    "08:00:00 Address:9:9/9",
    "08:00:01 Z-recv 100b STRAY.PKT cps:1",
    "08:00:02 Session ok",
    "08:00:03 Dialing 5:5/5",
    "08:00:04 Connect 2400",
    "08:00:05 Address:5:5/5",
    "08:00:06 Connecting to 5:5/5",
    "08:10:00 Session ok",
    "08:10:01 Password ok",
    "08:10:02 H-sent 100b LATE.PKT cps:1",
    "08:10:03 Session ok",
};

// Sessions across midnight, with marks set inside them.
const std::vector<const char*> kMidnightLog = {
    "23:40:00 Connect 9600", "23:40:01 Address:1:1/1", "23:41:00 Ring",          "00:10:00 Session ok",
    "23:50:00 Dialing",      "23:50:05 Connect 9600",  "23:50:06 Dialing",       "23:55:00 Z-sent 100b X.PKT cps:10",
    "00:20:00 Session ok",   "00:30:00 Connect 9600",  "00:30:01 Address:1:1/1", "00:45:00 Session ok",
};

// Sessions back to back, the first one of the log with no mark before it.
const std::vector<const char*> kBackToBackLog = {
    "05:00:00 Connect 2400",  "05:01:00 Session ok", "05:02:00 Connect 2400",  "05:02:01 Connect 2400",
    "05:02:02 Address:6:6/6", "05:03:00 Session ok", "05:04:00 Ring",          "05:04:01 Dialing",
    "05:04:02 Connect 2400",  "05:04:03 Ring",       "05:04:04 Address:6:6/6", "05:30:00 Session aborted",
};

// Whichever way a log is cut into blocks, what it leaves is what it leaves
// as one block: every cut at line ends is tried.
TEST(SessionBlocks, EveryCutOfALogGivesWhatTheWholeLogGives) {
  const std::vector<const char*>* logs[] = {&kCarriedLog, &kLongSessionLog, &kCutOffLog,
                                            &kOutsideLog, &kMidnightLog,    &kBackToBackLog};
  for (const std::vector<const char*>* log : logs) {
    std::vector<std::string> lines = linesOf(*log);
    feedCut(lines, 0);
    const std::string whole = accountingState();
    unsigned cutCount = 1u << (lines.size() - 1);
    for (unsigned cuts = 1; cuts < cutCount; ++cuts) {
      feedCut(lines, cuts);
      std::string state = accountingState();
      if (state != whole) {
        ADD_FAILURE() << (*log)[0] << "...: " << describeCut(cuts, lines.size()) << "\n"
                      << state << "\nas one block:\n"
                      << whole;
        break;
      }
    }
  }
}

TEST(SessionBlocks, TheLinesBeforeTheFirstConnectCompleteTheCarriedSession) {
  std::vector<std::string> lines = linesOf(kCarriedLog);
  startAccounting();
  feedBlock(join(lines, 0, 2));  // Ring, Connect
  feedBlock(join(lines, 2, 12));
  ASSERT_EQ(g_linkCount, 2u);
  const LinkRecord& carried = *g_links[0];
  EXPECT_STREQ(carried.address, "2:5020/1");
  EXPECT_EQ(carried.passwordFlag, '+');
  EXPECT_EQ(carried.protocolFlag, 'Z');
  EXPECT_EQ(namesOf(carried.files, 'i'), (std::vector<std::string>{"IN1.PKT", "IN2.PKT"}));
  EXPECT_EQ(namesOf(carried.files, 'o'), std::vector<std::string>{"OUT1.PKT"});
  EXPECT_EQ(carried.minCps, 500);
  EXPECT_EQ(carried.maxCps, 1500);
  EXPECT_EQ(carried.onlineM, 5);
  EXPECT_EQ(carried.onlineS, 25);
  EXPECT_STREQ(g_links[1]->address, "1:396/4");
  EXPECT_EQ(g_links[1]->abortedSessions, 1);
  EXPECT_EQ(channelOutput(),
            toReportBytes("║2:5020/1        │ +<Z ║ 10:00:05-10:05:30 ║    3000│    3000║ 1166║ 33600║ │\n"
                          "║1:396/4         │ ->- ║ 10:30:05-10:45:00 ║       0│       0║    0║  9600║ │\n"));
}

TEST(SessionBlocks, ASessionAcrossBlocksHandsOnItsFilesInLogOrder) {
  std::vector<std::string> lines = linesOf(kLongSessionLog);
  startAccounting();
  feedBlock(join(lines, 0, 7));  // the second session open, its first file in
  for (std::size_t i = 7; i < lines.size(); ++i) feedBlock(lines[i]);
  ASSERT_EQ(g_linkCount, 1u);
  const LinkRecord& r = *g_links[0];
  EXPECT_GE(runsOf(r.files), 3u);  // the first session's, and two or more of the second's
  EXPECT_EQ(namesOf(r.files, 'i'), (std::vector<std::string>{"A.PKT", "B.PKT", "D.PKT", "F.PKT"}));
  EXPECT_EQ(namesOf(r.files, 'o'), (std::vector<std::string>{"C.PKT", "E.PKT"}));
  EXPECT_EQ(r.files.receivedFiles, 4u);
  EXPECT_EQ(r.files.sentFiles, 2u);
  EXPECT_EQ(r.sessions, 2);
  EXPECT_EQ(r.bytesReceived, 1300.0);
  EXPECT_EQ(r.bytesSent, 800.0);
  // Passing over files crosses the runs, whole or in part, as reading them
  // does.
  const char* afterSkipping[] = {"A.PKT", "B.PKT", "D.PKT", "F.PKT", nullptr};
  for (std::size_t skipped = 0; skipped < 5; ++skipped) {
    FileCursor received(r.files, 'i');
    received.skip(skipped);
    const TransferRecord* next = received.next();
    if (afterSkipping[skipped] == nullptr) {
      EXPECT_EQ(next, nullptr);
    } else {
      ASSERT_NE(next, nullptr) << skipped;
      EXPECT_STREQ(next->fileName(), afterSkipping[skipped]) << skipped;
    }
  }
  FileCursor sent(r.files, 'o');
  sent.skip(1);
  EXPECT_STREQ(sent.next()->fileName(), "E.PKT");
}

TEST(SessionBlocks, ABlockWithoutAConnectActsOnlyOnTheCarriedSession) {
  startAccounting();
  feedBlock(line("10:00:00 Z-recv 100b STRAY.PKT cps:1") + line("10:00:01 Session ok"));  // none open yet
  feedBlock(line("10:00:02 Connect 9600") + line("10:00:03 Address:7:7/7"));
  feedBlock(line("10:00:04 Begin, 3.1"));  // no event at all
  feedBlock("");
  feedBlock(line("10:00:05 Password") + line("10:01:00 Z-recv 100b IN.PKT cps:100"));
  feedBlock(line("10:02:00 Session ok") + line("10:02:01 Address:8:8/8") + line("10:02:02 Z-sent 1b LATE cps:1") +
            line("10:02:03 Session ok"));
  EXPECT_FALSE(testFlow().open);
  ASSERT_EQ(g_linkCount, 1u);
  EXPECT_STREQ(g_links[0]->address, "7:7/7");
  EXPECT_EQ(g_links[0]->sessions, 1);
  EXPECT_EQ(namesOf(g_links[0]->files, 'i'), std::vector<std::string>{"IN.PKT"});
  EXPECT_EQ(namesOf(g_links[0]->files, 'o'), std::vector<std::string>{});
  EXPECT_EQ(channelOutput(),
            toReportBytes("║7:7/7           │ +<Z ║ 10:00:02-10:02:00 ║       0│     100║  100║  9600║ │\n"));
}

// The mark a session closes with, when the block that ends it does not set
// it, is the one that the blocks before left.
TEST(SessionBlocks, TheMarkLeftByEarlierBlocksSettlesTheFirstSessionOfABlock) {
  struct Case {
    std::vector<std::vector<const char*>> blocks;  // keyword and words of each line
    const char* marks;                             // of the rows, in order
  };
  const Case cases[] = {
      {{{"Connect 9600", "Session ok"}}, "<"},  // nothing before the log's first session
      {{{"Dialing 1:1/1"}, {"Connect 9600", "Session ok"}}, ">"},
      {{{"Ring"}, {"Address:1:1/1"}, {"Connect 9600", "Session ok"}}, "<"},
      {{{"Dialing"}, {"Ring"}, {"Connect 9600", "Session ok"}}, "<"},
      {{{"Ring", "Dialing"}, {"Connect 9600", "Session ok"}}, ">"},
      {{{"Connect 9600", "Session ok"}, {"Connect 9600", "Session ok"}}, "<i"},
      {{{"Dialing", "Connect 9600", "Session ok"}, {}, {"Connect 9600", "Session ok"}}, ">i"},
      {{{"Connect 9600", "Session ok"}, {"Ring"}, {"Connect 9600", "Session ok"}}, "<<"},
      {{{"Connect 9600", "Session ok", "Dialing"}, {"Connect 9600", "Session ok"}}, "<>"},
      {{{"Dialing", "Connect 9600", "Session ok"}, {"Session ok", "Connect 9600", "Session ok"}}, ">i"},
      // A session carried on closes with the mark of the lines before.
      {{{"Connect 9600"}, {"Dialing"}, {"Session ok"}}, ">"},
      {{{"Connect 9600", "Dialing"}, {"Session ok", "Connect 9600", "Session ok"}}, ">i"},
      {{{"Dialing", "Connect 9600", "Ring"}, {}, {"Session ok"}}, "<"},
      {{{"Connect 9600", "Session ok", "Connect 9600"}, {"Ring", "Session ok"}}, "<<"},
      {{{"Ring", "Connect 9600", "Session ok", "Connect 9600"},
        {"Session ok", "Dialing"},
        {"Connect 9600", "Session ok"}},
       "<i>"},
  };
  for (const Case& c : cases) {
    startAccounting();
    std::string what;
    for (const std::vector<const char*>& block : c.blocks) {
      std::string text;
      for (const char* rest : block) text += line(std::string("10:00:00 ") + rest);
      feedBlock(text);
      what += "|" + std::to_string(block.size());
    }
    EXPECT_EQ(directionMarks(), c.marks) << c.blocks[0][0] << " lines per block " << what;
  }
}

TEST(SessionBlocks, ASessionCutOffByAConnectInALaterBlockIsDropped) {
  struct Case {
    std::vector<std::vector<const char*>> blocks;
  };
  const Case cases[] = {
      {{{"13:00:00 Connect 2400", "13:00:01 Address:3:3/3", "13:00:02 Z-recv 100b CUT.PKT cps:10"},
        {"13:00:03 Password", "13:00:04 Z-sent 100b CUT.PKT cps:10"},
        {"13:05:00 Connect 4800", "13:05:01 Address:4:4/4", "13:06:00 Session ok"}}},
      {{{"13:00:00 Connect 2400", "13:00:01 Address:3:3/3"},
        {"13:00:02 Z-recv 100b CUT.PKT cps:10", "13:00:03 Password"},
        {"13:05:00 Connect 4800", "13:05:01 Address:4:4/4"},
        {"13:06:00 Session ok"}}},
  };
  for (const Case& c : cases) {
    startAccounting();
    for (const std::vector<const char*>& block : c.blocks) {
      std::string text;
      for (const char* timeAndRest : block) text += line(timeAndRest);
      feedBlock(text);
    }
    ASSERT_EQ(g_linkCount, 1u) << c.blocks.size();
    const LinkRecord& r = *g_links[0];
    EXPECT_STREQ(r.address, "4:4/4");
    EXPECT_TRUE(r.files.runs.empty());
    EXPECT_EQ(r.passwordFlag, '-');
    EXPECT_EQ(r.protocolFlag, '-');
    EXPECT_EQ(r.bytesReceived + r.bytesSent, 0.0);
    EXPECT_EQ(channelOutput(),
              toReportBytes("║4:4/4           │ -<- ║ 13:05:00-13:06:00 ║       0│       0║    0║  4800║ │\n"))
        << c.blocks.size();
  }
}

}  // namespace
