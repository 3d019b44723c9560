// The rows of stat.1, held to the C library's row on values at and past
// the edges of every column and on random sessions.
#include "reports/sessions_statistic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "accounting/session_events.h"
#include "reports/formatter.h"
#include "support/report_bytes.h"

namespace {

// The text and addressLength must agree, so a test that wants another address builds a new session
// here instead of writing into the field. The array must hold the address and its terminator.
Session sessionOf(const std::string& address) {
  Session s;
  std::memcpy(s.address, address.data(), address.size());
  s.address[address.size()] = '\0';
  s.addressLength = static_cast<uint8_t>(address.size());
  s.passwordFlag = '+';
  s.directionFlag = '<';
  s.protocolFlag = 'Z';
  s.start = {10, 20, 30};
  s.end = {11, 2, 3};
  s.bytesSent = 5371;
  s.bytesReceived = 161761;
  s.avgCps = 2810;
  s.connectSpeed = 28800;
  return s;
}

std::string rowOf(const Session& s) {
  ByteBuffer out;
  formatSessionRow(&out, s);
  return std::string(out.data(), out.size());
}

// The row as the C library prints its format.
std::string rowByTheFormat(const Session& s) {
  // The glyphs are translated once and the conversions pass through unchanged. Widths in printf
  // are minimums, so an oversized value widens the row and is never cut.
  static const std::string kFormat =
      toReportBytes("║%-16s│ %c%c%c ║ %02d:%02d:%02d-%02d:%02d:%02d ║%8lld│%8lld║ %4d║%6d║ │\n");
  // The end time and the whole byte counts are taken from the program's own functions, so this
  // text is an independent check of the column layout, not of those two rules.
  TimeOfDay end = s.endOnTheRow();
  char row[256];
  std::snprintf(row, sizeof row, kFormat.c_str(), s.address, s.passwordFlag, s.directionFlag, s.protocolFlag,
                s.start.hours, s.start.minutes, s.start.seconds, end.hours, end.minutes, end.seconds,
                wholeBytes(s.bytesSent), wholeBytes(s.bytesReceived), s.avgCps, s.connectSpeed);
  return row;
}

TEST(SessionRow, IsTheCLibrarysRowAtTheEdgesOfEveryColumn) {
  struct Case {
    const char* what;
    void (*change)(Session*);
  };
  // Values come in pairs around a width: the last that fits and the first that does not, such as
  // 16 and 17 characters of address, 99999999 and 100000000 bytes, or an average of 9999 and
  // 10000.
  const Case cases[] = {
      {"as it is", [](Session*) {}},
      {"an empty address", [](Session* s) { *s = sessionOf(""); }},
      {"an address of 16", [](Session* s) { *s = sessionOf("1234:5678/9012.3"); }},
      {"an address of 17", [](Session* s) { *s = sessionOf("1234:5678/9012.34"); }},
      {"an address of 79", [](Session* s) { *s = sessionOf(std::string(79, 'A')); }},
      {"an end past midnight",
       [](Session* s) {
         s->end = {0, 5, 0};
       }},
      {"an end hour past 99",
       [](Session* s) {
         // Neither hour given is past 99; the hour printed for the end is the one endOnTheRow()
         // makes of an end that lies before its start.
         s->start = {90, 0, 0}, s->end = {80, 0, 0};
       }},
      {"a negative minute", [](Session* s) { s->start.minutes = -1; }},
      {"seconds of 100", [](Session* s) { s->end.seconds = 100; }},
      {"times of 0 and 99",
       [](Session* s) {
         s->start = {0, 0, 0}, s->end = {99, 99, 99};
       }},
      {"bytes of 0", [](Session* s) { s->bytesSent = s->bytesReceived = 0; }},
      {"bytes of 99999999", [](Session* s) { s->bytesSent = s->bytesReceived = 99999999; }},
      {"bytes of 100000000", [](Session* s) { s->bytesReceived = 100000000; }},
      {"negative bytes", [](Session* s) { s->bytesSent = -1; }},
      {"bytes past 64 bits", [](Session* s) { s->bytesSent = 1e300; }},
      {"an average of 9999", [](Session* s) { s->avgCps = 9999; }},
      {"an average of 10000", [](Session* s) { s->avgCps = 10000; }},
      {"a negative average", [](Session* s) { s->avgCps = -5; }},
      {"a speed of 999999", [](Session* s) { s->connectSpeed = 999999; }},
      {"a speed of 1000000", [](Session* s) { s->connectSpeed = 1000000; }},
      {"the direction left open", [](Session* s) { s->directionFlag = 'i'; }},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh session, so no change carries over into the next.
    Session s = sessionOf("2:5049/12");
    c.change(&s);
    EXPECT_EQ(rowOf(s), rowByTheFormat(s)) << c.what;
  }
}

TEST(SessionRow, IsTheCLibrarysRowForRandomSessions) {
  // The fixed seed makes a failure repeatable with the same standard library; another library may
  // draw other values, since the distribution's method is left to it.
  std::mt19937 random(20261226);
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int i = 0; i < 20000; ++i) {
    // Lengths up to 20 pass the column of 16. The characters start at 33, so no zero byte can end
    // the C string before addressLength does.
    Session s = sessionOf(std::string(static_cast<std::size_t>(pick(0, 20)), static_cast<char>(pick(33, 255))));
    s.start = {static_cast<int16_t>(pick(-2, 101)), static_cast<int16_t>(pick(-2, 101)),
               static_cast<int16_t>(pick(-2, 101))};
    s.end = {static_cast<int16_t>(pick(-2, 101)), static_cast<int16_t>(pick(-2, 101)),
             static_cast<int16_t>(pick(-2, 101))};
    // The product reaches 200000000, nine digits in a column of eight, and can be negative here,
    // down to -2000.
    s.bytesSent = pick(-10, 1000000) * static_cast<double>(pick(0, 200));
    s.bytesReceived = pick(0, 1000000) * static_cast<double>(pick(0, 200));
    s.avgCps = static_cast<int16_t>(pick(-32768, 32767));
    s.connectSpeed = pick(0, 2000000);
    // ASSERT stops at the first differing row, and the index tells which one.
    ASSERT_EQ(rowOf(s), rowByTheFormat(s)) << i;
  }
}

}  // namespace
