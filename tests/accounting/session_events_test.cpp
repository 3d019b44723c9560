#include "accounting/session_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "accounting/records.h"
#include "intake/tokenizer.h"
#include "support/test_support.h"

namespace {

// A long-layout line: time word 3, keyword word 5.
std::string at(const char* time, const std::string& rest) { return std::string("+ 05 Mar ") + time + " TVXL " + rest; }

void feed(const std::string& rest) { feedLine(at("14:03:00", rest).c_str()); }

void connect(const std::string& speedWord = "9600/ARQ") { feedLine(at("14:02:11", "Connect " + speedWord).c_str()); }

std::vector<std::string> namesOf(const TransferRecord* sentinel) {
  std::vector<std::string> names;
  for (const TransferRecord* file = sentinel->next; file != nullptr; file = file->next) {
    names.emplace_back(file->fileName());
  }
  return names;
}

TEST(BeginSession, TakesStartTimeAndSpeedAndStartsTheSessionAfresh) {
  startAccounting();
  EXPECT_EQ(g_inSession, 0);
  feed("Dialing 2:5020/1");
  connect();
  feed("Address:2:5020/1");
  feed("Password protected");
  feed("Z-recv 1000b A.PKT cps:500");
  feed("J-sent 2000b B.PKT cps:700");
  connect("2400");  // in session: the first one is dropped
  EXPECT_EQ(g_inSession, 1);
  EXPECT_EQ(g_startH, 14);
  EXPECT_EQ(g_startM, 2);
  EXPECT_EQ(g_startS, 11);
  EXPECT_EQ(g_endH + g_endM + g_endS, 0);
  EXPECT_EQ(g_session.connectSpeed, 2400);
  for (std::size_t i = 0; i < kAddressSize; ++i) EXPECT_EQ(g_session.address[i], '\0') << i;
  EXPECT_EQ(g_session.maxCps + g_session.avgCps + g_session.minCps, 0);
  EXPECT_EQ(g_session.sessions + g_session.onlineH + g_session.onlineM + g_session.onlineS, 0);
  EXPECT_EQ(g_session.bytesReceived, 0.0);
  EXPECT_EQ(g_session.bytesSent, 0.0);
  EXPECT_EQ(g_session.passwordFlag, '-');
  EXPECT_EQ(g_session.protocolFlag, '-');
  EXPECT_EQ(g_session.directionFlag, '>');  // as the Dialing line before the first Connect left it
  EXPECT_EQ(g_session.sentHead, sentSentinel());
  EXPECT_EQ(g_session.sentTail, sentSentinel());
  EXPECT_EQ(g_session.receivedHead, receivedSentinel());
  EXPECT_EQ(g_session.receivedTail, receivedSentinel());
  EXPECT_EQ(sentSentinel()->next, nullptr);
  EXPECT_EQ(receivedSentinel()->next, nullptr);
  EXPECT_EQ(sentSentinel()->size, 0);
  EXPECT_EQ(sentSentinel()->cps, 0);
  EXPECT_EQ(sentSentinel()->protocol, '\0');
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
    EXPECT_EQ(g_inSession, 1) << c.speedWord;
    EXPECT_EQ(g_session.connectSpeed, c.speed) << c.speedWord;
    EXPECT_EQ(g_startH, c.hours) << c.time;
    EXPECT_EQ(g_startM, c.minutes) << c.time;
    EXPECT_EQ(g_startS, c.seconds) << c.time;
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
    EXPECT_STREQ(g_session.address, c.address) << c.keywordWord;
  }
}

TEST(AddTransfer, WorkedExampleWeighsTheAverageBySize) {
  startAccounting();
  connect();
  feed("Z-recv 10000b A.PKT cps:1000");
  EXPECT_EQ(g_session.avgCps, 1000);
  feed("H-sent 30000b B.PKT cps:2000");
  EXPECT_EQ(g_session.avgCps, 1750);
  feed("J-recv 40000b C.PKT cps:0");
  EXPECT_EQ(g_session.avgCps, 875);
  EXPECT_EQ(g_session.minCps, 1000);
  EXPECT_EQ(g_session.maxCps, 2000);
  EXPECT_EQ(g_session.bytesReceived, 50000.0);
  EXPECT_EQ(g_session.bytesSent, 30000.0);
  EXPECT_EQ(g_session.protocolFlag, 'J');
  EXPECT_EQ(namesOf(receivedSentinel()), (std::vector<std::string>{"A.PKT", "C.PKT"}));
  EXPECT_EQ(namesOf(sentSentinel()), (std::vector<std::string>{"B.PKT"}));
  const TransferRecord* first = g_session.receivedHead->next;
  EXPECT_EQ(first->size, 10000);
  EXPECT_EQ(first->protocol, 'Z');
  EXPECT_EQ(first->cps, 1000);
  EXPECT_EQ(first->next, g_session.receivedTail);
  EXPECT_EQ(g_session.receivedTail->cps, 0);
  EXPECT_EQ(g_session.receivedTail->protocol, 'J');
  EXPECT_EQ(g_session.receivedTail->next, nullptr);
  EXPECT_EQ(g_session.sentTail->size, 30000);
  EXPECT_EQ(g_session.sentTail->protocol, 'H');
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
    EXPECT_EQ(g_session.protocolFlag, 'H') << what;
    EXPECT_EQ(g_session.bytesReceived, static_cast<double>(c.size)) << what;
    const TransferRecord* file = g_session.receivedHead->next;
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
    EXPECT_EQ(g_session.protocolFlag, 'Z') << line;
    EXPECT_EQ(g_session.receivedHead->next, nullptr) << line;
    EXPECT_EQ(g_session.bytesReceived, 0.0) << line;
    EXPECT_EQ(g_session.avgCps, 10) << line;
    EXPECT_EQ(g_session.minCps, 10) << line;
  }
}

TEST(AddTransfer, NamesAreKeptWhole) {
  startAccounting();
  connect();
  const std::string longName(40, 'N');  // past the 13 characters of the old name buffer
  feed("H-sent 100b " + longName + " cps:1");
  feed("H-sent 100b \xB0\xE9.PKT cps:1");
  EXPECT_EQ(namesOf(sentSentinel()), (std::vector<std::string>{longName, "\xB0\xE9.PKT"}));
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
    EXPECT_EQ(g_session.minCps, step.minCps) << step.cpsWord;
    EXPECT_EQ(g_session.maxCps, step.maxCps) << step.cpsWord;
    EXPECT_EQ(g_session.avgCps, step.avgCps) << step.cpsWord;
  }
}

TEST(AddTransfer, AZeroByteTotalLeavesTheAverageAndAHugeOneIsClamped) {
  startAccounting();
  connect();
  feed("Z-recv 1000b A cps:1000");
  feed("Z-recv -1000b B cps:3000");  // the sum becomes 0 bytes
  EXPECT_EQ(g_session.avgCps, 1000);
  EXPECT_EQ(g_session.maxCps, 3000);
  feed("Z-recv 1000b C cps:1000");
  feed("Z-recv -999b D cps:-30000");  // (1000 * 1000 + 30000 * 999) / 1
  EXPECT_EQ(g_session.avgCps, 32767);
  EXPECT_EQ(g_session.bytesReceived, 1.0);
  EXPECT_EQ(namesOf(receivedSentinel()), (std::vector<std::string>{"A", "B", "C", "D"}));
  // A negative total is a total like any other: (0 * 0 + 3000 * -1000) / -1000.
  connect();
  feed("H-sent -1000b E cps:3000");
  EXPECT_EQ(g_session.avgCps, 3000);
  EXPECT_EQ(g_session.bytesSent, -1000.0);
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
  EXPECT_EQ(g_inSession, 0);
  EXPECT_STREQ(g_session.address, "");
  EXPECT_EQ(g_session.passwordFlag, '-');
  EXPECT_EQ(g_session.protocolFlag, '-');
  EXPECT_EQ(g_session.sentHead, nullptr);
  EXPECT_EQ(g_linkCount, 0u);
  EXPECT_EQ(g_session.directionFlag, '<');

  struct Step {
    const char* rest;
    char direction;
  };
  const Step steps[] = {
      {"Dialing 1:1/1", '>'}, {"Connect 9600", '>'}, {"Ring", '<'},  {"Session ok", 'i'},
      {"Connect 9600", 'i'},  {"Session ok", 'i'},   {"Ring", '<'},  {"Dialing", '>'},
      {"Connect 9600", '>'},  {"Dialin", '>'},       {"Rings", '>'}, {"Session ok", 'i'},
  };
  for (const Step& step : steps) {
    feed(step.rest);
    EXPECT_EQ(g_session.directionFlag, step.direction) << step.rest;
  }
}

TEST(SessionEvents, MarksReturnToDashOnlyAtConnect) {
  startAccounting();
  connect();
  feed("Passw");
  feed("H-recv 0b X cps:1");
  feed("Session ok");
  EXPECT_EQ(g_session.passwordFlag, '+');
  EXPECT_EQ(g_session.protocolFlag, 'H');
  feed("Dialing");
  EXPECT_EQ(g_session.passwordFlag, '+');
  EXPECT_EQ(g_session.protocolFlag, 'H');
  connect();
  EXPECT_EQ(g_session.passwordFlag, '-');
  EXPECT_EQ(g_session.protocolFlag, '-');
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
    std::strcpy(g_session.address, "before");
    feed(c.keywordWord);
    EXPECT_EQ(std::string(g_session.address) != "before", c.address) << c.keywordWord;
    EXPECT_EQ(g_session.passwordFlag == '+', c.password) << c.keywordWord;
    EXPECT_EQ(g_session.protocolFlag != '-', c.transfer) << c.keywordWord;
  }
  for (const char* word : {"Connected 9600", "connect 9600", "Connec 9600", ""}) {
    startAccounting();
    feed(word);
    EXPECT_EQ(g_inSession, 0) << word;
  }
}

// The handlers read the line that setLine makes current, as a run's
// dispatch leaves it.
TEST(SessionEvents, HandlersReadTheCurrentLine) {
  startAccounting();
  ASSERT_EQ(setLine("+ 05 Mar 08:15:42 TVXL Connect 14400/V32"), LineAction::kConnect);
  beginSession();
  EXPECT_EQ(g_startH, 8);
  EXPECT_EQ(g_startM, 15);
  EXPECT_EQ(g_startS, 42);
  EXPECT_EQ(g_session.connectSpeed, 14400);
  ASSERT_EQ(setLine("+ 05 Mar 08:15:43 TVXL Address:2:5020/1.3"), LineAction::kAddress);
  takeAddress();
  EXPECT_STREQ(g_session.address, "2:5020/1.3");
  ASSERT_EQ(setLine("+ 05 Mar 08:15:44 TVXL H-sent 2048b OUT.PKT cps:1024"), LineAction::kSent);
  addTransfer('H', 'o');
  ASSERT_EQ(setLine("+ 05 Mar 08:15:45 TVXL J-recv 1024b IN.PKT cps:512"), LineAction::kReceived);
  addTransfer('J', 'i');
  EXPECT_EQ(namesOf(sentSentinel()), std::vector<std::string>{"OUT.PKT"});
  EXPECT_EQ(namesOf(receivedSentinel()), std::vector<std::string>{"IN.PKT"});
  EXPECT_EQ(g_session.bytesSent, 2048.0);
  EXPECT_EQ(g_session.bytesReceived, 1024.0);
  EXPECT_EQ(g_session.avgCps, (1024 * 2048 + 512 * 1024) / 3072);
  EXPECT_EQ(g_session.protocolFlag, 'J');
}

}  // namespace
