// The main of a fuzz target's executable. "--replay FOLDER..." feeds the target every file of the
// folders (sorted by name, missing folders passed over), so that the ordinary sanitizer build replays
// the seeds and the inputs that once failed; after each input a leak check runs when the build has
// one, naming the input. Compiled with QV_FUZZ_DRIVER (linked with libFuzzer without its main), any
// other command line goes to libFuzzer, so that one executable both fuzzes and replays.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
#ifdef QV_FUZZ_DRIVER
extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*test)(const uint8_t* data, size_t size));
#endif

namespace {

int Replay(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        std::error_code error;
        if (!fs::is_directory(argv[i], error)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], error)) {
            if (entry.is_regular_file()) inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    int failed = 0;
    for (const fs::path& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            ++failed;
            continue;
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        if (__lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0) {
            std::fprintf(stderr, "leak after %s\n", path.c_str());
            ++failed;
        }
    }
    std::printf("%zu inputs replayed, %d failed\n", inputs.size(), failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--replay") == 0) return Replay(argc, argv);
#ifdef QV_FUZZ_DRIVER
    return LLVMFuzzerRunDriver(&argc, &argv, LLVMFuzzerTestOneInput);
#else
    std::fprintf(stderr, "usage: %s --replay FOLDER...\n", argv[0]);
    return 2;
#endif
}
