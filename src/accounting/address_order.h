// Address ordering: puts the records in use into ascending numeric order of
// their network address zone:net/node.point, once, after the last log line.
//
// Each part is read as a signed 16-bit number (parseInt16), so a missing
// part reads as 0 and a part outside the 16-bit range orders by its low
// 16 bits. Records whose addresses compare equal keep their creation order.
#pragma once

#include <cstdint>

// -1 when a orders before b, 1 when after, 0 when all four parts are equal.
int16_t compareAddresses(const char* a, const char* b);

// Reorders g_links[0 .. g_linkCount - 1] and marks every record placed.
void orderLinksByAddress();
