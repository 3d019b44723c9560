#include "reports/transfer_lists.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
