// The main of a fuzz target's executable. "--replay PATH..." feeds the target every file of the
// folders and every file named (sorted by name, missing paths passed over), so that the ordinary
// sanitizer build replays the seeds and the inputs that once failed; then one leak check runs when
// the build has one. When it finds a leak, each input is replayed again in a process of its own
// (this executable with that input alone) to name the inputs that leak. Compiled with
// QV_FUZZ_DRIVER (linked with libFuzzer without its main), any other command line goes to
// libFuzzer, so that one executable both fuzzes and replays.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
#ifdef QV_FUZZ_DRIVER
extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*test)(const uint8_t* data, size_t size));
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Replays one input in a fresh process, its output discarded; true when that process succeeds.
bool ReplaysAlone(const char* program, const fs::path& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char replay[] = "--replay";
    std::string path = input.string();
    char* argv[] = {const_cast<char*>(program), replay, path.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    const bool spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) return false;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Replay(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        std::error_code error;
        if (fs::is_regular_file(argv[i], error)) {
            inputs.emplace_back(argv[i]);
            continue;
        }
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
    }
    const bool leaked = __lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0;
    if (leaked && inputs.size() == 1) {
        std::fprintf(stderr, "leak in %s\n", inputs.front().c_str());
        ++failed;
    } else if (leaked) {
        int leaking = 0;
        for (const fs::path& path : inputs) {
            if (ReplaysAlone(argv[0], path)) continue;
            std::fprintf(stderr, "leak in %s (replay it alone for its report)\n", path.c_str());
            ++leaking;
        }
        if (leaking == 0) std::fprintf(stderr, "leak only when the inputs are replayed together\n");
        failed += std::max(leaking, 1);
    }
    std::printf("%zu inputs replayed, %d failed\n", inputs.size(), failed);
    if (leaked) {
        // The report is printed; the leak check at exit would print it once more.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--replay") == 0) return Replay(argc, argv);
#ifdef QV_FUZZ_DRIVER
    return LLVMFuzzerRunDriver(&argc, &argv, LLVMFuzzerTestOneInput);
#else
    std::fprintf(stderr, "usage: %s --replay PATH...\n", argv[0]);
    return 2;
#endif
}
