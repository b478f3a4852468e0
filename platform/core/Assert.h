#pragma once

// QV_ASSERT(condition): checks an invariant the program itself keeps. A failure prints the
// condition and where it stands, then aborts. Active in Debug builds and in every build with the
// tests (QV_ASSERTS); otherwise the condition is not evaluated. Values from outside (files,
// settings, the clipboard) are checked where they enter and never asserted on.
#if !defined(NDEBUG) || defined(QV_ASSERTS)
#define QV_ASSERT(condition) \
    (static_cast<bool>(condition) ? static_cast<void>(0) : ::qv::AssertFailed(#condition, __FILE__, __LINE__))
#define QV_ASSERTS_ACTIVE 1
#else
#define QV_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#define QV_ASSERTS_ACTIVE 0
#endif

namespace qv {

[[noreturn]] void AssertFailed(const char* condition, const char* file, int line);

}  // namespace qv
