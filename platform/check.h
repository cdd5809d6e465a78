// check.h - TOLVA_CHECK, the one way the code states an invariant that a test build
// verifies.
//
// The unit tests, the sanitizer and clang builds and the fuzz targets link the libraries
// compiled with TOLVA_CHECKS: a false condition there prints where it failed and aborts,
// so that a fuzzer or a test stops at the first broken invariant. The shipped programs
// are compiled without it; the condition is then not evaluated (it is still compiled, so
// that it cannot rot), and costs nothing in the hot loops that state most of them.
// It includes nothing of the tree, so that every layer may use it.
#pragma once

#if defined(TOLVA_CHECKS)
#include <cstdio>
#include <cstdlib>

namespace tolva_check {
[[noreturn]] inline void Failed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}
}  // namespace tolva_check

#define TOLVA_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::tolva_check::Failed(#condition, __FILE__, __LINE__))
#else
#define TOLVA_CHECK(condition) static_cast<void>(sizeof(!(condition)))
#endif
