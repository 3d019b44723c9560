// Session events: what each event line does to the session in progress.
//
// "Connect" opens a session with its start time and connect speed, an
// address line names the remote, a transfer line adds a file to the byte
// sums and speed figures, a password line sets its mark, and "Session" ends
// it with its end time. "Dialing" and "Ring" set the direction mark, in a
// session or not; the others act only in one. applyEventLine is the one way
// a line changes a session, on whichever thread the line is read.
//
// Requires: the layout has been chosen (chooseLayout).
#pragma once

#include <cstdint>

#include "accounting/records.h"
#include "intake/dispatch.h"

// A direction mark not known where the lines are read: the one that the
// lines before them leave.
constexpr char kDirectionBefore = '\0';

struct Session {  // from its "Connect" line on
  TimeOfDay start = {0, 0, 0};
  TimeOfDay end = {0, 0, 0};  // once ended
  int32_t connectSpeed = 0;
  char address[kAddressSize] = {};
  uint8_t addressLength = 0;
  char passwordFlag = '-', protocolFlag = '-';
  char directionFlag = kDirectionBefore;  // once ended: the mark at its close
  bool aborted = false;                   // once ended: "Session aborted"
  int16_t minCps = 0, avgCps = 0, maxCps = 0;
  double bytesSent = 0.0, bytesReceived = 0.0;
  FileList files;
  // The end as the row shows it and the busy cells count it: its hour past
  // 24 when the end is before the start's hour, after a midnight.
  TimeOfDay endOnTheRow() const;
};

struct SessionFlow {  // what the lines of the log carry from one to the next
  bool open = false;  // a session is open: the gate of the dispatch table
  Session session;
  char direction = '<';        // the direction mark, or kDirectionBefore
  FileStore* files = nullptr;  // where the files of the lines go
};

// Applies the event line `action` (its words in `words`) to `flow`. True
// when it ended the session: flow.session holds it, its mark set, closed.
bool applyEventLine(SessionFlow* flow, LineAction action, const LineWords& words);
