#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace qvtest {

// SANE's own virtual scanner ("test" backend) as the only scanner a test sees: a private
// SANE_CONFIG_DIR whose dll.conf names only "test", and a test.conf of the backend's defaults with
// the given entries replaced ("test-picture" -> "\"Grid\"", "read-status-code" -> ...). Nothing of
// the machine's own scanner set-up is read. The old SANE_CONFIG_DIR comes back when it goes.
class CSaneTestBackend {
public:
    explicit CSaneTestBackend(const std::map<std::string, std::string>& entries = {}, bool withTest = true) {
        static int serial = 0;
        m_dir = std::filesystem::temp_directory_path() /
                ("qv-sane-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(m_dir);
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
        if (const char* old = std::getenv("SANE_CONFIG_DIR")) m_old = old, m_hadOld = true;
        ::setenv("SANE_CONFIG_DIR", m_dir.c_str(), 1);
    }
    ~CSaneTestBackend() {
        if (m_hadOld) ::setenv("SANE_CONFIG_DIR", m_old.c_str(), 1);
        else ::unsetenv("SANE_CONFIG_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    CSaneTestBackend(const CSaneTestBackend&) = delete;
    CSaneTestBackend& operator=(const CSaneTestBackend&) = delete;

    const std::filesystem::path& Dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

}  // namespace qvtest
