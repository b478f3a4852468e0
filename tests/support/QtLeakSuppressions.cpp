// Linked into the test executables that start Qt: the system font configuration that Qt's platform
// plug-in loads, and the session bus the X11 plug-in connects to, keep allocations until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libdbus\n"; }
