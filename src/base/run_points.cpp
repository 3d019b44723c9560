// The hook is a plain global, set before a run starts.
#include "base/run_points.h"

RunPointHook g_runPointHook = nullptr;
