// Test seam: named points of a run at which a test may act (raise a signal,
// say). The program itself leaves the hook empty.
#pragma once

using RunPointHook = void (*)(const char* point);
inline RunPointHook g_runPointHook = nullptr;

inline void atRunPoint(const char* point) {
  if (g_runPointHook != nullptr) g_runPointHook(point);
}
