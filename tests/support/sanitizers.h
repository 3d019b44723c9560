// Which sanitizer the test suite is built with, for the cases whose
// measures a sanitizer's runtime would falsify: TVXS_UNDER_ASAN,
// TVXS_UNDER_TSAN, and TVXS_UNDER_SANITIZER for either.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVXS_UNDER_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define TVXS_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TVXS_UNDER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define TVXS_UNDER_TSAN 1
#endif
#if defined(TVXS_UNDER_ASAN) || defined(TVXS_UNDER_TSAN)
#define TVXS_UNDER_SANITIZER 1
#endif
