// A target for the replay's own test: an input that begins with "leak" loses a block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {
void* volatile lost = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (__lsan_do_recoverable_leak_check == nullptr) {
        std::printf("no leak check in this build\n");
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 4 && std::memcmp(data, "leak", 4) == 0) {
        lost = std::malloc(32);
        lost = nullptr;
    }
    return 0;
}
