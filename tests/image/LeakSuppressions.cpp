// The system font configuration that poppler loads keeps allocations until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
