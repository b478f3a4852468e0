// SANE's test scanner keeps a buffer after its exit; the scanner tests keep it loaded (SaneTestBackend.h).
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test\n"; }
