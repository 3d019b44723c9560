// The page is made in the order it reads, into a buffer handed on to the
// channel a buffer's worth at a time. While the log is read only the rows
// of the first kPageRows sessions are kept, already as the page's rows,
// and the others counted. The charts are drawn in whole pixels: a quarter
// hour is kCell pixels wide, an hour four of them. Every text from the
// log goes through appendHtmlText; numbers through the formatter, with
// the conversions of the reports' own formats, in formats of ASCII alone
// and without "\n" (which the formatter makes CR LF): the line ends of the
// page are appended as they are.
#include "reports/html_report.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "accounting/records.h"
#include "accounting/session_events.h"
#include "base/numbers.h"
#include "base/run_date.h"
#include "reports/channel.h"
#include "reports/exports.h"
#include "reports/graphs.h"
#include "reports/link_statistic.h"
#include "reports/utf8_text.h"

namespace {

const char kPageName[] = "stat.html";

constexpr std::size_t kSessionRowRoom = 256;  // a row of usual addresses needs some 170 bytes

// `count` goes on rising after `rows` has stopped taking sessions; the difference is the number
// that appendSessions reports as left out.
struct PageSessions {
  ByteBuffer rows;  // of the first kPageRows sessions
  std::size_t count = 0;
};

// Filled by addPageSession while the log is read and written out by appendSessions, so it has to
// outlive the calls in between.
PageSessions g_pageSessions;

// The rules depend on their order: media queries add no weight of their own, so the dark and print
// blocks win over the general rules because they come later. The fold box is made invisible by
// opacity instead of display:none, so that it can still take the keyboard focus. Its `~` and `+`
// selectors need the input, its label and the `.files` block to be siblings in that order, as
// appendFileGroup writes them.
const char kStyle[] = R"(<style>
:root{color-scheme:light dark;--fg:#1f2328;--bg:#fff;--dim:#59636e;--rule:#d1d9e0;--head:#f6f8fa;--on:#0969da;--bar:#1a7f37;--busy:#bc4c00}
@media (prefers-color-scheme:dark){:root{--fg:#e6edf3;--bg:#0d1117;--dim:#9198a1;--rule:#3d444d;--head:#151b23;--on:#4493f8;--bar:#3fb950;--busy:#f0883e}}
body{margin:0 auto;max-width:72rem;padding:1rem;font:15px/1.45 system-ui,"Segoe UI",sans-serif;color:var(--fg);background:var(--bg)}
h1{font-size:1.6rem;margin:0 0 .25rem}
h2{font-size:1.2rem;margin:2rem 0 .5rem;padding-bottom:.2rem;border-bottom:1px solid var(--rule)}
h2 small,.note,.cut{color:var(--dim);font-weight:normal}
.cut{font-style:italic}
nav a{margin-right:.9rem;color:var(--on)}
.scroll{overflow-x:auto;max-width:100%}
table{border-collapse:collapse;font-variant-numeric:tabular-nums;margin:.25rem 0}
th,td{padding:.15rem .55rem;text-align:right;white-space:nowrap;border-bottom:1px solid var(--rule)}
th{background:var(--head);font-weight:600}
.t{text-align:left}
.log{font-family:ui-monospace,"Cascadia Mono",Consolas,monospace;white-space:pre}
tr.zone td{border-top:2px solid var(--dim)}
svg{display:block;margin:.5rem 0}
svg text{font:11px ui-monospace,Consolas,monospace;fill:var(--fg)}
svg .rule{stroke:var(--rule);stroke-width:1}
svg .on{fill:var(--on)}
svg .bar{fill:var(--bar)}
svg .busy{fill:var(--busy)}
svg.fit{width:100%;max-width:48rem;height:auto}
.group{margin:.35rem 0}
.fold{position:absolute;opacity:0;width:1px;height:1px}
.fold+label{display:block;cursor:pointer;padding:.25rem .5rem;background:var(--head);border-radius:4px}
.fold+label::before{content:"\25B8\00A0"}
.fold:checked+label::before{content:"\25BE\00A0"}
.fold:focus-visible+label{outline:2px solid var(--on)}
.fold:not(:checked)~.files{display:none}
footer{margin-top:2rem;color:var(--dim)}
footer p{margin:0}
@media (max-width:40rem){body{padding:.5rem;font-size:14px}th,td{padding:.1rem .3rem}}
@media print{
:root{--fg:#000;--bg:#fff;--dim:#444;--rule:#999;--head:#eee;--on:#0550ae;--bar:#116329;--busy:#953800}
body{max-width:none;padding:0;font-size:9pt}
nav{display:none}
.scroll{overflow:visible}
.fold:not(:checked)~.files{display:block}
.fold+label{background:none;padding:.3rem 0 0;font-weight:600}
.fold+label::before{content:""}
tr,svg{break-inside:avoid}
h2{break-after:avoid}
}
</style>
)";

void appendDate(ByteBuffer* out) {
  reportInto(out, TVXS_FORMAT("%02d %s %4d"), g_today.day, todayMonthName(), g_today.year);
}

// Writes everything up to the end of the page header and leaves the body open for appendFoot to
// close. The policy lets the page load nothing but inline styles and data: images, so a script or
// an outside style sheet added later would be blocked. The empty data: icon keeps a browser from
// asking for a favicon. The links of the nav must match the section ids that the functions below
// write.
void appendHead(ByteBuffer* out) {
  appendLiteral(out,
                "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                "style-src 'unsafe-inline'; img-src data:\">\n"
                "<link rel=\"icon\" href=\"data:,\">\n<title>Daily statistics on ");
  appendDate(out);
  appendLiteral(out, "</title>\n");
  appendLiteral(out, kStyle);
  appendLiteral(out, "</head>\n<body>\n<header>\n<h1>Daily statistics on ");
  appendDate(out);
  appendLiteral(out, "</h1>\n<p class=\"note\">");
  appendHtmlText(out, kProgramTitle, std::strlen(kProgramTitle));
  appendLiteral(out,
                ": the reports stat.1 to stat.4 of this run on one page.</p>\n<nav>"
                "<a href=\"#totals\">Totals</a><a href=\"#links\">Links</a><a href=\"#graph\">Online</a>"
                "<a href=\"#busy\">Busy</a><a href=\"#sessions\">Sessions</a><a href=\"#files\">Files</a>"
                "</nav>\n</header>\n");
}

// Also used for file names. The `log` class sets white-space:pre, so runs of blanks in the text
// stay visible.
void appendAddressCell(ByteBuffer* out, const char* address, std::size_t length) {
  appendLiteral(out, "<td class=\"t log\">");
  appendHtmlText(out, address, length);
  appendLiteral(out, "</td>");
}

// The champions and loosers are pointers into the records and are followed without a null test.
// The caller must therefore pass totals in which every pick is set, and the records must still
// exist when the page is written.
void appendTotals(ByteBuffer* out, const SessionTotals& t) {
  appendLiteral(out,
                "<section id=\"totals\">\n<h2>Total Sessions Statistic <small>stat.2</small></h2>\n"
                "<div class=\"scroll\"><table>\n<thead><tr><th class=\"t\"></th><th>Total</th><th>Champion</th>"
                "<th class=\"t\">Address</th><th>Looser</th><th class=\"t\">Address</th></tr></thead>\n<tbody>\n");
  const LinkRecord& receivedTop = *t.receivedChampion;
  const LinkRecord& receivedLow = *t.receivedLooser;
  // The cast makes the argument match %lld, because int64_t is a plain long on some platforms.
  reportInto(out, TVXS_FORMAT("<tr><th class=\"t\">Receive, bytes</th><td>%lld</td><td>%lld</td>"),
             static_cast<long long>(t.receivedTotal), wholeBytes(receivedTop.bytesReceived));
  appendAddressCell(out, receivedTop.address, receivedTop.addressLength);
  reportInto(out, TVXS_FORMAT("<td>%lld</td>"), wholeBytes(receivedLow.bytesReceived));
  appendAddressCell(out, receivedLow.address, receivedLow.addressLength);
  appendLiteral(out, "</tr>\n");
  const LinkRecord& sentTop = *t.sentChampion;
  const LinkRecord& sentLow = *t.sentLooser;
  reportInto(out, TVXS_FORMAT("<tr><th class=\"t\">Send, bytes</th><td>%lld</td><td>%lld</td>"),
             static_cast<long long>(t.sentTotal), wholeBytes(sentTop.bytesSent));
  appendAddressCell(out, sentTop.address, sentTop.addressLength);
  reportInto(out, TVXS_FORMAT("<td>%lld</td>"), wholeBytes(sentLow.bytesSent));
  appendAddressCell(out, sentLow.address, sentLow.addressLength);
  appendLiteral(out, "</tr>\n");
  const LinkRecord& sessionsTop = *t.sessionsChampion;
  const LinkRecord& sessionsLow = *t.sessionsLooser;
  reportInto(out, TVXS_FORMAT("<tr><th class=\"t\">Sessions, ##</th><td>%d</td><td>%d</td>"), t.sessionsTotal,
             sessionsTop.sessions);
  appendAddressCell(out, sessionsTop.address, sessionsTop.addressLength);
  reportInto(out, TVXS_FORMAT("<td>%d</td>"), sessionsLow.sessions);
  appendAddressCell(out, sessionsLow.address, sessionsLow.addressLength);
  appendLiteral(out, "</tr>\n");
  const LinkRecord& top = *t.onlineChampion;
  const LinkRecord& low = *t.onlineLooser;
  // %02d is a least width, not a limit: a total of 123 hours, 4 minutes and 5 seconds comes out as
  // 123:04:05.
  reportInto(out, TVXS_FORMAT("<tr><th class=\"t\">Time Online</th><td>%02d:%02d:%02d</td><td>%02d:%02d:%02d</td>"),
             t.onlineTotalH, t.onlineTotalM, t.onlineTotalS, top.onlineH, top.onlineM, top.onlineS);
  appendAddressCell(out, top.address, top.addressLength);
  reportInto(out, TVXS_FORMAT("<td>%02d:%02d:%02d</td>"), low.onlineH, low.onlineM, low.onlineS);
  appendAddressCell(out, low.address, low.addressLength);
  appendLiteral(out, "</tr>\n");
  const LinkRecord& cpsTop = *t.cpsChampion;
  const LinkRecord& cpsLow = *t.cpsLooser;
  // The Total cell is left empty but still written, so that the champion and the looser stay under
  // their headings.
  reportInto(out, TVXS_FORMAT("<tr><th class=\"t\">Average CPS, ##</th><td></td><td>%d</td>"), cpsTop.avgCps);
  appendAddressCell(out, cpsTop.address, cpsTop.addressLength);
  reportInto(out, TVXS_FORMAT("<td>%d</td>"), cpsLow.avgCps);
  appendAddressCell(out, cpsLow.address, cpsLow.addressLength);
  appendLiteral(out, "</tr>\n");
  appendLiteral(out, "</tbody></table></div>\n</section>\n");
}

// Relies on g_links being in address order already: a new zone is recognised only by comparing a
// record with the one before it.
void appendLinks(ByteBuffer* out) {
  appendLiteral(out,
                "<section id=\"links\">\n<h2>Daily Link Statistic <small>stat.2</small></h2>\n"
                "<div class=\"scroll\"><table>\n<thead><tr><th class=\"t\">Address</th><th>Online</th>"
                "<th>Sessions</th><th>Aborted</th><th class=\"t\">PP</th><th>Sended</th><th>Received</th>"
                "<th>Min.</th><th>Avg.</th><th>Max.</th><th>EfBPS</th></tr></thead>\n<tbody>\n");
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    const LinkRecord& r = *g_links[i];
    // The test of `i` comes first, so the first record is not compared with one before the start
    // of the array, and the table does not open with a zone rule.
    bool newZone = i > 0 && zonesDiffer(r.address, g_links[i - 1]->address);
    if (newZone) {
      appendLiteral(out, "<tr class=\"zone\">");
    } else {
      appendLiteral(out, "<tr>");
    }
    appendAddressCell(out, r.address, r.addressLength);
    reportInto(out, TVXS_FORMAT("<td>%02u:%02u:%02u</td><td>%u</td><td>%u</td><td class=\"t\">%c%c</td>"),
               asUnsigned16(r.onlineH), asUnsigned16(r.onlineM), asUnsigned16(r.onlineS), asUnsigned16(r.sessions),
               asUnsigned16(r.abortedSessions), r.passwordFlag, r.protocolFlag);
    reportInto(out, TVXS_FORMAT("<td>%lld</td><td>%lld</td><td>%u</td><td>%u</td><td>%u</td><td>%u</td></tr>"),
               wholeBytes(r.bytesSent), wholeBytes(r.bytesReceived), asUnsigned16(r.minCps), asUnsigned16(r.avgCps),
               shownMaxCps(r.maxCps), estimatedBps(r.avgCps));
    appendLiteral(out, "\n");
    // Called after each finished row, so the buffer need not hold the whole table however many
    // addresses there are.
    passOnWhenFull(out);
  }
  appendLiteral(out, "</tbody></table></div>\n</section>\n");
}

// ---------------------------------------------------------------- charts

constexpr int kCell = 6;                          // pixels of a quarter hour
// 96 quarter hours of 6 pixels. The grid and both charts share this width, so one hour is 24
// pixels wide in all three.
constexpr int kDayWidth = kCell * kQuarterHours;  // 576
constexpr int kRowHeight = 14;                    // an address of the grid
// Must stay a multiple of 3, because appendBusyGraph divides it into three minutes of whole
// pixels.
constexpr int kLevelHeight = 12;                  // a tenth of a chart
// The labels end 4 pixels left of the chart, at x = 40; the longest, "100%", takes about 4 × 7 =
// 28 pixels.
constexpr int kChartLeft = 44;                    // the labels of the levels
constexpr int kChartHeight = 10 * kLevelHeight;   // 120
// The 12 pixels on the right hold the half of the label "24" that reaches past the edge, since
// hour labels are centred on their hour.
constexpr int kChartWidth = kChartLeft + kDayWidth + 12;
// Room for the upper half of the top level's label, which is centred on the rule at this height.
constexpr int kChartTop = 8;
constexpr int kChartBottom = kChartTop + kChartHeight;
// An estimate, used for nothing but the width of the grid's address column.
constexpr int kCharWidth = 7;  // of the labels' 11 pixels monospace

// The hours 0, 2, .. 24 at `y`, hour h at x = left + h * 4 * kCell.
void appendHourLabels(ByteBuffer* out, int left, int y) {
  for (int hour = 0; hour <= 24; hour += 2) {
    reportInto(out, TVXS_FORMAT("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">%d</text>"), left + hour * 4 * kCell, y,
               hour);
  }
  appendLiteral(out, "\n");
}

// A vertical rule at every hour from `top` to `bottom`.
void appendHourRules(ByteBuffer* out, int left, int top, int bottom) {
  // Hour 24 is included, so 25 rules are drawn and the last one closes the right edge.
  for (int hour = 0; hour <= 24; ++hour) {
    int x = left + hour * 4 * kCell;
    reportInto(out, TVXS_FORMAT("<line class=\"rule\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>"), x, top, x, bottom);
  }
  appendLiteral(out, "\n");
}

// One row of the grid: its address and a bar over each run of quarter
// hours in which the address was online.
void appendGridRow(ByteBuffer* out, const LinkRecord& r, int left, int y) {
  // `y` is the top of the row, while SVG places text by its baseline, hence the 10. The bars run
  // from y + 2 to y + 12, which leaves 4 pixels between the bars of neighbouring rows.
  reportInto(out, TVXS_FORMAT("<text x=\"4\" y=\"%d\" class=\"log\">"), y + 10);
  appendHtmlText(out, r.address, r.addressLength);
  appendLiteral(out, "</text>");
  // The loop has no step of its own: a pass either skips one quarter hour offline or moves `q` to
  // the end of a run.
  for (int q = 0; q < kQuarterHours;) {
    if (!r.quarterMap[static_cast<std::size_t>(q)]) {
      ++q;
      continue;
    }
    // One bar for a whole run keeps the page small and the bar free of seams. If quarters 36 to 39
    // are set, `first` is 36 and `q` stops at 40, giving a bar at left + 216 that is 24 pixels
    // wide, from 9:00 to 10:00. The bound is tested before the map is read, so a run up to
    // midnight ends at 96.
    int first = q;
    while (q < kQuarterHours && r.quarterMap[static_cast<std::size_t>(q)]) ++q;
    reportInto(out, TVXS_FORMAT("<rect class=\"on\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"10\"/>"),
               left + first * kCell, y + 2, (q - first) * kCell);
  }
  appendLiteral(out, "\n");
}

// The svg tag needs its size before anything is drawn, so a first pass finds the longest address
// and a second one draws the rows. The svg keeps its pixel size and scrolls inside its div, unlike
// the charts, which shrink to fit. Without records only the hour axis is left.
void appendGrid(ByteBuffer* out) {
  std::size_t longest = 8;
  for (std::size_t i = 0; i < g_linkCount; ++i) longest = std::max(longest, g_links[i]->addressLength);
  // 4 pixels before the text and 8 after it, around the longest address. One of 14 characters
  // gives 12 + 98 = 110; the least, for 8 characters, is 68.
  int left = 12 + kCharWidth * static_cast<int>(longest);
  int top = 18;
  // Three addresses give 18 + 42 + 4 = 64, and the hour rules then run from 18 to 60, the bottom
  // of the last row.
  int height = top + kRowHeight * static_cast<int>(g_linkCount) + 4;
  int width = left + kDayWidth + 12;
  reportInto(out,
             TVXS_FORMAT("<div class=\"scroll\"><svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\" "
                         "aria-label=\"The quarter hours in which each address was online\">"),
             width, height, width, height);
  appendLiteral(out, "\n");
  appendHourLabels(out, left, 12);
  // SVG paints in document order, so the rules must come before the rows for the bars to lie on
  // top of them.
  appendHourRules(out, left, top, height - 4);
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    appendGridRow(out, *g_links[i], left, top + kRowHeight * static_cast<int>(i));
    passOnWhenFull(out);
  }
  appendLiteral(out, "</svg></div>\n");
}

// The frame of a chart of ten levels: a rule and its label at each level,
// `label` the value of level 1.
void appendLevels(ByteBuffer* out, int label, const char* unit) {
  // Serves both charts: a `label` of 10 with "%" gives 10% to 100%, a `label` of 3 without a unit
  // gives 3 to 30. `unit` is passed as an argument, not as part of the format, so its percent sign
  // is not doubled.
  for (int level = 1; level <= 10; ++level) {
    // y grows downwards: level 1 lies at 128 - 12 = 116 and level 10 at 8, which is kChartTop.
    int y = kChartBottom - level * kLevelHeight;
    reportInto(out, TVXS_FORMAT("<line class=\"rule\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>"), kChartLeft, y,
               kChartLeft + kDayWidth, y);
    reportInto(out, TVXS_FORMAT("<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%d%s</text>"), kChartLeft - 4, y + 4,
               level * label, unit);
  }
  // The base line, level 0, which gets no label.
  reportInto(out, TVXS_FORMAT("<line class=\"rule\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>"), kChartLeft,
             kChartBottom, kChartLeft + kDayWidth, kChartBottom);
  appendLiteral(out, "\n");
}

// Opens an svg that the caller must close. `label` goes into a quoted attribute as it is, so it
// must hold no quotes or markup; both callers pass literals. The 18 pixels below the chart are for
// the hour labels.
void appendChartHead(ByteBuffer* out, const char* label) {
  int height = kChartBottom + 18;
  reportInto(out,
             TVXS_FORMAT("<svg class=\"fit\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\" "
                         "aria-label=\"%s\">"),
             kChartWidth, height, kChartWidth, height, label);
  appendLiteral(out, "\n");
}

// The clock time of minute `minutes` of the day.
void appendClock(ByteBuffer* out, int minutes) {
  reportInto(out, TVXS_FORMAT("%02d:%02d"), minutes / 60, minutes % 60);
}

// Draws the levels that writeSessionsGraph worked out instead of scaling again, so the bars and
// the chart of stat.3 cannot differ.
void appendOnlineChart(ByteBuffer* out, const GraphFigures& figures) {
  appendChartHead(out, "Addresses online per quarter hour, in tenths of the busiest");
  appendLevels(out, 10, "%");
  for (int q = 0; q < kQuarterHours; ++q) {
    int64_t level = figures.levels[q];
    // The level is rounded down, so a quarter hour with addresses online may still get no bar:
    // with a peak of 25, a count of 2 gives 20 / 25 = 0, while a count of 7 gives 70 / 25 = 2 and
    // a bar of 24 pixels.
    if (level <= 0) continue;
    int height = static_cast<int>(level) * kLevelHeight;
    // A rect is placed by its top edge, hence the base less the height. It is one pixel narrower
    // than its cell, which keeps neighbouring bars apart. The title shows the exact count that the
    // level has rounded away.
    reportInto(out, TVXS_FORMAT("<rect class=\"bar\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"><title>"),
               kChartLeft + q * kCell, kChartBottom - height, kCell - 1, height);
    appendClock(out, q * 15);
    reportInto(out, TVXS_FORMAT(": %lld online</title></rect>"), static_cast<long long>(figures.online[q]));
  }
  appendLiteral(out, "\n");
  appendHourLabels(out, kChartLeft, kChartBottom + 14);
  appendLiteral(out, "</svg>\n");
  // With a peak of 0 the note would explain a division by zero, so another sentence takes its
  // place.
  if (figures.peak > 0) {
    reportInto(out,
               TVXS_FORMAT("<p class=\"note\">100%% stands for %lld, the most addresses online in one quarter "
                           "hour; a bar shows the count of its quarter hour times 10, divided by %lld and rounded "
                           "down, in tenths, as the chart of stat.3 draws it.</p>"),
               static_cast<long long>(figures.peak), static_cast<long long>(figures.peak));
  } else {
    appendLiteral(out, "<p class=\"note\">No address was online.</p>");
  }
  appendLiteral(out, "\n");
}

void appendSessionsGraph(ByteBuffer* out, const GraphFigures& figures) {
  appendLiteral(out,
                "<section id=\"graph\">\n<h2>Daily Sessions Graph <small>stat.3</small></h2>\n"
                "<p class=\"note\">The quarter hours in which each address was online, from 0:00 to 24:00.</p>\n");
  appendGrid(out);
  appendOnlineChart(out, figures);
  appendLiteral(out, "</section>\n");
}

void appendBusyGraph(ByteBuffer* out) {
  // 48 half hours of 12 pixels fill kDayWidth, so the same hour labels fit below this chart.
  constexpr int kHalfHourWidth = 2 * kCell;
  // 12 / 3 = 4 pixels, which puts 30 minutes at 120, exactly the height of the chart.
  constexpr int kMinuteHeight = kLevelHeight / 3;  // a level is three minutes
  appendLiteral(out, "<section id=\"busy\">\n<h2>Daily Busy Graph <small>stat.3</small></h2>\n");
  appendChartHead(out, "Busy minutes of the line per half hour");
  appendLevels(out, 3, "");
  for (int i = 0; i < 48; ++i) {
    int minutes = busyMinutesOf(i);
    if (minutes <= 0) continue;
    // The count adds two half hours, one of them after midnight, and so may exceed 30: 20 and 15
    // minutes give a bar of 30 × 4 = 120 pixels, while its title still says 35.
    int height = std::min(minutes, 30) * kMinuteHeight;
    reportInto(out, TVXS_FORMAT("<rect class=\"busy\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"><title>"),
               kChartLeft + i * kHalfHourWidth + 1, kChartBottom - height, kHalfHourWidth - 2, height);
    appendClock(out, i * 30);
    reportInto(out, TVXS_FORMAT(": %d busy minutes</title></rect>"), minutes);
  }
  appendLiteral(out, "\n");
  appendHourLabels(out, kChartLeft, kChartBottom + 14);
  appendLiteral(out,
                "</svg>\n<p class=\"note\">The minutes of each half hour in which the line was busy, on a scale of "
                "30; minutes after midnight count at the same time of day, and a bar of more than 30 stops at the "
                "top.</p>\n</section>\n");
}

// ---------------------------------------------------------------- tables

void appendSessionRow(ByteBuffer* out, const Session& s) {
  // Runs while the log is being read, long before the table's head is written, so its seven cells
  // must be kept in step with the headings in appendSessions.
  appendLiteral(out, "<tr>");
  appendAddressCell(out, s.address, s.addressLength);
  appendLiteral(out, "<td class=\"t log\">");
  // Not a terminated string: the length comes from sizeof, and all three flags go through
  // appendHtmlText like any other text of the log.
  const char flags[] = {s.passwordFlag, s.directionFlag, s.protocolFlag};
  appendHtmlText(out, flags, sizeof flags);
  TimeOfDay end = s.endOnTheRow();
  reportInto(out,
             TVXS_FORMAT("</td><td>%02d:%02d:%02d-%02d:%02d:%02d</td><td>%lld</td><td>%lld</td><td>%d</td><td>%d</td>"),
             s.start.hours, s.start.minutes, s.start.seconds, end.hours, end.minutes, end.seconds,
             wholeBytes(s.bytesSent), wholeBytes(s.bytesReceived), s.avgCps, s.connectSpeed);
  appendLiteral(out, "</tr>\n");
}

// The sentence names kPageRows as the number shown, so it holds only for tables that are cut at
// that limit.
void appendLeftOut(ByteBuffer* out, std::size_t left, const char* what, const char* report) {
  if (left == 0) return;
  reportInto(out,
             TVXS_FORMAT("<p class=\"cut\">%llu more %s are left out here: the page shows the first %llu; %s holds "
                         "them all.</p>"),
             static_cast<unsigned long long>(left), what, static_cast<unsigned long long>(kPageRows), report);
  appendLiteral(out, "\n");
}

void appendSessions(ByteBuffer* out) {
  appendLiteral(out,
                "<section id=\"sessions\">\n<h2>Daily Sessions Statistic <small>stat.1</small></h2>\n"
                "<div class=\"scroll\"><table>\n<thead><tr><th class=\"t\">Address</th><th class=\"t\">Flags</th>"
                "<th>Start-Finish Time</th><th>Sended</th><th>Received</th><th>AvCPS</th><th>Baud</th></tr>"
                "</thead>\n<tbody>\n");
  // The kept rows go to the channel from their own buffer without being copied into `out`. What
  // `out` holds must be written first, or the rows would land ahead of the table's opening tags.
  writeBuffer(out);
  writeBuffer(&g_pageSessions.rows);
  appendLiteral(out, "</tbody></table></div>\n");
  std::size_t count = g_pageSessions.count;
  // The counts are unsigned, so the difference is taken only when it is positive; otherwise a
  // short log would wrap round to a huge number.
  appendLeftOut(out, count > kPageRows ? count - kPageRows : 0, "sessions", "stat.1");
  appendLiteral(out, "</section>\n");
}

void appendFileSide(ByteBuffer* out, const TransferRecord* file) {
  if (file == nullptr) {
    // Four empty cells, one for each heading of this side, so that the incoming files stay in
    // their columns when the outgoing ones run out first.
    appendLiteral(out, "<td></td><td></td><td></td><td></td>");
    return;
  }
  reportInto(out, TVXS_FORMAT("<td>%c</td>"), file->protocol);
  appendAddressCell(out, file->fileName(), file->nameLength);
  reportInto(out, TVXS_FORMAT("<td>%d</td><td>%d</td>"), file->size, file->cps);
}

// The group of record `index`, its rows up to `room`; returns the rows it
// shows.
std::size_t appendFileGroup(ByteBuffer* out, std::size_t index, std::size_t room) {
  const RecordFiles& files = g_links[index]->files;
  // The record's index makes the id unique on the page; the label's `for` must repeat it, or a
  // click would not open the group.
  reportInto(out, TVXS_FORMAT("<div class=\"group\"><input type=\"checkbox\" class=\"fold\" id=\"f%llu\">"),
             static_cast<unsigned long long>(index));
  reportInto(out, TVXS_FORMAT("<label for=\"f%llu\"><span class=\"log\">"), static_cast<unsigned long long>(index));
  appendHtmlText(out, g_links[index]->address, g_links[index]->addressLength);
  reportInto(out, TVXS_FORMAT("</span>: %llu sent, %llu received</label>"),
             static_cast<unsigned long long>(files.sentFiles), static_cast<unsigned long long>(files.receivedFiles));
  appendLiteral(out,
                "\n<div class=\"files scroll\"><table>\n<thead><tr><th>P</th><th class=\"t\">FileName (out)</th>"
                "<th>Size</th><th>CPS</th><th>P</th><th class=\"t\">FileName (in)</th><th>Size</th><th>CPS</th>"
                "</tr></thead>\n<tbody>\n");
  // Two independent walks over the same record's files, one for each direction, so that the n-th
  // file sent stands beside the n-th received.
  FileCursor sent(files, 'o');
  FileCursor received(files, 'i');
  std::size_t rows = 0;
  // Ends when both sides have run out or `room` is used up. Three files sent and one received make
  // three rows, the last two with an empty right half.
  for (; rows < room; ++rows) {
    const TransferRecord* sentFile = sent.next();
    const TransferRecord* receivedFile = received.next();
    if (sentFile == nullptr && receivedFile == nullptr) break;
    appendLiteral(out, "<tr>");
    appendFileSide(out, sentFile);
    appendFileSide(out, receivedFile);
    appendLiteral(out, "</tr>\n");
    passOnWhenFull(out);
  }
  appendLiteral(out, "</tbody></table></div></div>\n");
  return rows;
}

void appendFiles(ByteBuffer* out) {
  appendLiteral(out,
                "<section id=\"files\">\n<h2>Files sent and received <small>stat.4</small></h2>\n"
                "<p class=\"note\">The files of each address, in log order; an address opens and closes with a "
                "click, and all are open on paper.</p>\n");
  std::size_t shown = 0;
  std::size_t leftOut = 0;
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    const RecordFiles& files = g_links[i]->files;
    // The two directions share rows, so a group needs as many rows as its longer side, not the sum
    // of both.
    std::size_t rows = std::max(files.sentFiles, files.receivedFiles);
    if (rows == 0) continue;
    // At the limit no more groups are opened, but the loop runs on to count what is missing. With
    // room for 10 rows, a group of 12 shows 10 and adds 2 to `leftOut`. A group returns at most
    // its room, so `shown` cannot pass kPageRows and the subtraction cannot wrap.
    std::size_t taken = shown < kPageRows ? appendFileGroup(out, i, kPageRows - shown) : 0;
    shown += taken;
    leftOut += rows - taken;
  }
  appendLeftOut(out, leftOut, "rows of files", "stat.4");
  appendLiteral(out, "</section>\n");
}

// The sign-off block as the reports end with it, a paragraph a line.
void appendFoot(ByteBuffer* out) {
  ByteBuffer block;
  formatSignOff(&block);
  appendLiteral(out, "<footer>\n");
  const char* at = block.data();
  const char* end = at + block.size();
  while (at < end) {
    // The formatter ends lines with CR LF, so the block is split at the CR. Without one, find
    // gives `end`, and a last line that lacks an ending still becomes a paragraph.
    const char* lineEnd = std::find(at, end, '\r');
    // Blank lines of the block make no paragraph.
    if (lineEnd > at) {
      appendLiteral(out, "<p class=\"log\">");
      appendHtmlText(out, at, static_cast<std::size_t>(lineEnd - at));
      appendLiteral(out, "</p>\n");
    }
    at = lineEnd + (lineEnd + 1 < end && lineEnd[1] == '\n' ? 2 : 1);
  }
  appendLiteral(out, "</footer>\n</body>\n</html>\n");
}

}  // namespace

// The rows' room is taken once, so that it does not grow (and give back
// room) step by step while the log is read; what is not written is not
// touched.
void startPage() {
  // Must run before the first addPageSession. Rows and count are reset together, because the
  // notice of left-out sessions is worked out from the count alone.
  g_pageSessions.rows.clear();
  g_pageSessions.rows.room(kPageRows * kSessionRowRoom);
  g_pageSessions.count = 0;
}

void addPageSession(const Session& session) {
  // The count is compared before it is raised, so the values 0 to kPageRows - 1 keep their row,
  // and later sessions are counted without being formatted.
  if (g_pageSessions.count++ < kPageRows) appendSessionRow(&g_pageSessions.rows, session);
}

// Comes last in the run: it needs the figures from writeGraphsAndTotals, the ordered records, the
// busy minutes and every session already added. The report is opened first, because parts of the
// page are handed to the channel while later ones are still being made.
void writePage(const GraphFigures& figures) {
  openReport(kPageName, "w");
  ByteBuffer out;
  appendHead(&out);
  appendTotals(&out, figures.totals);
  appendLinks(&out);
  appendSessionsGraph(&out, figures);
  appendBusyGraph(&out);
  appendSessions(&out);
  appendFiles(&out);
  appendFoot(&out);
  // Sends what has gathered since the last hand-over; without it the end of the page would be
  // missing.
  writeBuffer(&out);
}
