// How many cores this process may run on: those of its affinity mask (as
// taskset sets it), not all the machine has.
#pragma once

// At least 1.
int usableCores();
