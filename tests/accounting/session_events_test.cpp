#include "accounting/session_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "accounting/records.h"
#include "intake/driver.h"
#include "intake/scratch.h"
#include "intake/tokenizer.h"
#include "support/test_support.h"

namespace {

void connect(const char* speedWord = "9600/ARQ") {
  std::string line = std::string("+ 05 Mar 14:02:11 TVXL Connect ") + speedWord;
  feedLine(line.c_str());
}

TEST(BeginSession, TakesStartTimeAndSpeedAndResetsTheSession) {
  startAccounting();
  feedLine("+ 05 Mar 13:00:00 TVXL Dialing 2:5020/1");
  g_session.passwordFlag = '+';
  g_session.bytesSent = 5.0;
  connect();
  EXPECT_EQ(g_inSession, 1);
  EXPECT_EQ(g_startH, 14);
  EXPECT_EQ(g_startM, 2);
  EXPECT_EQ(g_startS, 11);
  EXPECT_EQ(g_session.connectSpeed, 9600);
  EXPECT_EQ(g_session.passwordFlag, '-');
  EXPECT_EQ(g_session.bytesSent, 0.0);
  EXPECT_EQ(g_session.directionFlag, '>');  // left as the Dialing line set it
  ASSERT_NE(g_session.sentHead, nullptr);
  EXPECT_EQ(g_session.sentHead, g_session.sentTail);
  EXPECT_STREQ(g_session.receivedHead->fileName, "");
  EXPECT_EQ(g_session.receivedHead->next, nullptr);
}

TEST(BeginSession, SpeedWordCases) {
  struct Case {
    const char* line;
    int32_t speed;
  };
  const Case cases[] = {
      {"+ 05 Mar 14:02:11 TVXL Connect 2400/ARQ", 2400},
      {"+ 05 Mar 14:02:11 TVXL Connect", 0},
      {"+ 05 Mar 14:02:11 TVXL Connect -9600/ARQ", 0},
      {"+ 05 Mar 14:02:11 TVXL Connect 3000000000", 0},  // wraps negative
      {"+ 05 Mar 14:02:11 TVXL Connect /33600", 33600},
      {"+ 05 Mar 14:02:11 TVXL Connect 19200x/V34", 19200},
      {"+ 05 Mar 14:02:11 TVXL Connect 7/8", 7},
  };
  for (const Case& c : cases) {
    startAccounting();
    feedLine(c.line);
    EXPECT_EQ(g_session.connectSpeed, c.speed) << c.line;
  }
}

// The mailer's own "hh:mm:ss" and every other shape the splits at ":" read.
TEST(ReadTimeOfDay, PlainAndOddTimes) {
  struct Case {
    const char* word;
    int16_t hours, minutes, seconds;
  };
  const Case cases[] = {
      {"14:02:11", 14, 2, 11},     {"00:00:00", 0, 0, 0},    {"99:99:99", 99, 99, 99},
      {"1:2:3", 1, 2, 3},          {"14:02:11x", 14, 2, 11}, {":14:02:11", 14, 2, 11},
      {"14::02:11", 14, 2, 11},    {"14:02", 14, 2, 0},      {"", 0, 0, 0},
      {"40000:1:1", -25536, 1, 1}, {"1a:02:11", 1, 2, 11},   {"14:02:1", 14, 2, 1},
  };
  for (const Case& c : cases) {
    int16_t h = -1, m = -1, s = -1;
    readTimeOfDay(c.word, &h, &m, &s);
    EXPECT_EQ(h, c.hours) << c.word;
    EXPECT_EQ(m, c.minutes) << c.word;
    EXPECT_EQ(s, c.seconds) << c.word;
  }
}

// Time words in the line buffer, where the usual shape is read as one
// block, read as the splits at ":" read the same text elsewhere.
TEST(ReadTimeOfDay, TimeWordsInTheLineReadAsTheSplitsReadThem) {
  const char* words[] = {"14:02:11", "00:00:00", "99:99:99", "23:59:59",   "14:02:1x",       "1x:02:11",   "14:0x:11",
                         "14;02:11", "14:02;11", "14802:11", "14:02011",   "14:02:11x",      "14:02:111",  "1:02:11",
                         "14:02:1",  "/4:02:11", ":4:02:11", "14:02:\xb1", "\xb1\xb2:02:11", "14:0\x3a:11"};
  for (const char* word : words) {
    startAccounting();
    feedLine((std::string("+ 05 Mar ") + word + " TVXL Connect 9600/ARQ").c_str());
    std::string copy = g_words[g_timeWord];
    ASSERT_EQ(copy, word);
    int16_t h = -1, m = -1, s = -1;
    readTimeOfDay(copy.c_str(), &h, &m, &s);
    EXPECT_EQ(g_startH, h) << word;
    EXPECT_EQ(g_startM, m) << word;
    EXPECT_EQ(g_startS, s) << word;
  }
}

TEST(TakeAddress, TakesTheTextBehindTheKeyword) {
  struct Case {
    const char* keywordWord;
    const char* address;
  };
  const Case cases[] = {
      {"Address:1:23/45.6", "1:23/45.6"},
      {"Address", ""},
      {"Address::2:5020/1", "2:5020/1"},
      {"Addressee:x", "x"},
  };
  for (const Case& c : cases) {
    startAccounting();
    connect();
    std::string line = std::string("+ 05 Mar 14:02:12 TVXL ") + c.keywordWord;
    feedLine(line.c_str());
    EXPECT_STREQ(g_session.address, c.address) << c.keywordWord;
  }
}

// Address words of every length, up to the end of the line buffer, split as
// splitField splits the same text elsewhere.
TEST(TakeAddress, WordsOfEveryLengthSplitAsTheFieldSplitter) {
  const std::string tails[] = {"2:5020/1234.5", "1:2/3", "", ":::", "a:b:c", "x"};
  for (const std::string& tail : tails) {
    for (std::size_t length = 0; 23 + 8 + length + tail.size() <= 79; ++length) {
      std::string word = "Address" + std::string(length, 'z') + ":" + tail;
      if (length % 3 == 2) word = "Addre" + std::string(length, 's') + tail;
      startAccounting();
      connect();
      feedLine(("+ 05 Mar 14:02:12 TVXL " + word).c_str());
      char head[kScratchSize];
      char expected[kScratchSize];
      std::string copy = word;
      splitField(copy.c_str(), head, expected, ':');
      EXPECT_STREQ(g_session.address, expected) << word;
    }
  }
}

TEST(AddTransfer, WeighsTheAverageByFileSize) {
  startAccounting();
  connect();
  feedLine("+ 05 Mar 14:03:00 TVXL Z-recv 10000b A.PKT cps:1000");
  EXPECT_EQ(g_session.avgCps, 1000);
  feedLine("+ 05 Mar 14:04:00 TVXL H-sent 30000b B.PKT cps:2000");
  EXPECT_EQ(g_session.avgCps, 1750);
  feedLine("+ 05 Mar 14:05:00 TVXL J-recv 40000b C.PKT cps:0");
  EXPECT_EQ(g_session.avgCps, 875);
  EXPECT_EQ(g_session.minCps, 1000);
  EXPECT_EQ(g_session.maxCps, 2000);
  EXPECT_EQ(g_session.bytesReceived, 50000.0);
  EXPECT_EQ(g_session.bytesSent, 30000.0);
  EXPECT_EQ(g_session.protocolFlag, 'J');
  const TransferRecord* first = g_session.receivedHead->next;
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->fileName, "A.PKT");
  EXPECT_EQ(first->size, 10000.0);
  EXPECT_EQ(first->protocol, 'Z');
  EXPECT_EQ(first->cps, 1000);
  EXPECT_EQ(first->next, g_session.receivedTail);
  EXPECT_STREQ(g_session.receivedTail->fileName, "C.PKT");
  EXPECT_STREQ(g_session.sentTail->fileName, "B.PKT");
}

// The size and speed words as the mailer writes them and in every other
// shape: each must read as the number rules read the shortened size word
// and the speed word behind its label.
TEST(AddTransfer, SizeAndSpeedWordsReadByTheNumberRules) {
  const char* sizeWords[] = {"8208b",        "1b",    "123456789b", "1234567890b", "4294967396b",
                             "99999999999b", "007b",  "12bb",       "1b2",         "-1000b",
                             "+5b",          "12",    "9",          "b5b",         "1234567b",
                             "12345678b",    "7\xe9", "12\xb0\x62", "65:b",        "0000000b"};
  const char* cpsWords[] = {"cps:643",    "cps:0",       "cps:32768",    "cps:65537", "cps:123456789", "cps:1234567890",
                            "cps:-30000", "cps:+5",      "cps:12x",      "cpsx9",     "cps:x1",        "cps:",
                            "abcd1",      "cps:1234567", "cps:12345678", "cps:9\xb0", "cps:0065535"};
  for (const char* sizeWord : sizeWords) {
    for (const char* cpsWord : cpsWords) {
      std::string shortened(sizeWord, std::strlen(sizeWord) - 1);
      double size = parseInt32(shortened.c_str());
      int16_t cps = parseInt16(cpsWord + 4);
      startAccounting();
      connect();
      feedLine((std::string("+ 05 Mar 14:03:00 TVXL H-recv ") + sizeWord + " A.PKT " + cpsWord).c_str());
      std::string what = std::string(sizeWord) + " " + cpsWord;
      EXPECT_STREQ(g_words[g_keywordWord + 1], shortened.c_str()) << what;
      EXPECT_EQ(g_session.bytesReceived, size) << what;
      const TransferRecord* file = g_session.receivedHead->next;
      if (size == 0.0) {
        EXPECT_EQ(file, nullptr) << what;
        continue;
      }
      ASSERT_NE(file, nullptr) << what;
      EXPECT_EQ(file->size, size) << what;
      EXPECT_EQ(file->cps, cps) << what;
    }
  }
}

// Numbers at and near the end of the line buffer, where fewer bytes than a
// block may be left behind them, read the same.
TEST(AddTransfer, NumbersAtTheEndOfTheLineReadTheSame) {
  for (std::size_t shortBy = 0; shortBy <= 9; ++shortBy) {
    std::size_t length = 79 - shortBy;
    for (const char* speed : {"1234567", "7", "65539", "12345678", "123456789"}) {
      std::string tail = std::string("Connect ") + speed;
      std::string line = "+ 05 Mar 14:02:11 TVXL " + std::string(length - 23 - tail.size(), ' ') + tail;
      startAccounting();
      feedLine(line.c_str());
      EXPECT_EQ(g_session.connectSpeed, parseInt32(speed)) << line;
      std::string cpsWord = std::string("cps:") + speed;
      std::string transfer = "+ 05 Mar 14:03:00 TVXL H-recv 1234567b A.PKT ";
      transfer += std::string(length - transfer.size() - cpsWord.size(), ' ') + cpsWord;
      feedLine(transfer.c_str());
      ASSERT_NE(g_session.receivedTail, g_session.receivedHead) << transfer;
      EXPECT_EQ(g_session.receivedTail->cps, parseInt16(speed)) << transfer;
      EXPECT_EQ(g_session.bytesReceived, 1234567.0) << transfer;
    }
  }
}

// Names are copied whole at every length and place in the line, up to the
// last bytes of the line buffer.
TEST(AddTransfer, NamesOfEveryLengthAndPlaceAreCopiedWhole) {
  for (std::size_t gap = 1; gap <= 8; ++gap) {
    for (std::size_t length = 1; 35 + (gap - 1) + length + 6 <= 79; ++length) {
      std::string name(length, 'N');
      name.back() = 'E';
      startAccounting();
      connect();
      feedLine(("+ 05 Mar 14:03:00 TVXL H-sent 100b" + std::string(gap, ' ') + name + " cps:1").c_str());
      const TransferRecord* file = g_session.sentHead->next;
      ASSERT_NE(file, nullptr) << gap << " " << length;
      EXPECT_EQ(std::string(file->fileName), name) << gap << " " << length;
    }
  }
}

TEST(AddTransfer, DroppedLinesStillSetTheProtocol) {
  const char* dropped[] = {
      "+ 05 Mar 14:03:00 TVXL Z-recv 0b A.PKT cps:1000",  // size 0
      "+ 05 Mar 14:03:00 TVXL Z-recv 1000b A.PKT",        // no speed word
      "+ 05 Mar 14:03:00 TVXL Z-recv 5 A.PKT cps:1000",   // size word shortened to nothing
  };
  for (const char* line : dropped) {
    startAccounting();
    connect();
    feedLine(line);
    EXPECT_EQ(g_session.protocolFlag, 'Z') << line;
    EXPECT_EQ(g_session.receivedHead->next, nullptr) << line;
    EXPECT_EQ(g_session.bytesReceived, 0.0) << line;
  }
}

TEST(AddTransfer, SpeedWordsOfFourCharactersOrFewerGiveZero) {
  startAccounting();
  connect();
  feedLine("+ 05 Mar 14:03:00 TVXL Z-recv 1000b A.PKT cps:");
  feedLine("+ 05 Mar 14:03:00 TVXL Z-recv 1000b B.PKT c");
  ASSERT_NE(g_session.receivedTail, g_session.receivedHead);
  EXPECT_EQ(g_session.receivedTail->cps, 0);
  EXPECT_EQ(g_session.bytesReceived, 2000.0);
  EXPECT_EQ(g_session.minCps, 0);
}

TEST(AddTransfer, MinimumTakesTheFirstNonZeroAndLowerFigures) {
  startAccounting();
  connect();
  feedLine("+ 05 Mar 14:03:00 TVXL Z-recv 100b A cps:1500");
  feedLine("+ 05 Mar 14:03:00 TVXL Z-recv 100b B cps:900");
  feedLine("+ 05 Mar 14:03:00 TVXL Z-recv 100b C cps:1200");
  EXPECT_EQ(g_session.minCps, 900);
  EXPECT_EQ(g_session.maxCps, 1500);
}

TEST(AddTransfer, AZeroDenominatorLeavesTheAverage) {
  startAccounting();
  connect();
  feedLine("+ 05 Mar 14:03:00 TVXL Z-recv 1000b A cps:1000");
  feedLine("+ 05 Mar 14:03:00 TVXL Z-recv -1000b B cps:3000");  // sums to 0 bytes
  EXPECT_EQ(g_session.avgCps, 1000);
  feedLine("+ 05 Mar 14:03:00 TVXL Z-recv 1000b C cps:1000");
  feedLine("+ 05 Mar 14:03:00 TVXL Z-recv -999b D cps:-30000");  // (0 + 29970000 + 1000000) / 1
  EXPECT_EQ(g_session.avgCps, 32767);                            // clamped, not wrapped
}

TEST(BeginSession, AConnectInSessionDropsTheUnfinishedSession) {
  startAccounting();
  connect();
  feedLine("+ 05 Mar 14:03:00 TVXL Address:2:5020/1");
  feedLine("+ 05 Mar 14:03:00 TVXL Z-recv 1000b LOST.PKT cps:1000");
  connect("2400");
  feedLine("+ 05 Mar 14:04:00 TVXL Z-recv 500b KEPT.PKT cps:500");
  feedLine("+ 05 Mar 14:05:00 TVXL Session ok");
  ASSERT_EQ(g_linkCount, 1u);
  const LinkRecord& r = *g_links[0];
  EXPECT_STREQ(r.address, "");
  EXPECT_EQ(r.bytesReceived, 500.0);
  ASSERT_NE(r.receivedHead, nullptr);
  EXPECT_STREQ(r.receivedHead->next->fileName, "KEPT.PKT");
  EXPECT_EQ(r.receivedHead->next->next, nullptr);
}

}  // namespace
