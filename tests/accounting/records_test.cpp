#include "accounting/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "support/test_support.h"

namespace {

TEST(LinkRecord, StartsEmpty) {
  LinkRecord r;
  EXPECT_STREQ(r.address, "");
  for (uint8_t mark : r.quarterMap) EXPECT_EQ(mark, 0);
  EXPECT_EQ(r.maxCps + r.avgCps + r.minCps + r.sessions + r.onlineH + r.onlineM + r.onlineS + r.abortedSessions, 0);
  EXPECT_EQ(r.bytesReceived, 0.0);
  EXPECT_EQ(r.bytesSent, 0.0);
  EXPECT_EQ(r.protocolFlag, '-');
  EXPECT_EQ(r.passwordFlag, '-');
  EXPECT_EQ(r.directionFlag, '<');
  EXPECT_EQ(r.connectSpeed, 0);
  EXPECT_EQ(r.placed, 0);
  EXPECT_EQ(r.sentHead, nullptr);
  EXPECT_EQ(r.receivedTail, nullptr);
}

TEST(LinkTable, FindsByExactAddressAndGrowsPast128) {
  resetRecords();
  ASSERT_EQ(g_links.size(), kInitialLinks);
  LinkRecord* first = findOrCreateLink("2:5020/1");
  EXPECT_EQ(first, g_links[0]);
  EXPECT_EQ(findOrCreateLink("2:5020/1"), first);
  EXPECT_NE(findOrCreateLink("2:5020/1.0"), first);  // compared as text here
  EXPECT_NE(findOrCreateLink(""), first);
  for (int i = 0; i < 300; ++i) findOrCreateLink(("1:1/" + std::to_string(i)).c_str());
  EXPECT_EQ(g_linkCount, 303u);
  EXPECT_STREQ(g_links[302]->address, "1:1/299");
  EXPECT_EQ(findOrCreateLink("1:1/200"), g_links[203]);
  EXPECT_EQ(first->sessions, 0);
}

// The session's address is looked up eight bytes at a time, any other text
// byte by byte: both must find the same record at every length, whatever
// an earlier, longer address of the session left behind its end. The decoy
// makes the next lookup go through the index, not the last one found.
TEST(LinkTable, TheSessionsAddressFindsWhatOtherTextsFind) {
  resetRecords();
  LinkRecord* decoy = findOrCreateLink("decoy");
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string address(length, '7');
    if (length > 0) address[0] = '1';
    LinkRecord* made = findOrCreateLink(address.c_str());
    std::memset(g_session.address, 'x', kAddressSize - 1);
    g_session.address[kAddressSize - 1] = '\0';
    std::memcpy(g_session.address, address.c_str(), length + 1);
    EXPECT_EQ(findLink("decoy"), decoy);
    EXPECT_EQ(findLink(g_session.address), made) << length;
    EXPECT_EQ(findOrCreateLink(g_session.address), made) << length;
    std::string other = address + "8";
    std::memcpy(g_session.address, other.c_str(), other.size() + 1);
    EXPECT_EQ(findLink(g_session.address), nullptr) << length;
    EXPECT_EQ(findLink("decoy"), decoy);
    EXPECT_EQ(findOrCreateLink(address.c_str()), made) << length;
  }
  EXPECT_EQ(g_linkCount, 42u);
}

TEST(TransferPool, KeepsNamesWholeAndRewindsToAMark) {
  resetRecords();
  std::string longName(79, 'n');
  TransferRecord* kept = newTransferRecord(longName.c_str());
  EXPECT_EQ(kept->fileName, longName);
  EXPECT_EQ(kept->size, 0.0);
  EXPECT_EQ(kept->protocol, '\0');
  EXPECT_EQ(kept->next, nullptr);
  TransferPoolMark mark = markTransferPool();
  for (int i = 0; i < 100000; ++i) newTransferRecord("DROPPED.PKT");  // spans several blocks
  releaseTransfersSince(mark);
  TransferRecord* again = newTransferRecord("AGAIN.PKT");
  EXPECT_EQ(kept->fileName, longName);
  EXPECT_STREQ(again->fileName, "AGAIN.PKT");
  EXPECT_STREQ(newTransferRecord("")->fileName, "");
  std::string longerThanALine(200, 'w');  // past the room a name is copied into before it is measured
  EXPECT_EQ(newTransferRecord(longerThanALine.c_str())->fileName, longerThanALine);
}

TEST(Conversions, TruncateTowardZeroAndClamp) {
  EXPECT_EQ(toInt16Clamped(1750.9), 1750);
  EXPECT_EQ(toInt16Clamped(-1.9), -1);
  EXPECT_EQ(toInt16Clamped(40000.0), 32767);
  EXPECT_EQ(toInt16Clamped(-40000.0), -32768);
  EXPECT_EQ(toInt16Clamped(NAN), -32768);
  // At the edges: whole parts just inside the range are kept, just outside clamped.
  EXPECT_EQ(toInt16Clamped(32767.9), 32767);
  EXPECT_EQ(toInt16Clamped(32768.0), 32767);
  EXPECT_EQ(toInt16Clamped(-32768.9), -32768);
  EXPECT_EQ(toInt16Clamped(-32769.0), -32768);
  EXPECT_EQ(toInt16Clamped(-0.9), 0);
  EXPECT_EQ(toInt64Clamped(NAN), INT64_MIN);
  EXPECT_EQ(toInt64Clamped(-9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(toInt64Clamped(9223372036854774784.0), 9223372036854774784LL);  // the largest double below 2^63
  EXPECT_EQ(toInt64Clamped(3000000000.7), 3000000000LL);
  EXPECT_EQ(toInt64Clamped(1e30), INT64_MAX);
  EXPECT_EQ(toInt64Clamped(-1e30), INT64_MIN);
}

}  // namespace
