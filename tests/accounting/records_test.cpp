#include "accounting/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "accounting/address_order.h"
#include "support/test_support.h"

namespace {

TEST(LinkRecord, StartsEmpty) {
  LinkRecord r;
  EXPECT_STREQ(r.address, "");
  EXPECT_TRUE(r.quarterMap.none());
  EXPECT_EQ(r.maxCps, 0);
  EXPECT_EQ(r.avgCps, 0);
  EXPECT_EQ(r.minCps, 0);
  EXPECT_EQ(r.sessions, 0);
  EXPECT_EQ(r.onlineH, 0);
  EXPECT_EQ(r.onlineM, 0);
  EXPECT_EQ(r.onlineS, 0);
  EXPECT_EQ(r.abortedSessions, 0);
  EXPECT_EQ(r.bytesReceived, 0.0);
  EXPECT_EQ(r.bytesSent, 0.0);
  EXPECT_EQ(r.protocolFlag, '-');
  EXPECT_EQ(r.passwordFlag, '-');
  EXPECT_EQ(r.directionFlag, '<');
  EXPECT_EQ(r.placed, 0);
  EXPECT_EQ(r.connectSpeed, 0);
  EXPECT_EQ(r.linkNumber, kNoOwner);
  EXPECT_EQ(r.sentHead, nullptr);
  EXPECT_EQ(r.sentTail, nullptr);
  EXPECT_EQ(r.receivedHead, nullptr);
  EXPECT_EQ(r.receivedTail, nullptr);
  EXPECT_EQ(r.sentFiles + r.receivedFiles, 0u);
}

TEST(LinkRecord, TheSessionsRecordClearsItsAddressBuffer) {
  char buffer[kAddressSize];
  std::memset(buffer, 'x', sizeof buffer);
  LinkRecord session(buffer);
  EXPECT_EQ(session.address, buffer);
  for (char c : buffer) EXPECT_EQ(c, '\0');
  EXPECT_EQ(session.directionFlag, '<');
}

TEST(LinkTable, FindsByExactTextAndTakesTheNextFreeRecord) {
  resetRecords();
  ASSERT_EQ(g_links.size(), kInitialLinks);
  EXPECT_EQ(g_linkCount, 0u);
  LinkRecord* firstFree = g_links[0];
  LinkRecord* first = findOrCreateLink("2:5020/1");
  EXPECT_EQ(first, firstFree);
  EXPECT_EQ(g_linkCount, 1u);
  EXPECT_EQ(findOrCreateLink("2:5020/1"), first);
  // Text, not numbers: these are all other records (the ordering pass alone
  // reads addresses as numbers).
  const char* others[] = {"2:5020/1.0", "02:5020/1", "2:5020/1 ", "2:5020/10", "2:5020/", ""};
  for (std::size_t i = 0; i < std::size(others); ++i) {
    LinkRecord* other = findOrCreateLink(others[i]);
    EXPECT_EQ(other, g_links[i + 1]) << others[i];
    EXPECT_STREQ(other->address, others[i]);
    EXPECT_EQ(other->linkNumber, i + 1);
  }
  EXPECT_EQ(g_linkCount, 1u + std::size(others));
  EXPECT_EQ(findOrCreateLink(""), g_links[std::size(others)]);
  EXPECT_EQ(first->linkNumber, 0u);
  EXPECT_EQ(first->sessions, 0);
}

TEST(LinkTable, GrowsPast128AndKeepsEveryRecordInPlace) {
  resetRecords();
  std::vector<LinkRecord*> made;
  for (int i = 0; i < 1000; ++i) made.push_back(findOrCreateLink(("1:1/" + std::to_string(i)).c_str()));
  EXPECT_EQ(g_linkCount, 1000u);
  EXPECT_GE(g_links.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    std::string address = "1:1/" + std::to_string(i);
    ASSERT_EQ(g_links[static_cast<std::size_t>(i)], made[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(findOrCreateLink(address.c_str()), made[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(made[static_cast<std::size_t>(i)]->address, address);
    EXPECT_EQ(made[static_cast<std::size_t>(i)]->linkNumber, static_cast<uint32_t>(i));
  }
  EXPECT_EQ(g_linkCount, 1000u);
  resetRecords();
  EXPECT_EQ(g_linkCount, 0u);
  EXPECT_EQ(g_links.size(), kInitialLinks);
  EXPECT_STREQ(g_links[0]->address, "");
}

TEST(LinkTable, TheRecordKeepsACopyOfTheAddress) {
  resetRecords();
  char buffer[kAddressSize];
  std::string longest(kAddressSize - 1, '7');
  std::memcpy(buffer, longest.c_str(), longest.size() + 1);
  LinkRecord* record = findOrCreateLink(buffer);
  EXPECT_NE(record->address, buffer);
  std::memcpy(buffer, "1:2/3", 6);
  EXPECT_EQ(record->address, longest);
  EXPECT_NE(findOrCreateLink(buffer), record);
  EXPECT_EQ(findOrCreateLink(longest.c_str()), record);
  // As the session close looks it up: the session's own buffer, which the
  // next session writes over.
  std::strcpy(g_session.address, "2:5020/1");
  LinkRecord* fromSession = findOrCreateLink(g_session.address);
  std::strcpy(g_session.address, "2:5020");
  EXPECT_STREQ(fromSession->address, "2:5020/1");
  EXPECT_NE(findOrCreateLink(g_session.address), fromSession);
  EXPECT_EQ(g_linkCount, 4u);
}

TEST(TransferRecord, KeepsItsNameBehindItAtEveryLengthUpTo255) {
  resetRecords();
  std::vector<std::pair<const TransferRecord*, std::string>> made;
  for (std::size_t length : {0u, 1u, 7u, 8u, 13u, 14u, 79u, 254u, 255u}) {
    std::string name(length, 'n');
    if (length > 0) name.back() = 'E';
    made.emplace_back(newTransferRecord(name.c_str()), name);
  }
  std::string tooLong(300, 'w');
  const TransferRecord* cut = newTransferRecord(tooLong.c_str());
  made.emplace_back(cut, tooLong.substr(0, 255));
  // Enough records that the pool takes several blocks.
  for (int i = 0; i < 50000; ++i) newTransferRecord(("FILLER" + std::to_string(i)).c_str());
  for (const auto& [record, name] : made) {
    EXPECT_EQ(record->fileName(), name);
    EXPECT_EQ(record->nameLength, name.size());
    EXPECT_EQ(record->fileName(), reinterpret_cast<const char*>(record) + sizeof(TransferRecord));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record) % alignof(TransferRecord), 0u);
    EXPECT_EQ(record->size, 0);
    EXPECT_EQ(record->cps, 0);
    EXPECT_EQ(record->protocol, '\0');
    EXPECT_EQ(record->direction, '\0');
    EXPECT_EQ(record->owner, kNoOwner);
    EXPECT_EQ(record->next, nullptr);
  }
}

// ------------------------------------------------------------ gatherFiles
//
// Random runs of sessions, fed line by line as a run dispatches them, with
// a model of which files each address should hold: gatherFiles must give
// every record exactly the files that its lists give when walked from the
// node after the head, and both must be the model's.

const char kPrefix[] = "+ 05 Mar 10:00:00 TVXL ";

struct SessionModel {
  std::map<std::string, std::vector<std::string>> sent, received;  // by address, in log order
  std::vector<std::string> pendingSent, pendingReceived;
  std::string address;
  bool open = false;
};

class RandomLog {
 public:
  explicit RandomLog(unsigned seed) : rng_(seed) {
    addresses_ = {"", "2:5020/1", "2:5020/1.0", "02:5020/1", "1:2/3", "3:1/1.1", std::string(40, '9')};
    for (int i = 0; i < 160; ++i) addresses_.push_back("1:" + std::to_string(i % 7) + "/" + std::to_string(i));
  }

  // Feeds one random line and keeps the model up to date.
  void feedOne(SessionModel* model) {
    unsigned roll = pick(100);
    if (roll < 8) {
      connect(model);
    } else if (roll < 20) {
      address(model);
    } else if (roll < 26) {
      close(model);
    } else if (roll < 30) {
      feed(pick(2) == 0 ? "Dialing 1:1/1" : "Password x");
    } else {
      transfer(model);
    }
  }

 private:
  unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

  void feed(const std::string& rest) { feedLine((kPrefix + rest).c_str()); }

  void connect(SessionModel* model) {
    feed("Connect 9600");
    model->open = true;
    model->address.clear();
    model->pendingSent.clear();
    model->pendingReceived.clear();
  }

  void address(SessionModel* model) {
    const std::string& a = addresses_[pick(static_cast<unsigned>(addresses_.size()))];
    feed("Address:" + a);
    if (model->open) model->address = a;
  }

  void close(SessionModel* model) {
    feed(pick(3) == 0 ? "Session aborted" : "Session ok");
    if (!model->open) return;
    auto& sent = model->sent[model->address];
    sent.insert(sent.end(), model->pendingSent.begin(), model->pendingSent.end());
    auto& received = model->received[model->address];
    received.insert(received.end(), model->pendingReceived.begin(), model->pendingReceived.end());
    model->open = false;
  }

  void transfer(SessionModel* model) {
    static const char kProtocols[] = "JHZ";
    bool received = pick(2) == 0;
    std::string name = "F" + std::to_string(files_++) + std::string(pick(24), 'x');
    unsigned shape = pick(10);
    std::string size = shape == 0 ? "0b" : std::to_string(1 + pick(100000)) + "b";
    std::string line = std::string(1, kProtocols[pick(3)]) + (received ? "-recv " : "-sent ") + size + " " + name;
    if (shape != 1) line += " cps:" + std::to_string(pick(3000));
    feed(line);
    bool accepted = shape > 1;
    if (!model->open || !accepted) return;
    (received ? model->pendingReceived : model->pendingSent).push_back(name);
  }

  std::mt19937 rng_;
  std::vector<std::string> addresses_;
  unsigned files_ = 0;
};

std::vector<std::string> walk(const TransferRecord* head) {
  std::vector<std::string> names;
  if (head == nullptr) return names;
  for (const TransferRecord* file = head->next; file != nullptr; file = file->next)
    names.emplace_back(file->fileName());
  return names;
}

std::vector<std::string> gathered(const GatheredFiles& files, std::size_t list) {
  std::vector<std::string> names;
  for (std::size_t i = files.start[list]; i < files.start[list + 1]; ++i)
    names.emplace_back(files.files[i]->fileName());
  return names;
}

std::vector<std::string> modelled(const std::map<std::string, std::vector<std::string>>& lists,
                                  const std::string& address) {
  auto found = lists.find(address);
  return found == lists.end() ? std::vector<std::string>() : found->second;
}

void expectGatheredAsWalked(const SessionModel& model) {
  GatheredFiles files = gatherFiles();
  ASSERT_EQ(files.start.size(), 2 * g_linkCount + 1);
  EXPECT_EQ(files.start.front(), 0u);
  EXPECT_EQ(files.start.back(), files.files.size());
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    const LinkRecord& r = *g_links[i];
    std::vector<std::string> sent = walk(r.sentHead);
    std::vector<std::string> received = walk(r.receivedHead);
    EXPECT_EQ(gathered(files, 2 * i), sent) << r.address;
    EXPECT_EQ(gathered(files, 2 * i + 1), received) << r.address;
    EXPECT_EQ(sent, modelled(model.sent, r.address)) << r.address;
    EXPECT_EQ(received, modelled(model.received, r.address)) << r.address;
    EXPECT_EQ(r.sentHead == nullptr, sent.empty()) << r.address;
    EXPECT_EQ(r.receivedHead == nullptr, received.empty()) << r.address;
    if (r.sentTail != nullptr) {
      EXPECT_EQ(r.sentTail->next, nullptr);
    }
    if (r.receivedTail != nullptr) {
      EXPECT_EQ(r.receivedTail->next, nullptr);
    }
  }
}

TEST(GatherFiles, GivesEachRecordTheFilesOfItsLists) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    startAccounting();
    SessionModel model;
    RandomLog log(seed);
    for (int i = 0; i < 40000; ++i) log.feedOne(&model);
    SCOPED_TRACE(seed);
    ASSERT_GT(g_linkCount, kInitialLinks);
    expectGatheredAsWalked(model);
    orderLinksByAddress();
    expectGatheredAsWalked(model);
  }
}

TEST(GatherFiles, NothingGathersFromNoRecords) {
  startAccounting();
  feedLine("+ 05 Mar 10:00:00 TVXL Connect 9600");
  feedLine("+ 05 Mar 10:00:01 TVXL Z-recv 100b CUT.PKT cps:100");  // its session never closes
  GatheredFiles files = gatherFiles();
  EXPECT_TRUE(files.files.empty());
  EXPECT_EQ(files.start, std::vector<std::size_t>{0});
}

}  // namespace
