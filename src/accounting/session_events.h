// Session events: the lines that open and feed a session.
//
// A "Connect" line starts the current-session state (g_session and the time
// globals below), an address line names the remote, and each transfer line
// adds a file to one of the session's two lists and updates its byte sums
// and speed figures. The "Session" line that ends it is session_close's.
//
// Requires: g_words holds the current line (splitWords), g_timeWord and
// g_keywordWord give the layout, resetRecords() and resetSessionEvents()
// have run for this run.
#pragma once

#include <cstdint>

extern int16_t g_inSession;
extern int16_t g_startH, g_startM, g_startS;
extern int16_t g_endH, g_endM, g_endS;
extern int16_t g_durH, g_durM, g_durS;

// Starts a run with no session open.
void resetSessionEvents();

// "Connect": opens a session, taking the start time and the connect speed.
void beginSession();

// For the close: whether the session's files lie in the record's own store,
// so that its lists can be linked on as they are; and, after they have been
// copied instead, giving back the store space they took.
class LinkRecord;
bool sessionFilesAreIn(const LinkRecord* record);
void releaseSessionFiles();
// The record of the session's address: findOrCreateLink(g_session.address),
// without a second lookup when the choice of the files' store has found it.
LinkRecord* findOrCreateSessionRecord();

// Address line: the text after the keyword and its colons is the address.
void takeAddress();

// Transfer line. `protocol` is 'J', 'H' or 'Z'; `direction` is 'i' for a
// received file, 'o' for a sent one.
void addTransfer(char protocol, char direction);

// Reads a time word h:m:s into its three 16-bit parts.
void readTimeOfDay(const char* word, int16_t* hours, int16_t* minutes, int16_t* seconds);
