#include "reports/transfer_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "accounting/records.h"
#include "support/test_support.h"

namespace {

const char kTitle[] = "\n                  ■ Daily Sessions Graph on 05 Mar 2026 ■\n\n";
const char kBlockHead[] =
    "╔═══╤═══════════════╤═══════════╤═════╦═══╤═══════════════╤═══════════╤═════╗\n"
    "║ P │ FileName (out)│   Size    │ CPS ║ P │ FileName (in) │   Size    │ CPS ║\n"
    "╠═══╪═══════════════╪═══════════╪═════╬═══╪═══════════════╪═══════════╪═════╣\n";
const char kBlockFoot[] = "╚═══╧═══════════════╧═══════════╧═════╩═══╧═══════════════╧═══════════╧═════╝\n\n";

std::string stat4Of(const std::string& log) {
  ScratchDir dir;
  writeFile("torvex.log", log);
  runTvxsHere();
  return readFile("stat.4");
}

TEST(TransferLists, PairsTheNthSentWithTheNthReceived) {
  std::string log =
      "+ 05 Mar 10:00:00 TVXL Connect 9600\n"
      "+ 05 Mar 10:00:01 TVXL Address:2:5020/1\n"
      "+ 05 Mar 10:00:02 TVXL Z-sent 1000b OUT1.PKT cps:100\n"
      "+ 05 Mar 10:00:03 TVXL Z-recv 2000b IN1.PKT cps:200\n"
      "+ 05 Mar 10:00:04 TVXL H-sent 3000b OUT2.ZIP cps:300\n"
      "+ 05 Mar 10:01:00 TVXL Session ok\n"
      "+ 05 Mar 11:00:00 TVXL Connect 9600\n"
      "+ 05 Mar 11:00:01 TVXL Address:2:5020/1\n"
      "+ 05 Mar 11:00:02 TVXL J-sent 3000000000b A_VERY_LONG_NAME.ZIP cps:-4\n"
      "+ 05 Mar 11:01:00 TVXL Session ok\n"
      "+ 05 Mar 12:00:00 TVXL Connect 9600\n"
      "+ 05 Mar 12:00:01 TVXL Address:1:1/1\n"
      "+ 05 Mar 12:00:02 TVXL J-recv 500b ONLY.IN cps:50\n"
      "+ 05 Mar 12:01:00 TVXL Session ok\n"
      "+ 05 Mar 13:00:00 TVXL Connect 9600\n"
      "+ 05 Mar 13:00:01 TVXL Address:1:1/2\n"
      "+ 05 Mar 13:01:00 TVXL Session ok\n";
  std::string expected = std::string(kTitle) + "                         Address: 1:1/1               \n" + kBlockHead +
                         "║   │               │           │     ║ J │ONLY.IN        │        500│   50║\n" +
                         kBlockFoot + "                         Address: 2:5020/1            \n" + kBlockHead +
                         "║ Z │OUT1.PKT       │       1000│  100║ Z │IN1.PKT        │       2000│  200║\n"
                         "║ H │OUT2.ZIP       │       3000│  300║   │               │           │     ║\n"
                         "║ J │A_VERY_LONG_NAME.ZIP│-1294967296│   -4║   │               │           │     ║\n" +
                         kBlockFoot + kSignOffText;
  EXPECT_EQ(stat4Of(log), toReportBytes(expected));
}

TEST(TransferLists, NoTransfersGiveTitleAndSignOffOnly) {
  EXPECT_EQ(stat4Of("+ 05 Mar 13:00:00 TVXL Connect 9600\n+ 05 Mar 13:01:00 TVXL Session ok\n"),
            toReportBytes(std::string(kTitle) + kSignOffText));
}

// Rows of every shape with sizes and speeds at the edges of their columns
// and types, names that fill or pass theirs, against report() with the
// formats as printed.
TEST(TransferLists, RowsPrintWhatReportPrintsForEdgeValues) {
  const std::string longName(79, 'L');
  const std::string hugeName(5000, 'H');  // a row too long to be written in place
  struct File {
    char protocol;
    const char* name;
    double size;
    int16_t cps;
  };
  const std::vector<File> sent = {
      {'Z', "OUT.PKT", 5371.9, 2528},
      {'J', "123456789012345", 99999999999.0, 32767},
      {'H', "", -1.5, -1},
      {'Z', "1234567890123456", 1e11, -32768},
      {'J', longName.c_str(), 1e300, 0},
      {'H', hugeName.c_str(), std::nan(""), 99},
      {'Z', "A", 0.0, 10},
      {'J', "B", -2147483648.0, 100},
      {'Z', "12345678", 99999999.0, 9999},
      {'H', "1234567", 100000000.0, 10000},
      {'J', "12345678901234", 9999999.9, 0},
  };
  const std::vector<File> received = {{'J', "IN.TU0", 73115, 2933},
                                      {'H', "X", 4294967296.0, -5},
                                      {'Z', "Y", -1e300, 12345},
                                      {'J', "ABCDEFGHIJKLMNO", 10000000, 32767},
                                      {'H', "", 0.0, 0},
                                      {'Z', "ABCDEFGH9", 10.0, 99999 % 32768}};

  startAccounting();
  reportText("\n                  ■ Daily Sessions Graph on 05 Mar 2026 ■\n\n");
  report("                         Address: %-20s\n", "1:2/3");
  reportText(kBlockHead);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const File& out = sent[i];
    if (i < received.size()) {
      const File& in = received[i];
      report("║ %c │%-15s│%11lld│%5d║ %c │%-15s│%11lld│%5d║\n", out.protocol, out.name, wholeBytes(out.size), out.cps,
             in.protocol, in.name, wholeBytes(in.size), in.cps);
    } else {
      report("║ %c │%-15s│%11lld│%5d║   │               │           │     ║\n", out.protocol, out.name,
             wholeBytes(out.size), out.cps);
    }
  }
  reportText(kBlockFoot);
  reportText("                         Address: 1:2/4               \n");
  reportText(kBlockHead);
  for (const File& in : sent) {
    report("║   │               │           │     ║ %c │%-15s│%11lld│%5d║\n", in.protocol, in.name, wholeBytes(in.size),
           in.cps);
  }
  reportText(kBlockFoot);
  writeSignOff();
  std::string expected = channelOutput();

  ScratchDir dir;
  startAccounting();
  // Nodes and names from the record stores, as the session close leaves
  // them: the row writer copies short names as whole blocks.
  auto listOf = [](const std::vector<File>& files) {
    TransferRecord* head = newTransferRecord("");
    TransferRecord* tail = head;
    for (const File& file : files) {
      TransferRecord* node = newTransferRecord(file.name);
      node->protocol = file.protocol;
      node->size = file.size;
      node->cps = file.cps;
      tail = tail->next = node;
    }
    return head;
  };
  LinkRecord* both = findOrCreateLink("1:2/3");
  both->sentHead = listOf(sent);
  both->receivedHead = listOf(received);
  findOrCreateLink("1:2/4")->receivedHead = listOf(sent);
  writeTransferLists();
  finishChannel();
  EXPECT_EQ(readFile("stat.4"), expected);
}

}  // namespace
