#pragma once

#include <sane/sane.h>

#include <cstddef>
#include <cstdint>

// A scanner of the test's making over SANE's test backend: while a page is set, the start, the
// parameters and the reads of every device opened come from it (the devices are still opened by the
// test backend). The program's SANE calls reach it because this executable defines them.
namespace qvtest::sanestub {

struct TPage {
    SANE_Parameters params{};
    size_t bytes = 0;       // sent in reads of at most 4096 bytes, then end of page
    bool blocks = false;    // the first read never returns until Release (a scanner that stopped)
};

void Use(const TPage& page);
// Back to the test backend; a read held by a blocking page returns.
void Release();
// Reads now inside the stub.
int ReadsInside();
// Calls of sane_close or sane_exit made while a read was inside.
int EndsDuringRead();
// Waits (up to `seconds`) until no read is inside.
bool WaitForNoRead(int seconds);

}  // namespace qvtest::sanestub
