// The per-address transfer lists, "stat.4": for every address with a
// recorded transfer, its files sent and received side by side, row n pairing
// the n-th file sent with the n-th file received.
//
// Requires: orderLinksByAddress() has run; every listed file name was stored
// by newTransferRecord or keepTransfer (kStoredNameReadable). Leaves the
// channel on "stat.4".
#pragma once

void writeTransferLists();
