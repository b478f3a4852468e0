// SANE's test scanner keeps a buffer after its exit; the scanner tests keep it loaded (SaneTestBackend.h).
// A device left to a read that never returns keeps its handle for the session (SANE's wrapper of it).
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test\nleak:sane_dll_open\n"; }
