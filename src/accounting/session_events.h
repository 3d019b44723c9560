// Session events: the lines that open and feed a session.
//
// A "Connect" line starts the current-session state (g_session and the time
// globals below), an address line names the remote, and each transfer line
// adds a file to one of the session's two lists and updates its byte sums
// and speed figures. The "Session" line that ends it is session_close's;
// the direction and password marks are set by the dispatch itself.
//
// Requires: g_words and g_numbers hold the current line, resetRecords() and
// resetSessionEvents() have run for this run.
#pragma once

#include <cstdint>

class TransferRecord;

extern int16_t g_inSession;
extern int16_t g_startH, g_startM, g_startS;
extern int16_t g_endH, g_endM, g_endS;
extern int16_t g_durH, g_durM, g_durS;

// Starts a run with no session open. Requires resetRecords() before.
void resetSessionEvents();

// "Connect": opens a session, taking the start time and the connect speed.
void beginSession();

// Address line: the text after the keyword and its colons is the address.
void takeAddress();

// Transfer line. `protocol` is 'J', 'H' or 'Z'; `direction` is 'i' for a
// received file, 'o' for a sent one.
void addTransfer(char protocol, char direction);

// The sentinels that the session's two lists start at: the same two for
// every session.
const TransferRecord* sentSentinel();
const TransferRecord* receivedSentinel();
