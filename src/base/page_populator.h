// Memory made resident ahead of its first write, by a thread of its own, so
// that the thread that fills it does not stop for the page faults.
//
// Populating changes no byte, so a range may be asked for while other
// threads write into it, and asking for one that is no longer allocated
// does no harm. Linux only: elsewhere, and where the kernel does not know
// the request, the pages fault in on their first write as always.
//
// Requires: start and stop on one thread; populatePages from that thread.
#pragma once

#include <cstddef>

// From now on populatePages hands its ranges to the populating thread,
// where there is one to be had.
void startPagePopulator();

// Waits for the thread to end, dropping what it has not done yet; from now
// on populatePages does nothing.
void stopPagePopulator();

// Asks for the whole pages of the `size` bytes at `begin` and returns at
// once; a request that finds the thread busy with too many is dropped.
void populatePages(char* begin, std::size_t size);
