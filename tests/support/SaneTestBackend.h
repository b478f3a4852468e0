#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <dlfcn.h>
#include <unistd.h>

namespace qvtest {

// SANE's own virtual scanner ("test" backend) as the only scanner a test sees: a private
// SANE_CONFIG_DIR whose dll.conf names only "test", and a test.conf of the backend's defaults with
// the given entries replaced. Nothing of the machine's own scanner set-up is read. SANE reads the
// variable once per process, so every instance writes its files into the same folder of the process,
// which goes when the process ends; dll.conf is read again at each start of the library.
class CSaneTestBackend {
public:
    explicit CSaneTestBackend(const std::map<std::string, std::string>& entries = {}, bool withTest = true) {
        m_dir = Folder();
        std::ofstream(m_dir / "dll.conf") << (withTest ? "test\n" : "");
        std::map<std::string, std::string> conf = {
            {"number_of_devices", "2"}, {"mode", "Gray"}, {"depth", "8"}, {"hand-scanner", "false"},
            {"three-pass", "false"}, {"three-pass-order", "RGB"}, {"resolution_min", "1.0"},
            {"resolution_max", "1200.0"}, {"resolution_quant", "1.0"}, {"resolution", "50.0"},
            {"test-picture", "\"Solid white\""}, {"invert-endianess", "false"}, {"read-limit", "false"},
            {"read-limit-size", "1"}, {"read-delay", "false"}, {"read-delay-duration", "1000"},
            {"read-status-code", "\"Default\""}, {"fuzzy-parameters", "false"}, {"ppl-loss", "0"},
            {"non-blocking", "false"}, {"select-fd", "false"}, {"enable-test-options", "false"},
            {"geometry_min", "0.0"}, {"geometry_max", "200.0"}, {"geometry_quant", "1.0"}, {"tl_x", "0.0"},
            {"tl_y", "0.0"}, {"br_x", "80.0"}, {"br_y", "100.0"}};
        for (const auto& [key, value] : entries) conf[key] = value;
        std::ofstream out(m_dir / "test.conf");
        for (const auto& [key, value] : conf) out << key << ' ' << value << '\n';
    }
    ~CSaneTestBackend() = default;
    CSaneTestBackend(const CSaneTestBackend&) = delete;
    CSaneTestBackend& operator=(const CSaneTestBackend&) = delete;

    const std::filesystem::path& Dir() const { return m_dir; }

private:
    static const std::filesystem::path& Folder() {
        struct TFolder {
            // Not below TMPDIR: test sandboxes point it at folders that go with each test.
            std::filesystem::path path = std::filesystem::path("/tmp") / ("qv-sane-" + std::to_string(::getpid()));
            TFolder() {
                // The test scanner stays loaded for the whole process (its exit keeps a buffer, which
                // the leak check then finds by the library's name).
                for (const char* lib : {"/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1",
                                        "/usr/lib/aarch64-linux-gnu/sane/libsane-test.so.1",
                                        "/usr/lib/sane/libsane-test.so.1", "/usr/lib64/sane/libsane-test.so.1"})
                    if (::dlopen(lib, RTLD_NOW | RTLD_NODELETE) != nullptr) break;
                std::filesystem::create_directories(path);
                ::setenv("SANE_CONFIG_DIR", path.c_str(), 1);
            }
            ~TFolder() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        };
        static const TFolder folder;
        return folder.path;
    }
    std::filesystem::path m_dir;
};

}  // namespace qvtest
