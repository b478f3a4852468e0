// The system font configuration that Qt's platform plug-in loads keeps allocations until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
