// The per-address transfer lists, "stat.4": for every address with a
// recorded transfer, its files sent and received side by side, row n pairing
// the n-th file sent with the n-th file received.
//
// The rows are formatted on `workers` threads (none: on the calling thread)
// and written in order, so the file is the same for any number of them.
//
// Requires: orderLinksByAddress() has run. Leaves the channel on "stat.4".
#pragma once

class ByteBuffer;
class TransferRecord;

void writeTransferLists(int workers);

// A row of a block: the file sent and the file received (either may be
// null, not both), at the end of `out`.
void writeTransferRow(ByteBuffer* out, const TransferRecord* sent, const TransferRecord* received);
