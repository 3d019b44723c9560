// "stat.html": the day as one page that needs nothing but itself, UTF-8
// with its style and its charts (SVG) inline, no script and nothing
// fetched; it reads on a phone and on a desktop and prints on paper.
//
// In the order of the page: the date of the run, the Total Sessions
// Statistic, the Daily Link Statistic, the graph of the addresses online
// per quarter hour and its chart, the busy minutes per half hour, the
// sessions of "stat.1" and the files of "stat.4", grouped by address and
// folded on screen (a checkbox and its label, styled; all shown when
// printed), and the sign-off block. Each of the two tables stops after
// kPageRows rows with a line that says how many are left out. Text from
// the log shows as a DOS console shows its bytes, escaped.
//
// Requires: startPage() before the log is read; writePage() after "stat.4".
#pragma once

#include <cstddef>

struct GraphFigures;
struct Session;

constexpr std::size_t kPageRows = 10000;

void startPage();
void addPageSession(const Session& session);
void writePage(const GraphFigures& figures);
