#pragma once
// The sanitizers' runtime opens descriptors of its own to check a call (a pipe to probe memory
// for UBSan's type check, a socket to its symbolizer): with every descriptor taken it reports
// sound code as broken. Tests that use up the table run in the plain build only.
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_SANITIZED 1
#endif
#endif

#ifdef CORVANE_SANITIZED
#define SKIP_WHERE_SANITIZED() GTEST_SKIP() << "uses up the descriptor table, which the sanitizers' own checks need"
#else
#define SKIP_WHERE_SANITIZED() (void)0
#endif
