/*
 * Checks the transfer lists of stat.4, which give each address a block of rows with its sent files
 * on the left and its received files on the right. Log lines are fed into the records, the links
 * are put in address order, and the report is written with 0, 1 and 4 workers, which must give the
 * same bytes. Small inputs are held to text written out in full, and large or random ones to a
 * model that SessionFeeder fills while it feeds the log. The last part leaves out the log and
 * checks single rows against the C library's printf.
 */
#include "reports/transfer_lists.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "accounting/address_order.h"
#include "accounting/records.h"
#include "reports/channel.h"
#include "support/test_support.h"

namespace {

const char kTitle[] = "\n                  ■ Daily Sessions Graph on 05 Mar 2026 ■\n\n";
// The head and the foot are repeated for each address that has a block; the foot ends with the
// blank line before the next one.
const char kBlockHead[] =
    "╔═══╤═══════════════╤═══════════╤═════╦═══╤═══════════════╤═══════════╤═════╗\n"
    "║ P │ FileName (out)│   Size    │ CPS ║ P │ FileName (in) │   Size    │ CPS ║\n"
    "╠═══╪═══════════════╪═══════════╪═════╬═══╪═══════════════╪═══════════╪═════╣\n";
const char kBlockFoot[] = "╚═══╧═══════════════╧═══════════╧═════╩═══╧═══════════════╧═══════════╧═════╝\n\n";

// stat.4 of the records as they stand, for each number of workers.
std::vector<std::string> stat4ForEveryWorkerCount() {
  ScratchDir dir;
  std::vector<std::string> files;
  // Each round writes the same stat.4 again, so the file is read before the next round. The
  // records are not rebuilt in between: the report must leave them as it found them.
  for (int workers : {0, 1, 4}) {
    writeTransferLists(workers);
    EXPECT_TRUE(finishChannel());
    files.push_back(readFile("stat.4"));
  }
  return files;
}

// stat.4 of `lines`, fed as a run feeds them, the same for every number of
// workers.
std::string stat4Of(const std::vector<std::string>& lines) {
  startAccounting();
  // All lines carry the same time, as the report shows no times.
  for (const std::string& line : lines) feedLine(("+ 05 Mar 10:00:00 TVXL " + line).c_str());
  // Ordering comes after the last line is fed, since a line can add an address, and before
  // writing, since the blocks follow the order of the table.
  orderLinksByAddress();
  std::vector<std::string> files = stat4ForEveryWorkerCount();
  EXPECT_TRUE(files[1] == files[0]);
  EXPECT_TRUE(files[2] == files[0]);
  return files[0];
}

TEST(TransferLists, PairsTheNthSentWithTheNthReceived) {
  // Both sessions of 2:5020/1 share one pair of lists, so its three sent files face a single
  // received one and two rows have an empty right side. It is fed first but printed last, by
  // address order. 1:1/2 moved no file and gets no block. The size 3000000000 is shown in signed
  // 32 bits: 3000000000 - 4294967296 = -1294967296.
  std::string stat4 = stat4Of({
      "Connect 9600",
      "Address:2:5020/1",
      "Z-sent 1000b OUT1.PKT cps:100",
      "Z-recv 2000b IN1.PKT cps:200",
      "H-sent 3000b OUT2.ZIP cps:300",
      "Session ok",
      "Connect 9600",
      "Address:2:5020/1",
      "J-sent 3000000000b A_VERY_LONG_NAME.ZIP cps:-4",
      "Session ok",
      "Connect 9600",
      "Address:1:1/1",
      "J-recv 500b ONLY.IN cps:50",
      "Session ok",
      "Connect 9600",
      "Address:1:1/2",
      "Session ok",
      "Connect 9600",
      "Address:1:1/3",
      "Z-sent 700b ONLY.OUT cps:70",
      "Session ok",
  });
  std::string expected = std::string(kTitle) + "                         Address: 1:1/1               \n" + kBlockHead +
                         "║   │               │           │     ║ J │ONLY.IN        │        500│   50║\n" +
                         kBlockFoot + "                         Address: 1:1/3               \n" + kBlockHead +
                         "║ Z │ONLY.OUT       │        700│   70║   │               │           │     ║\n" +
                         kBlockFoot + "                         Address: 2:5020/1            \n" + kBlockHead +
                         "║ Z │OUT1.PKT       │       1000│  100║ Z │IN1.PKT        │       2000│  200║\n"
                         "║ H │OUT2.ZIP       │       3000│  300║   │               │           │     ║\n"
                         "║ J │A_VERY_LONG_NAME.ZIP│-1294967296│   -4║   │               │           │     ║\n" +
                         kBlockFoot + kSignOffText;
  EXPECT_EQ(stat4, toReportBytes(expected));
}

TEST(TransferLists, NoTransfersGiveTheTitleAndTheSignOffOnly) {
  EXPECT_EQ(stat4Of({}), toReportBytes(std::string(kTitle) + kSignOffText));
  // A transfer of 0 bytes leaves no row, and neither does one logged before its session has an
  // address.
  EXPECT_EQ(stat4Of({"Connect 9600", "Address:1:1/1", "Z-recv 0b DROPPED cps:1", "Session ok", "Connect 9600",
                     "Z-recv 10b CUT.OFF cps:1", "Connect 9600", "Session ok"}),
            toReportBytes(std::string(kTitle) + kSignOffText));
}

TEST(TransferLists, ValuesAtTheEdgesOfTheirColumns) {
  // Sizes wrap to 32 bits and speeds to 16: 99999999999 leaves 1215752191 after 23 * 4294967296 is
  // taken off, and 99999 - 131072 = -31073. A size of -1 is kept, unlike 0. The name of 15
  // characters fills its column and the one of 16 widens it.
  std::string stat4 = stat4Of({
      "Connect 9600",
      "Address:1:1/1",
      "Z-sent 2147483647b 123456789012345 cps:32767",
      "H-recv 2147483648b 1234567890123456 cps:-32768",
      "J-sent -1b . cps:0",
      "J-recv 99999999999b X cps:99999",
      "Session ok",
  });
  std::string expected = std::string(kTitle) + "                         Address: 1:1/1               \n" + kBlockHead +
                         "║ Z │123456789012345│ 2147483647│32767║ H │1234567890123456│-2147483648│-32768║\n"
                         "║ J │.              │         -1│    0║ J │X              │ 1215752191│-31073║\n" +
                         kBlockFoot + kSignOffText;
  EXPECT_EQ(stat4, toReportBytes(expected));
}

// ------------------------------------------------ against a model of the log

struct File {
  char protocol;
  std::string name;
  // Size and speed have the widths in which the report keeps them, so the model prints the same
  // numbers.
  int32_t size;
  int16_t cps;
};

// Files stand in the order they were fed; the index in a list is the row in the block.
struct Lists {
  std::vector<File> sent, received;
};

// The C library's text of a row format, its glyphs as the report writes
// them.
template <typename... Args>
std::string printed(const char* format, Args... args) {
  // The key is the address of the format, not its text. This holds for string literals, which stay
  // in place; a buffer refilled with another format would get the old translation.
  static std::map<const char*, std::string> translations;
  auto found = translations.find(format);
  if (found == translations.end()) found = translations.emplace(format, toReportBytes(format)).first;
  const char* translated = found->second.c_str();
  // The first call only measures. The second fills the string and puts its terminator where the
  // string already keeps one.
  int length = std::snprintf(nullptr, 0, translated, args...);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, translated, args...);
  return text;
}

// stat.4 as the rules make it from the files of each address, in the order
// of g_links.
std::string expectedStat4(const std::map<std::string, Lists>& files) {
  std::string out = toReportBytes(kTitle);
  const std::string head = toReportBytes(kBlockHead);
  const std::string foot = toReportBytes(kBlockFoot);
  // The walk follows g_links, so the links must be ordered before this is called. The map's own
  // order is plain text order and plays no part.
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    auto found = files.find(g_links[i]->address);
    // An address that connected without a transfer has no entry in the map, since only transfer()
    // makes one.
    if (found == files.end()) continue;
    const Lists& lists = found->second;
    out += printed("                         Address: %-20s\n", g_links[i]->address);
    out += head;
    // The block is as long as the longer of the two lists.
    for (std::size_t row = 0; row < lists.sent.size() || row < lists.received.size(); ++row) {
      bool hasSent = row < lists.sent.size();
      bool hasReceived = row < lists.received.size();
      const File* s = hasSent ? &lists.sent[row] : nullptr;
      const File* r = hasReceived ? &lists.received[row] : nullptr;
      // The loop condition leaves at least one file in each row, so the last branch can rely on a
      // sent one.
      if (hasSent && hasReceived) {
        out += printed("║ %c │%-15s│%11d│%5d║ %c │%-15s│%11d│%5d║\n", s->protocol, s->name.c_str(), s->size, s->cps,
                       r->protocol, r->name.c_str(), r->size, r->cps);
      } else if (hasReceived) {
        out += printed("║   │               │           │     ║ %c │%-15s│%11d│%5d║\n", r->protocol, r->name.c_str(),
                       r->size, r->cps);
      } else {
        out += printed("║ %c │%-15s│%11d│%5d║   │               │           │     ║\n", s->protocol, s->name.c_str(),
                       s->size, s->cps);
      }
    }
    out += foot;
  }
  return out + toReportBytes(kSignOffText);
}

// Feeds sessions to the program and notes the same files in its model, so that log and expectation
// cannot drift apart. connect() has to come before transfer(), because files are filed under the
// current address. A file of 0 bytes must not be given: the program drops it, the model would keep
// it.
class SessionFeeder {
 public:
  void transfer(bool received, const File& file) {
    // snprintf cuts a line that is too long, and the model would still hold the full name, so
    // names must stay well within these 80 bytes.
    char line[80];
    std::snprintf(line, sizeof line, "%c-%s %db %s cps:%d", file.protocol, received ? "recv" : "sent", file.size,
                  file.name.c_str(), file.cps);
    feed(line);
    (received ? lists_[address_].received : lists_[address_].sent).push_back(file);
  }

  // Connecting to an address again adds to its earlier lists, as the report joins all sessions of
  // an address.
  void connect(const std::string& address) {
    feed("Connect 9600");
    feed("Address:" + address);
    address_ = address;
  }
  void close() { feed("Session ok"); }

  const std::map<std::string, Lists>& lists() const { return lists_; }

 private:
  void feed(const std::string& rest) { feedLine(("+ 05 Mar 10:00:00 TVXL " + rest).c_str()); }

  std::map<std::string, Lists> lists_;
  std::string address_;
};

File numbered(char protocol, const char* stem, int i) {
  // The size starts at 1, because a transfer of 0 bytes would be dropped. Speeds run from -1000 to
  // 999 and repeat every 2000 files.
  return {protocol, stem + std::to_string(i), i + 1, static_cast<int16_t>(i % 2000 - 1000)};
}

// Blocks longer than a segment of rows, ending at and just past a segment,
// and the other list ending inside one.
TEST(TransferLists, BlocksAcrossSegmentsOfRows) {
  startAccounting();
  SessionFeeder feeder;
  feeder.connect("1:1/1");
  // With segments of 4096 rows, 9000 sent files fill two and reach 808 rows into a third, while
  // the 4097 received ones end on the first row of the second. The next addresses give a block of
  // exactly one segment, a block of one row, and one that runs a single row over.
  for (int i = 0; i < 9000; ++i) feeder.transfer(false, numbered('Z', "S", i));
  for (int i = 0; i < 4097; ++i) feeder.transfer(true, numbered('H', "R", i));
  feeder.close();
  feeder.connect("1:1/2");
  for (int i = 0; i < 4096; ++i) feeder.transfer(true, numbered('J', "ONLY", i));
  feeder.close();
  feeder.connect("1:1/3");
  feeder.transfer(true, numbered('J', "SMALL", 0));
  feeder.close();
  feeder.connect("1:1/4");
  for (int i = 0; i < 4097; ++i) feeder.transfer(false, numbered('Z', "OUT", i));
  feeder.close();
  orderLinksByAddress();
  std::string expected = expectedStat4(feeder.lists());
  std::vector<std::string> files = stat4ForEveryWorkerCount();
  // EXPECT_TRUE on the comparison reports a mismatch without printing two files of thousands of
  // rows.
  for (const std::string& file : files) EXPECT_TRUE(file == expected);
}

// Random sessions of many addresses, some blocks longer than a segment.
TEST(TransferLists, RandomSessionsForEveryWorkerCount) {
  for (unsigned seed : {5u, 6u}) {
    startAccounting();
    std::mt19937 rng(seed);
    SessionFeeder feeder;
    int file = 0;
    for (int session = 0; session < 400; ++session) {
      // There are 200 possible addresses for 400 sessions, so many come back and their files are
      // joined across sessions.
      feeder.connect("2:" + std::to_string(rng() % 5) + "/" + std::to_string(rng() % 40));
      // About one session in a hundred has 3000 to 5999 files, the others 0 to 7. Sessions without
      // a file are wanted too: an address that has no others must be left out.
      int transfers = static_cast<int>(rng() % 100 == 0 ? 3000 + rng() % 3000 : rng() % 8);
      for (int i = 0; i < transfers; ++i) {
        // The running number makes each name unique, so a row in the wrong place cannot pass for
        // the right one. Up to 11 added letters take many names past the column of 15.
        File f = {"JHZ"[rng() % 3], "F" + std::to_string(file++) + std::string(rng() % 12, 'x'),
                  static_cast<int32_t>(1 + rng() % 5000000), static_cast<int16_t>(rng() % 5000)};
        feeder.transfer(rng() % 3 == 0, f);
      }
      feeder.close();
    }
    orderLinksByAddress();
    std::string expected = expectedStat4(feeder.lists());
    std::vector<std::string> files = stat4ForEveryWorkerCount();
    for (const std::string& stat4 : files) EXPECT_TRUE(stat4 == expected) << seed;
  }
}

}  // namespace

namespace {

// A file of a store, with the values of a row.
const TransferRecord* fileOf(FileStore* store, const std::string& name, char direction, int32_t size, int16_t cps,
                             char protocol) {
  // The list ends with this call, but the record belongs to the store, so the returned pointer is
  // good as long as the store is.
  FileList list;
  TransferRecord* file = store->add(&list, {name.data(), name.size()}, direction);
  file->size = size;
  file->cps = cps;
  file->protocol = protocol;
  return file;
}

std::string rowOf(const TransferRecord* sent, const TransferRecord* received) {
  // A null pointer stands for an empty side. One of the two must be given.
  ByteBuffer out;
  writeTransferRow(&out, sent, received);
  return std::string(out.data(), out.size());
}

// The row as the C library prints its format.
std::string rowByTheFormat(const TransferRecord* s, const TransferRecord* r) {
  if (s != nullptr && r != nullptr) {
    return printed("║ %c │%-15s│%11d│%5d║ %c │%-15s│%11d│%5d║\n", s->protocol, s->fileName(), s->size, s->cps,
                   r->protocol, r->fileName(), r->size, r->cps);
  }
  if (r != nullptr) {
    return printed("║   │               │           │     ║ %c │%-15s│%11d│%5d║\n", r->protocol, r->fileName(), r->size,
                   r->cps);
  }
  // Reached only without a received file, so the sent one must not be null.
  return printed("║ %c │%-15s│%11d│%5d║   │               │           │     ║\n", s->protocol, s->fileName(), s->size,
                 s->cps);
}

// Rows held to the C library's at the edges of every column and on random
// files, on each side and on both.
TEST(TransferRow, IsTheCLibrarysRow) {
  resetRecords();
  FileStore* store = newFileStore();
  // The lowest size is written as a subtraction because 2147483648 does not fit an int. The speed
  // -32768 takes six characters in a column of five. The direction of a file does not bind it to a
  // side: the loop below prints each one on both.
  std::vector<const TransferRecord*> files = {
      fileOf(store, "", 'o', 0, 0, 'J'),
      fileOf(store, "FIFTEEN_CHARS.X", 'o', 2147483647, 32767, 'H'),
      fileOf(store, "SIXTEEN_CHARS.XY", 'i', 1, 1, 'Z'),
      fileOf(store, "NEGATIVE.PKT", 'i', -2147483647 - 1, -32768, 'Z'),
      fileOf(store, "A.PKT", 'i', -1, 5, 'J'),
      fileOf(store, "B.PKT", 'o', 5, -1, 'H'),
      fileOf(store, std::string(79, 'N'), 'o', 12345, 678, 'J'),
  };
  std::mt19937 random(1226);
  for (int i = 0; i < 2000; ++i) {
    std::uniform_int_distribution<int> length(0, 20);
    std::uniform_int_distribution<int> size(-1000, 100000000);
    std::uniform_int_distribution<int> cps(-20000, 32767);
    files.push_back(fileOf(store, std::string(static_cast<std::size_t>(length(random)), 'F'), 'i', size(random),
                           static_cast<int16_t>(cps(random)), "JHZ"[i % 3]));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    // As 7 shares no factor with the 2007 files, each file is the partner exactly once. For i = 0
    // the empty name meets files[3], the one with the lowest size and speed.
    const TransferRecord* other = files[(i * 7 + 3) % files.size()];
    // Both sides, sent only and received only. The casts give the three pairs one type; a bare
    // nullptr would make pairs of another type, which the braced list cannot mix.
    for (auto pair :
         {std::make_pair(files[i], other), std::make_pair(files[i], static_cast<const TransferRecord*>(nullptr)),
          std::make_pair(static_cast<const TransferRecord*>(nullptr), files[i])}) {
      ASSERT_EQ(rowOf(pair.first, pair.second), rowByTheFormat(pair.first, pair.second)) << i;
    }
  }
}

}  // namespace
