/*
 * Checks the sessions graph and the busy graph of stat.3, and the totals appended to stat.2, by
 * running the report writers on hand-made accounting data in a scratch directory and reading the
 * files back. Each run starts accounting first, then marks link records or minute cells, writes,
 * and finishes the channel before any file is read. The helpers cut the bytes into lines and turn
 * one-byte glyphs into UTF-8, so that expected rows are typed as they look. In a raw report line a
 * byte offset is also a column; in the readable form it is not.
 */
#include "reports/graphs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "accounting/records.h"
#include "accounting/session_close.h"
#include "reports/channel.h"
#include "support/test_support.h"

namespace {

// The lines of a report, CR LF removed, bytes as written.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only the pair ends a line: a CR or LF alone stays in the text and so shows up in a
    // comparison. Text after the last pair is dropped, so a report that ends in CR LF gives no
    // extra empty line.
    if (bytes.compare(i, 2, "\r\n") == 0) {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line += bytes[i];
    }
  }
  return lines;
}

// The 48 glyphs of a graph line from `start`, readable form.
std::string glyphsOf(const std::string& line, std::size_t start) {
  std::string glyphs;
  // A line that is too short gives fewer than 48 glyphs, and an unexpected byte gives "?", so
  // either fails the comparison instead of reading past the end.
  for (std::size_t i = start; i < start + 48 && i < line.size(); ++i) {
    switch (line[i]) {
      case '\xFA': glyphs += "·"; break;
      case '\xDD': glyphs += "▌"; break;
      case '\xDE': glyphs += "▐"; break;
      case '\xDB': glyphs += "█"; break;
      case '\xDC': glyphs += "▄"; break;
      default: glyphs += '?';
    }
  }
  return glyphs;
}

std::string repeat(const char* glyph, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += glyph;
  return s;
}

// ----------------------------------------------------- Daily Sessions Graph

struct Graphs {
  // stat.3 is kept as lines because the tests pick rows by number, stat.2 as raw bytes because its
  // test checks where the totals begin and end.
  std::vector<std::string> stat3;
  std::string stat2;
};

// The graphs of records 1:1/1, 1:1/2, ... with the given quarter hours
// marked, stat.2 holding "link table" before.
Graphs graphsFor(const std::vector<std::vector<int>>& quarterSets) {
  ScratchDir dir;
  startAccounting();
  for (std::size_t i = 0; i < quarterSets.size(); ++i) {
    LinkRecord* r = findOrCreateLink(("1:1/" + std::to_string(i + 1)).c_str());
    // A number is a quarter hour of the day, 0 to 95. Two share a glyph: the even one is the left
    // half, the odd one the right half, both together the full block.
    for (int q : quarterSets[i]) r->quarterMap.set(static_cast<std::size_t>(q));
  }
  openReport("stat.2", "w");
  reportText(TVXS_TEXT("link table\n"));
  writeGraphsAndTotals();
  // Must come before the files are read below. EXPECT and not ASSERT, since the ASSERT macros of
  // GoogleTest work only in functions that return void.
  EXPECT_TRUE(finishChannel());
  return {linesOf(readFile("stat.3")), readFile("stat.2")};
}

constexpr std::size_t kTitleAndHead = 7;  // empty line, title, empty line, four head lines
// Counted in report bytes, one for each frame glyph: 2 + 20 + 1.
constexpr std::size_t kAddressArea = 23;  // " ║", 20 columns of address, "║"

// The glyphs of chart row r (0 at the top) of a graph with `records` rows.
std::string chartRow(const Graphs& graphs, std::size_t records, std::size_t r) {
  const std::string& line = graphs.stat3[kTitleAndHead + records + 1 + r];
  return glyphsOf(line, kAddressArea);
}

TEST(SessionsGraph, ScalesToTheBusiestQuarterHour) {
  // Quarter 0: 3 addresses (the peak), quarter 2: 2, quarters 5 and 7: 1.
  Graphs graphs = graphsFor({{0, 2, 5}, {0, 2}, {0, 7}});
  // The address rows show the marks of each record unscaled: quarters 0 and 2 are the left halves
  // of columns 0 and 1, quarter 5 the right half of column 2.
  EXPECT_EQ(glyphsOf(graphs.stat3[kTitleAndHead], kAddressArea), "▌▌▐·" + repeat("·", 44));
  EXPECT_EQ(glyphsOf(graphs.stat3[kTitleAndHead + 1], kAddressArea), "▌▌" + repeat("·", 46));
  EXPECT_EQ(glyphsOf(graphs.stat3[kTitleAndHead + 2], kAddressArea), "▌·" + repeat("·", 1) + "▐" + repeat("·", 44));
  for (std::size_t r = 0; r < 10; ++r) {
    // The top row is level 10, the bottom one level 1. A quarter is drawn up to count * 10 / peak
    // with the fraction dropped: 2 of 3 gives 20 / 3 = 6, not 7.
    int level = 10 - static_cast<int>(r);
    std::string expected = "▌";          // 3 of 3: every level
    expected += level <= 6 ? "▌" : "·";  // 2 of 3 scales to 6
    expected += level <= 3 ? "▐" : "·";  // 1 of 3 scales to 3
    expected += level <= 3 ? "▐" : "·";
    EXPECT_EQ(chartRow(graphs, 3, r), expected + repeat("·", 44)) << "row " << r;
  }
}

// 48 glyphs, "·" but where given.
std::string glyphRow(const std::vector<std::pair<std::size_t, const char*>>& glyphs) {
  std::vector<std::string> row(48, "·");
  for (const auto& [at, glyph] : glyphs) row[at] = glyph;
  std::string joined;
  for (const std::string& glyph : row) joined += glyph;
  return joined;
}

// The peak may lie in any quarter of an hour, the last one too.
TEST(SessionsGraph, ThePeakIsTakenOverEveryQuarterHour) {
  // The other quarter, 40, has a count of 1 against the peak of 2. If the peak quarter were left
  // out of the search, the peak would be 1 and quarter 40 would fill all ten rows instead of the
  // lower five.
  for (int peakQuarter : {3, 7, 94, 95}) {
    Graphs graphs = graphsFor({{peakQuarter, 40}, {peakQuarter}});
    std::size_t peakColumn = static_cast<std::size_t>(peakQuarter / 2);
    const char* peakGlyph = peakQuarter % 2 == 0 ? "▌" : "▐";
    for (std::size_t r = 0; r < 10; ++r) {
      // Quarter 40, one address of two, scales to 5.
      std::string expected =
          r < 5 ? glyphRow({{peakColumn, peakGlyph}}) : glyphRow({{peakColumn, peakGlyph}, {20, "▌"}});
      EXPECT_EQ(chartRow(graphs, 2, r), expected) << peakQuarter << " row " << r;
    }
  }
}

TEST(SessionsGraph, ACountBelowATenthOfThePeakScalesToNothing) {
  std::vector<std::vector<int>> sets(11, std::vector<int>{10});
  // Quarter 10 has all 11 addresses and quarter 20 just one: 1 * 10 / 11 is 0, so column 10 stays
  // empty in the whole chart, though the first address still shows it in its own row.
  sets[0].push_back(20);
  Graphs graphs = graphsFor(sets);
  EXPECT_EQ(glyphsOf(graphs.stat3[kTitleAndHead], kAddressArea),
            repeat("·", 5) + "▌" + repeat("·", 4) + "▌" + repeat("·", 37));
  for (std::size_t r = 0; r < 10; ++r) {
    EXPECT_EQ(chartRow(graphs, 11, r), repeat("·", 5) + "▌" + repeat("·", 42)) << r;
  }
}

TEST(SessionsGraph, OneAddressRepeatsItsRowInEveryChartRow) {
  Graphs graphs = graphsFor({{0, 1, 3, 40, 95}});
  std::string row = glyphsOf(graphs.stat3[kTitleAndHead], kAddressArea);
  // With one address the peak is 1, so each marked quarter scales to the full 10. Quarters 0 and 1
  // join into one full block, and quarter 95 is the right half of the last column.
  EXPECT_EQ(row, "█▐" + repeat("·", 18) + "▌" + repeat("·", 26) + "▐");
  for (std::size_t r = 0; r < 10; ++r) EXPECT_EQ(chartRow(graphs, 1, r), row) << r;
}

TEST(SessionsGraph, NoRecordsGiveAnEmptyChart) {
  Graphs graphs = graphsFor({});
  const std::vector<std::string>& lines = graphs.stat3;
  // With no address rows the dividing line follows the head directly. The peak is 0 here, and the
  // ten chart rows must still be written, empty.
  EXPECT_EQ(lines[kTitleAndHead],
            toReportBytes(" ╚═╤══════════════════╣────────────────────────────────────────────────║ │"));
  for (std::size_t r = 0; r < 10; ++r) EXPECT_EQ(chartRow(graphs, 0, r), repeat("·", 48)) << r;
}

TEST(SessionsGraph, FrameAndLabels) {
  Graphs graphs = graphsFor({{0}, {95}});
  const std::vector<std::string>& lines = graphs.stat3;
  std::vector<std::string> expected = {
      "",
      "                  ■ Daily Sessions Graph on 05 Mar 2026 ■",
      "",
      " ╔════════════════════╦════════════════════════════════════════════════╗",
      " ║                    ║  1   3   5   7   9   11  13  15  17  19  21  23╟─┐",
      " ║  Network Address   ║0 │ 2 │ 4 │ 6 │ 8 │ 10│ 12│ 14│ 16│ 18│ 20│ 22│ ║ │",
      " ╟────────────────────╫┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─╢ │",
      " ║1:1/1               ║▌" + repeat("·", 47) + "║ │",
      " ║1:1/2               ║" + repeat("·", 47) + "▐║ │",
      " ╚═╤══════════════════╣────────────────────────────────────────────────║ │",
      "   └──────────────100%║▌" + repeat("·", 46) + "▐║ │",
  };
  // The 100% row is in the list above, as it also carries the corner of the frame. Both marked
  // quarters have the peak count of 1, so every row shows both edges of the chart.
  for (int label = 90; label >= 10; label -= 10) {
    expected.push_back("                   " + std::to_string(label) + "%║▌" + repeat("·", 46) + "▐║ │");
  }
  expected.push_back("                      ╚═╤══════════════════════════════════════════════╝ │");
  expected.push_back("                        └────────────────────────────────────────────────┘");
  expected.push_back("");
  // Only the start of stat.3 is compared, so more lines may follow. ASSERT, because the loops
  // below index up to the expected size.
  ASSERT_GE(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], toReportBytes(expected[i])) << i;
  // Every line but the title and the first head line is 74 columns wide.
  for (std::size_t i = 4; i + 1 < expected.size(); ++i) EXPECT_EQ(lines[i].size(), 74u) << i;
}

TEST(SessionsGraph, ALongAddressWidensItsRow) {
  ScratchDir dir;
  startAccounting();
  // The address has 23 characters, 3 more than its area. It is written whole and pushes the glyphs
  // to the right, so the full line is compared and not the glyphs from kAddressArea.
  findOrCreateLink("2:5020/1234.12345678901")->quarterMap.set(1);
  writeGraphsAndTotals();
  finishChannel();
  std::vector<std::string> lines = linesOf(readFile("stat.3"));
  EXPECT_EQ(lines[kTitleAndHead], toReportBytes(" ║2:5020/1234.12345678901║▐" + repeat("·", 47) + "║ │"));
}

// The totals are gathered from the same records and appended to stat.2.
TEST(SessionsGraph, AppendsTheTotalsToStat2) {
  Graphs graphs = graphsFor({{0}, {1}});
  // The 10 characters of the earlier text and its CR LF make 12 bytes. They must survive, and the
  // title of the totals must start right after them.
  ASSERT_EQ(graphs.stat2.substr(0, 12), "link table\r\n");
  std::string title = toReportBytes("\n\n               ■ Total Sessions Statistic on 05 Mar 2026 ■\n\n");
  EXPECT_EQ(graphs.stat2.substr(12, title.size()), title);
  EXPECT_NE(graphs.stat2.find(toReportBytes("║Sessions, ##   ║       0║")), std::string::npos);
  std::string signOff = toReportBytes(kSignOffText);
  EXPECT_EQ(graphs.stat2.substr(graphs.stat2.size() - signOff.size()), signOff);
}

// --------------------------------------------------------- Daily Busy Graph

// The ten chart rows of the busy graph for the given cells, glyphs only.
std::vector<std::string> busyRows(const std::vector<std::pair<int, int>>& cells) {
  ScratchDir dir;
  startAccounting();
  // Only the given cells are set; the others are expected to be zero after startAccounting, so
  // this must follow it.
  for (const auto& [cell, minutes] : cells) g_busyMinutes[cell] = static_cast<uint8_t>(minutes);
  uint8_t before[kBusyCells];
  // The copy shows that writing the graph leaves the counted minutes as they were.
  std::memcpy(before, g_busyMinutes, sizeof before);
  openReport("stat.3", "w");
  writeBusyGraph();
  finishChannel();
  EXPECT_EQ(std::memcmp(before, g_busyMinutes, sizeof before), 0);
  std::vector<std::string> lines = linesOf(readFile("stat.3"));
  std::vector<std::string> rows;
  // Seven lines of title and head come before the ten chart rows. The glyphs start after the 10
  // bytes of frame, percentage and space.
  for (std::size_t i = 7; i < 17; ++i) rows.push_back(glyphsOf(lines[i], 10));
  return rows;
}

// One column of the chart, top row first.
std::string column(const std::vector<std::string>& rows, std::size_t c) {
  std::string s;
  for (const std::string& row : rows) {
    // Each glyph of the readable form is two or three bytes; find column c.
    std::size_t at = 0;
    // In UTF-8 the dot starts with C2 and takes two bytes, the block glyphs take three. This holds
    // only while the row has no "?" from glyphsOf, which is a single byte.
    for (std::size_t k = 0; k < c; ++k) at += row[at] == '\xC2' ? 2 : 3;
    s += row.substr(at, row[at] == '\xC2' ? 2 : 3);
  }
  return s;
}

TEST(BusyGraph, FillsEachColumnFromTheBottomInBandsOfThreeMinutes) {
  struct Case {
    int first, second;  // minutes of the half hour on the log's day and after midnight
    std::string glyphs;
  };
  // Each row stands for 3 minutes of the sum: the first of them gives a half block, the second
  // already a full one. So 4 minutes are one full row and a half, 29 fill all ten, and 255 + 255
  // adds nothing above the top.
  const Case cases[] = {
      {0, 0, repeat("·", 10)},
      {1, 0, repeat("·", 9) + "▄"},
      {2, 0, repeat("·", 9) + "█"},
      {3, 0, repeat("·", 9) + "█"},
      {4, 0, repeat("·", 8) + "▄█"},
      {5, 0, repeat("·", 8) + "██"},
      {27, 0, repeat("·", 1) + repeat("█", 9)},
      {28, 0, "▄" + repeat("█", 9)},
      {30, 0, repeat("█", 10)},
      {19, 10, repeat("█", 10)},  // 29 minutes over both days
      {0, 1, repeat("·", 9) + "▄"},
      {255, 255, repeat("█", 10)},
  };
  std::vector<std::pair<int, int>> cells;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    cells.emplace_back(static_cast<int>(i), cases[i].first);
    // The second 48 cells are the same half hours after midnight, and both days add up in one
    // column: 19 + 10 is drawn as 29.
    cells.emplace_back(static_cast<int>(i) + 48, cases[i].second);
  }
  std::vector<std::string> rows = busyRows(cells);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(column(rows, i), cases[i].glyphs) << cases[i].first << " + " << cases[i].second;
  }
  // Columns without minutes, right after the cases and at the far end, must stay empty.
  EXPECT_EQ(column(rows, std::size(cases)), repeat("·", 10));
  EXPECT_EQ(column(rows, 47), repeat("·", 10));
}

TEST(BusyGraph, FrameHeadsAndTails) {
  ScratchDir dir;
  startAccounting();
  // A full last half hour puts a block at the right edge of every row, so a shifted or shortened
  // row shows.
  g_busyMinutes[47] = 30;
  openReport("stat.3", "w");
  writeBusyGraph();
  finishChannel();
  std::vector<std::string> lines = linesOf(readFile("stat.3"));
  std::vector<std::string> expected = {
      "",
      "                  ■ Daily Busy Graph on 05 Mar 2026 ■",
      "",
      "╔═══════╤══════════════════════════════════════════════════╤═════════════╗",
      "║       │                    1 1 1 1 1 1 1 1 1 1 2 2 2 2 2 │             ╟─┐",
      "║       │  1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 │             ║ │",
      "║       ├──────────────────────────────────────────────────┤             ║ │",
  };
  // From the top row down: n = 9 gives "100%" and ">27 of 30 min", n = 0 gives " 10%" and "> 0 of
  // 30 min".
  for (int n = 9; n >= 0; --n) {
    char head[40];
    char tail[40];
    std::snprintf(head, sizeof head, "║   %3d%%│ ", (n + 1) * 10);
    std::snprintf(tail, sizeof tail, " │>%2d of 30 min║ │", n * 3);
    expected.push_back(head + repeat("·", 47) + "█" + tail);
  }
  expected.push_back("╚═╤═════╧══════════════════════════════════════════════════╧═════════════╝ │");
  expected.push_back("  └────────────────────────────────────────────────────────────────────────┘");
  expected.push_back("");
  // Here the graph is written alone, so the number of lines must match exactly, the closing empty
  // line included.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], toReportBytes(expected[i])) << i;
  for (std::size_t i = 4; i + 1 < expected.size(); ++i) EXPECT_EQ(lines[i].size(), 76u) << i;
}

}  // namespace
