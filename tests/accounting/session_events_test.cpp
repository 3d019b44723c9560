#include "accounting/session_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting/records.h"
#include "intake/dispatch.h"
#include "intake/tokenizer.h"
#include "support/test_support.h"

namespace {

// A long-layout line: time word 3, keyword word 5.
std::string at(const char* time, const std::string& rest) { return std::string("+ 05 Mar ") + time + " TVXL " + rest; }

// Every line is a block of its own: from the second line of a session on,
// the lines apply to the session that the flow carries.
void feed(const std::string& rest) { feedLine(at("14:03:00", rest).c_str()); }

void connect(const std::string& speedWord = "9600/ARQ") { feedLine(at("14:02:11", "Connect " + speedWord).c_str()); }

const Session& current() { return testFlow().session; }

std::vector<std::string> namesOf(const RecordFiles& files, char direction) {
  std::vector<std::string> names;
  FileCursor cursor(files, direction);
  for (const TransferRecord* file = cursor.next(); file != nullptr; file = cursor.next()) {
    names.emplace_back(file->fileName());
  }
  return names;
}

std::vector<std::string> namesOf(const FileList& files, char direction) {
  return namesOf(asRecordFiles(files), direction);
}

// The one file of `direction` in the session in progress, or null.
const TransferRecord* onlyFile(char direction) {
  RecordFiles files = asRecordFiles(current().files);
  FileCursor cursor(files, direction);
  const TransferRecord* file = cursor.next();
  EXPECT_EQ(cursor.next(), nullptr);
  return file;
}

// Applies one line to `flow` as the scan of a block does.
bool applyLine(SessionFlow* flow, const std::string& line) {
  LineWords words(line.data(), line.size());
  return applyEventLine(flow, keywordAction(words[g_keywordWord]), words);
}

TEST(BeginSession, StartsTheSessionAfreshWithItsStartTimeAndSpeed) {
  startAccounting();
  EXPECT_FALSE(testFlow().open);
  feed("Dialing 2:5020/1");
  connect();
  feed("Address:2:5020/1");
  feed("Password protected");
  feed("Z-recv 1000b A.PKT cps:500");
  feed("J-sent 2000b B.PKT cps:700");
  connect("2400");  // in a session: the first one is dropped
  const Session& s = current();
  EXPECT_TRUE(testFlow().open);
  EXPECT_EQ(s.start.hours, 14);
  EXPECT_EQ(s.start.minutes, 2);
  EXPECT_EQ(s.start.seconds, 11);
  EXPECT_EQ(s.end.hours + s.end.minutes + s.end.seconds, 0);
  EXPECT_EQ(s.connectSpeed, 2400);
  EXPECT_STREQ(s.address, "");
  EXPECT_EQ(s.addressLength, 0);
  EXPECT_EQ(s.minCps + s.avgCps + s.maxCps, 0);
  EXPECT_EQ(s.bytesReceived, 0.0);
  EXPECT_EQ(s.bytesSent, 0.0);
  EXPECT_EQ(s.passwordFlag, '-');
  EXPECT_EQ(s.protocolFlag, '-');
  EXPECT_FALSE(s.aborted);
  EXPECT_EQ(s.files.first, nullptr);
  EXPECT_EQ(asRecordFiles(s.files).sentFiles + asRecordFiles(s.files).receivedFiles, 0u);
  EXPECT_EQ(s.directionFlag, kDirectionBefore);  // set only at the close
  EXPECT_EQ(testFlow().direction, '>');          // as the Dialing line left it
  EXPECT_EQ(g_linkCount, 0u);
}

TEST(BeginSession, ReadsTheSpeedAndTheStartTime) {
  struct Case {
    const char* time;
    const char* speedWord;
    int32_t speed;
    int16_t hours, minutes, seconds;
  };
  const Case cases[] = {
      {"14:02:11", "2400/ARQ", 2400, 14, 2, 11},
      {"14:02:11", "", 0, 14, 2, 11},  // no word behind the keyword
      {"00:00:00", "-9600/ARQ", 0, 0, 0, 0},
      {"23:59:59", "3000000000", 0, 23, 59, 59},  // wraps to a negative number
      {"1:2:3", "/33600", 33600, 1, 2, 3},        // the separators before the head are skipped
      {"14:02", "19200x/V34", 19200, 14, 2, 0},
      {"99:99:99", "2147483647", 2147483647, 99, 99, 99},
      {"40000:1:1", "4294967296", 0, -25536, 1, 1},
      {"x", "+14400", 14400, 0, 0, 0},
  };
  for (const Case& c : cases) {
    startAccounting();
    feedLine(at(c.time, std::string("Connect ") + c.speedWord).c_str());
    EXPECT_TRUE(testFlow().open) << c.speedWord;
    EXPECT_EQ(current().connectSpeed, c.speed) << c.speedWord;
    EXPECT_EQ(current().start.hours, c.hours) << c.time;
    EXPECT_EQ(current().start.minutes, c.minutes) << c.time;
    EXPECT_EQ(current().start.seconds, c.seconds) << c.time;
  }
}

TEST(TakeAddress, TakesTheTextBehindTheKeywordAndItsColons) {
  struct Case {
    const char* keywordWord;
    const char* address;
  };
  const std::string longAddress = "2:5020/1234.5678901234567890123456789012345";  // past 19 characters: kept
  const std::string longWord = "Address:" + longAddress;
  const Case cases[] = {
      {"Address:1:23/45.6", "1:23/45.6"},
      {"Address", ""},
      {"Address:", ""},
      {"Address::2:5020/1", "2:5020/1"},
      {"Address:2:5020/1:", "2:5020/1:"},
      {"Addressee:x", "x"},
      {"Addre:1:1/1", "1:1/1"},
      {"Addres", ""},
      {longWord.c_str(), longAddress.c_str()},
  };
  for (const Case& c : cases) {
    startAccounting();
    connect();
    feed("Address:2:5020/9999.9999");  // a longer address before: nothing of it may stay
    feed(c.keywordWord);
    EXPECT_STREQ(current().address, c.address) << c.keywordWord;
    EXPECT_EQ(current().addressLength, std::string(c.address).size()) << c.keywordWord;
  }
}

TEST(AddTransfer, WorkedExampleWeighsTheAverageBySize) {
  startAccounting();
  connect();
  feed("Z-recv 10000b A.PKT cps:1000");
  EXPECT_EQ(current().avgCps, 1000);
  feed("H-sent 30000b B.PKT cps:2000");
  EXPECT_EQ(current().avgCps, 1750);
  feed("J-recv 40000b C.PKT cps:0");
  const Session& s = current();
  EXPECT_EQ(s.avgCps, 875);
  EXPECT_EQ(s.minCps, 1000);
  EXPECT_EQ(s.maxCps, 2000);
  EXPECT_EQ(s.bytesReceived, 50000.0);
  EXPECT_EQ(s.bytesSent, 30000.0);
  EXPECT_EQ(s.protocolFlag, 'J');
  EXPECT_EQ(namesOf(s.files, 'i'), (std::vector<std::string>{"A.PKT", "C.PKT"}));
  EXPECT_EQ(namesOf(s.files, 'o'), std::vector<std::string>{"B.PKT"});
  EXPECT_EQ(asRecordFiles(s.files).receivedFiles, 2u);
  EXPECT_EQ(asRecordFiles(s.files).sentFiles, 1u);
  RecordFiles files = asRecordFiles(s.files);
  FileCursor received(files, 'i');
  const TransferRecord* first = received.next();
  EXPECT_EQ(first->size, 10000);
  EXPECT_EQ(first->protocol, 'Z');
  EXPECT_EQ(first->cps, 1000);
  const TransferRecord* last = received.next();
  EXPECT_EQ(last->size, 40000);
  EXPECT_EQ(last->protocol, 'J');
  EXPECT_EQ(last->cps, 0);
  FileCursor sent(files, 'o');
  const TransferRecord* out = sent.next();
  EXPECT_EQ(out->size, 30000);
  EXPECT_EQ(out->protocol, 'H');
  EXPECT_EQ(out->direction, 'o');
}

// The size word loses its last character and is read as a 32-bit number;
// the speed word is read from its fifth character as a 16-bit one.
TEST(AddTransfer, ReadsSizeAndSpeedWords) {
  struct Case {
    const char* sizeWord;
    const char* cpsWord;
    int32_t size;  // 0: the line adds nothing
    int16_t cps;
  };
  const Case cases[] = {
      {"8208b", "cps:643", 8208, 643},
      {"1b", "cps:0", 1, 0},
      {"12bb", "cps:32768", 12, -32768},
      {"1b2", "cps:65537", 1, 1},
      {"-1000b", "cps:-30000", -1000, -30000},
      {"+5b", "cps:+5", 5, 5},
      {"4294967396b", "cps:12x", 100, 12},  // 2^32 + 100 wraps
      {"2147483648b", "cpsx9", -2147483647 - 1, 9},
      {"007b", "cps:x1", 7, 0},
      {"5000b", "cps:", 5000, 0},
      {"5000b", "cps", 5000, 0},  // fewer than four characters: no number
      {"5000b", "abcd1", 5000, 1},
      {"7\xe9", "cps:9\xb0", 7, 9},
      {"65:b", "cps:0065535", 65, -1},
      {"9", "cps:100", 0, 0},   // shortened to nothing
      {"0b", "cps:100", 0, 0},  // size 0
      {"b5b", "cps:100", 0, 0},
      {"0000000b", "cps:100", 0, 0},
  };
  for (const Case& c : cases) {
    startAccounting();
    connect();
    feed(std::string("H-recv ") + c.sizeWord + " A.PKT " + c.cpsWord);
    std::string what = std::string(c.sizeWord) + " " + c.cpsWord;
    EXPECT_EQ(current().protocolFlag, 'H') << what;
    EXPECT_EQ(current().bytesReceived, static_cast<double>(c.size)) << what;
    const TransferRecord* file = onlyFile('i');
    if (c.size == 0) {
      EXPECT_EQ(file, nullptr) << what;
      continue;
    }
    ASSERT_NE(file, nullptr) << what;
    EXPECT_EQ(file->size, c.size) << what;
    EXPECT_EQ(file->cps, c.cps) << what;
    EXPECT_STREQ(file->fileName(), "A.PKT") << what;
  }
}

TEST(AddTransfer, DroppedLinesStillSetTheProtocol) {
  const char* dropped[] = {
      "Z-recv 0b A.PKT cps:1000",  // size 0
      "Z-recv 1000b A.PKT",        // no speed word
      "Z-recv 1000b",              // nor a name
      "Z-recv",
      "Z-recv 5 A.PKT cps:1000",  // size word shortened to nothing
  };
  for (const char* line : dropped) {
    startAccounting();
    connect();
    feed("J-sent 100b KEPT cps:10");
    feed(line);
    EXPECT_EQ(current().protocolFlag, 'Z') << line;
    EXPECT_EQ(onlyFile('i'), nullptr) << line;
    EXPECT_EQ(asRecordFiles(current().files).receivedFiles, 0u) << line;
    EXPECT_EQ(current().bytesReceived, 0.0) << line;
    EXPECT_EQ(current().avgCps, 10) << line;
    EXPECT_EQ(current().minCps, 10) << line;
  }
}

TEST(AddTransfer, NamesAreKeptWhole) {
  startAccounting();
  connect();
  const std::string longName(40, 'N');  // past the 13 characters of an old name buffer
  feed("H-sent 100b " + longName + " cps:1");
  feed("H-sent 100b \xB0\xE9.PKT cps:1");
  feed("H-sent 100b A cps:1");
  EXPECT_EQ(namesOf(current().files, 'o'), (std::vector<std::string>{longName, "\xB0\xE9.PKT", "A"}));
}

TEST(AddTransfer, SpeedFiguresLeaveOutZeroAndTakeTheFirstAndLowerMinimum) {
  struct Step {
    const char* cpsWord;
    int16_t minCps, maxCps, avgCps;
  };
  const Step steps[] = {
      {"cps:0", 0, 0, 0},             // a zero speed leaves the minimum and maximum alone
      {"cps:1500", 1500, 1500, 750},  // the first non-zero figure is the minimum
      {"cps:900", 900, 1500, 800},
      {"cps:1200", 900, 1500, 900},
      {"cps:0", 900, 1500, 720},
      {"cps:-10", -10, 1500, 598},  // a negative figure is below any minimum
  };
  startAccounting();
  connect();
  for (const Step& step : steps) {
    feed(std::string("Z-recv 100b F ") + step.cpsWord);
    EXPECT_EQ(current().minCps, step.minCps) << step.cpsWord;
    EXPECT_EQ(current().maxCps, step.maxCps) << step.cpsWord;
    EXPECT_EQ(current().avgCps, step.avgCps) << step.cpsWord;
  }
}

TEST(AddTransfer, AZeroByteTotalLeavesTheAverageAndAHugeOneIsClamped) {
  startAccounting();
  connect();
  feed("Z-recv 1000b A cps:1000");
  feed("Z-recv -1000b B cps:3000");  // the sum becomes 0 bytes
  EXPECT_EQ(current().avgCps, 1000);
  EXPECT_EQ(current().maxCps, 3000);
  feed("Z-recv 1000b C cps:1000");
  feed("Z-recv -999b D cps:-30000");  // (1000 * 1000 + 30000 * 999) / 1
  EXPECT_EQ(current().avgCps, 32767);
  EXPECT_EQ(current().bytesReceived, 1.0);
  EXPECT_EQ(namesOf(current().files, 'i'), (std::vector<std::string>{"A", "B", "C", "D"}));
  // A negative total is a total like any other: (0 * 0 + 3000 * -1000) / -1000.
  connect();
  feed("H-sent -1000b E cps:3000");
  EXPECT_EQ(current().avgCps, 3000);
  EXPECT_EQ(current().bytesSent, -1000.0);
}

// Only Connect, Dialing and Ring act outside a session; Dialing and Ring
// act at any time and Connect leaves the direction as they set it.
TEST(SessionEvents, OutsideASessionOnlyConnectAndTheDirectionsAct) {
  startAccounting();
  feed("Address:2:5020/1");
  feed("Password ok");
  feed("Z-recv 1000b FILE.PKT cps:1000");
  feed("J-sent 1000b FILE.PKT cps:1000");
  feed("Session ok");
  EXPECT_FALSE(testFlow().open);
  EXPECT_STREQ(current().address, "");
  EXPECT_EQ(current().passwordFlag, '-');
  EXPECT_EQ(current().protocolFlag, '-');
  EXPECT_EQ(current().files.first, nullptr);
  EXPECT_EQ(testFlow().direction, '<');
  EXPECT_EQ(g_linkCount, 0u);
  EXPECT_EQ(channelOutput(), "");

  struct Step {
    const char* rest;
    char direction;
  };
  const Step steps[] = {
      {"Dialing 1:1/1", '>'}, {"Connect 9600", '>'}, {"Ring", '<'},  {"Session ok", 'i'},
      {"Connect 9600", 'i'},  {"Session ok", 'i'},   {"Ring", '<'},  {"Dialing", '>'},
      {"Connect 9600", '>'},  {"Dialin", '>'},       {"Rings", '>'}, {"Session ok", 'i'},
  };
  startAccounting();
  for (const Step& step : steps) {
    feed(step.rest);
    EXPECT_EQ(testFlow().direction, step.direction) << step.rest;
  }
  EXPECT_EQ(g_linkCount, 1u);
  EXPECT_EQ(g_links[0]->sessions, 3);
}

// A line read where the marks before it are not known leaves the session's
// mark unknown; the close is the one line that reports an ended session,
// and only while one is open.
TEST(ApplyEventLine, ReportsTheCloseOnceAndKeepsTheEndedSession) {
  startAccounting();
  SessionFlow flow;
  flow.direction = kDirectionBefore;
  flow.files = newFileStore();
  EXPECT_FALSE(applyLine(&flow, at("10:00:00", "Connect 9600")));
  EXPECT_FALSE(applyLine(&flow, at("10:00:01", "Address:1:2/3")));
  EXPECT_FALSE(applyLine(&flow, at("10:00:02", "Z-recv 100b IN cps:50")));
  EXPECT_TRUE(applyLine(&flow, at("10:20:30", "Session aborted")));
  EXPECT_FALSE(flow.open);
  EXPECT_EQ(flow.direction, 'i');
  const Session& s = flow.session;
  EXPECT_EQ(s.directionFlag, kDirectionBefore);
  EXPECT_TRUE(s.aborted);
  EXPECT_EQ(s.end.hours, 10);
  EXPECT_EQ(s.end.minutes, 20);
  EXPECT_EQ(s.end.seconds, 30);
  EXPECT_STREQ(s.address, "1:2/3");
  EXPECT_EQ(namesOf(s.files, 'i'), std::vector<std::string>{"IN"});
  EXPECT_FALSE(applyLine(&flow, at("10:30:00", "Session ok")));  // none open: no second close
  EXPECT_FALSE(applyLine(&flow, at("10:30:00", "Address:9:9/9")));
  EXPECT_STREQ(flow.session.address, "1:2/3");

  EXPECT_FALSE(applyLine(&flow, at("11:00:00", "Ring")));
  EXPECT_FALSE(applyLine(&flow, at("11:00:01", "Connect 2400")));
  EXPECT_TRUE(applyLine(&flow, at("11:05:00", "Session ok")));
  EXPECT_EQ(flow.session.directionFlag, '<');
  EXPECT_FALSE(flow.session.aborted);
  EXPECT_EQ(g_linkCount, 0u);  // the close into a record is not the event's
}

TEST(SessionEvents, MarksReturnToDashOnlyAtConnect) {
  startAccounting();
  connect();
  feed("Passw");
  feed("H-recv 0b X cps:1");
  feed("Session ok");
  EXPECT_EQ(current().passwordFlag, '+');
  EXPECT_EQ(current().protocolFlag, 'H');
  feed("Dialing");
  EXPECT_EQ(current().passwordFlag, '+');
  EXPECT_EQ(current().protocolFlag, 'H');
  connect();
  EXPECT_EQ(current().passwordFlag, '-');
  EXPECT_EQ(current().protocolFlag, '-');
}

TEST(SessionEvents, WholeWordsAndFirstFiveCharactersMatchAsTheTableSays) {
  struct Case {
    const char* keywordWord;
    bool address, password, transfer;
  };
  const Case cases[] = {
      {"Address:1:23/45", true, false, false},
      {"Addressee", true, false, false},
      {"Addre", true, false, false},
      {"Addr", false, false, false},
      {"address:1:1/1", false, false, false},
      {"Passwd", false, true, false},
      {"Passw", false, true, false},
      {"Pass", false, false, false},
      {"password", false, false, false},
      {"Z-recv 10b F cps:1", false, false, true},
      {"Z-recvd 10b F cps:1", false, false, false},
      {"X-recv 10b F cps:1", false, false, false},
      {"Z-rec 10b F cps:1", false, false, false},
      {"z-sent 10b F cps:1", false, false, false},
  };
  for (const Case& c : cases) {
    startAccounting();
    connect();
    feed("Address:before");
    feed(c.keywordWord);
    EXPECT_EQ(std::string(current().address) != "before", c.address) << c.keywordWord;
    EXPECT_EQ(current().passwordFlag == '+', c.password) << c.keywordWord;
    EXPECT_EQ(current().protocolFlag != '-', c.transfer) << c.keywordWord;
  }
  for (const char* word : {"Connected 9600", "connect 9600", "Connec 9600", ""}) {
    startAccounting();
    feed(word);
    EXPECT_FALSE(testFlow().open) << word;
  }
}

}  // namespace
