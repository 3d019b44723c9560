#include "reports/graphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting/records.h"
#include "accounting/session_close.h"
#include "support/test_support.h"

namespace {

// The lines of a report, CR LF removed, bytes as written.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

// The 48 glyphs of a graph line, readable form.
std::string glyphsOf(const std::string& line, std::size_t start) {
  std::string glyphs;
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

std::string repeat(const char* glyph, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}

std::vector<std::string> writeGraphsFor(const std::vector<std::vector<int>>& quarterSets) {
  startAccounting();
  for (std::size_t i = 0; i < quarterSets.size(); ++i) {
    LinkRecord* r = findOrCreateLink(("1:1/" + std::to_string(i + 1)).c_str());
    for (int q : quarterSets[i]) r->quarterMap[q] = 1;
  }
  writeGraphsAndTotals();
  finishChannel();
  return linesOf(readFile("stat.3"));
}

constexpr std::size_t kTitleAndHead = 7;  // empty line, title, empty line, four head lines

TEST(SessionsGraph, ScalesToTheBusiestQuarterHour) {
  ScratchDir dir;
  // Quarter 0: 3 addresses (the peak), quarter 2: 2, quarter 5: 1, quarter 7: 1 of 3.
  std::vector<std::string> lines = writeGraphsFor({{0, 2, 5}, {0, 2}, {0, 7}});
  ASSERT_GT(lines.size(), kTitleAndHead + 3 + 1 + 10);
  EXPECT_EQ(glyphsOf(lines[kTitleAndHead], 23), "▌▌▐·" + repeat("·", 44));  // " ║" + 20 + "║" = 23 bytes
  std::size_t chart = kTitleAndHead + 3 + 1;
  EXPECT_EQ(lines[chart].substr(0, 3), "   ");
  for (std::size_t r = 0; r < 10; ++r) {
    int level = 10 - static_cast<int>(r);
    std::string expected = "▌";          // 3 of 3: every level
    expected += level <= 6 ? "▌" : "·";  // 2 of 3 scales to 6
    expected += level <= 3 ? "▐" : "·";  // 1 of 3 scales to 3
    expected += level <= 3 ? "▐" : "·";
    std::size_t start = lines[chart + r].find("%\xBA") + 2;
    EXPECT_EQ(glyphsOf(lines[chart + r], start), expected + repeat("·", 44)) << "row " << r;
  }
}

TEST(SessionsGraph, ACountBelowATenthOfThePeakScalesToNothing) {
  ScratchDir dir;
  std::vector<std::vector<int>> sets(11, std::vector<int>{10});
  sets[0].push_back(20);
  std::vector<std::string> lines = writeGraphsFor(sets);
  std::size_t chart = kTitleAndHead + 11 + 1;
  std::string bottom = glyphsOf(lines[chart + 9], lines[chart + 9].find("%\xBA") + 2);
  EXPECT_EQ(bottom, repeat("·", 5) + "▌" + repeat("·", 42));
}

TEST(SessionsGraph, OneAddressRepeatsItsRowInEveryChartRow) {
  ScratchDir dir;
  std::vector<std::string> lines = writeGraphsFor({{0, 1, 3, 40, 95}});
  std::string row = glyphsOf(lines[kTitleAndHead], 23);
  for (std::size_t r = 0; r < 10; ++r) {
    std::size_t line = kTitleAndHead + 2 + r;
    EXPECT_EQ(glyphsOf(lines[line], lines[line].find("%\xBA") + 2), row);
  }
}

std::vector<std::string> busyColumns(const std::vector<std::pair<int, int>>& cells) {
  ScratchDir dir;
  startAccounting();
  for (const auto& [cell, minutes] : cells) g_busyMinutes[cell] = static_cast<uint8_t>(minutes);
  openReport("stat.3", "w");
  writeBusyGraph();
  finishChannel();
  std::vector<std::string> lines = linesOf(readFile("stat.3"));
  std::vector<std::string> rows;
  for (std::size_t i = 7; i < 17; ++i) rows.push_back(lines[i].substr(10, 48));
  return rows;
}

TEST(BusyGraph, FillsEachColumnFromTheBottom) {
  // Columns 0..6: f = 1, 2, 3, 4, 28, 29 (19 + 10 after midnight), 30.
  std::vector<std::string> rows = busyColumns({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 28}, {5, 19}, {53, 10}, {6, 30}});
  auto column = [&](int c) {
    std::string s;
    for (const std::string& row : rows) s += glyphsOf(row.substr(static_cast<std::size_t>(c), 1), 0);
    return s;
  };
  EXPECT_EQ(column(0), repeat("·", 9) + "▄");
  EXPECT_EQ(column(1), repeat("·", 9) + "█");
  EXPECT_EQ(column(2), repeat("·", 9) + "█");
  EXPECT_EQ(column(3), repeat("·", 8) + "▄█");
  EXPECT_EQ(column(4), "▄" + repeat("█", 9));
  EXPECT_EQ(column(5), repeat("█", 10));
  EXPECT_EQ(column(6), repeat("█", 10));
  EXPECT_EQ(column(7), repeat("·", 10));
}

TEST(BusyGraph, RowHeadsAndTailsCountDown) {
  ScratchDir dir;
  startAccounting();
  openReport("stat.3", "w");
  writeBusyGraph();
  finishChannel();
  std::vector<std::string> lines = linesOf(readFile("stat.3"));
  EXPECT_EQ(lines[7], toReportBytes("║   100%│ ") + std::string(48, '\xFA') + " \xB3>27 of 30 min\xBA \xB3");
  EXPECT_EQ(lines[16], toReportBytes("║    10%│ ") + std::string(48, '\xFA') + " \xB3> 0 of 30 min\xBA \xB3");
}

}  // namespace
