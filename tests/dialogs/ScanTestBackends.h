/*
 * Provides two scanner backends that tests install through a backend factory in place of a real
 * scanner. One forwards its calls to the SANE backend it owns and, on opening a device, applies
 * stored text and number options before the caller gets it. The other draws its pages in memory:
 * opening yields a device holding the line spacing, the caller may set a resolution, and the read
 * builds the whole bitmap from those two values. Set the resolution before reading, since page
 * size and line distance are computed at that moment.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/scanner/ScanDevice.h"

namespace qvtest {

// SANE with options set on every device it opens (the test backend's picture, a read error, slow
// reads), as a scanner would behave.
class COptionsBackend : public IScanBackend {
public:
    explicit COptionsBackend(std::map<std::string, std::string> texts, std::map<std::string, double> numbers = {})
        : m_sane(CreateSaneBackend()), m_texts(std::move(texts)), m_numbers(std::move(numbers)) {}
    EScanStatus Init() override { return m_sane->Init(); }
    void Exit() override { m_sane->Exit(); }
    std::vector<TScannerInfo> ListDevices(EScanStatus* status) override { return m_sane->ListDevices(status); }
    std::unique_ptr<IScanDevice> Open(const std::string& name, EScanStatus& status) override {
        auto device = m_sane->Open(name, status);
        if (device) {
            // Texts go before numbers, and within a map the order is by key, so "read-limit" is
            // set before "read-limit-size". Results are ignored: an option the device refuses goes
            // unnoticed here.
            for (const auto& [option, value] : m_texts) device->SetText(option, value);
            for (const auto& [option, value] : m_numbers) device->SetNumber(option, value, nullptr);
        }
        return device;
    }

private:
    std::unique_ptr<IScanBackend> m_sane;
    std::map<std::string, std::string> m_texts;
    std::map<std::string, double> m_numbers;
};

// A scanner of its own delivering a 1-bit page of staves (five lines `spacing` pixels apart at 100
// dpi, a staff every 8 spacings) at whatever resolution is asked, 8.5 x 11 inches; with spacing 0
// a page with one black square and no lines.
class CStaffPageBackend : public IScanBackend {
public:
    explicit CStaffPageBackend(int spacing) : m_spacing(spacing) {}
    EScanStatus Init() override { return EScanStatus::Good; }
    void Exit() override {}
    std::vector<TScannerInfo> ListDevices(EScanStatus* status) override {
        if (status != nullptr) *status = EScanStatus::Good;
        return {{"staves:0", "Quavertine", "staff page", "virtual"}};
    }
    // Any name opens, and a new device starts again at 300 dpi.
    std::unique_ptr<IScanDevice> Open(const std::string&, EScanStatus& status) override {
        status = EScanStatus::Good;
        return std::make_unique<CDevice>(m_spacing);
    }

private:
    class CDevice : public IScanDevice {
    public:
        explicit CDevice(int spacing) : m_spacing(spacing) {}
        bool HasOption(const std::string& name) const override { return name == "resolution"; }
        TScanRange GetRange(const std::string&) const override { return {true, 50, 600, 1, {}}; }
        std::vector<std::string> GetChoices(const std::string&) const override { return {}; }
        // The value is taken as given, neither rounded nor held to the range from GetRange.
        bool SetNumber(const std::string& name, double value, double* actual) override {
            if (name != "resolution") return false;
            m_dpi = value;
            if (actual != nullptr) *actual = value;
            return true;
        }
        bool SetText(const std::string&, const std::string&) override { return false; }
        bool GetNumber(const std::string& name, double& value) const override {
            if (name != "resolution") return false;
            value = m_dpi;
            return true;
        }
        EScanStatus Start() override { return EScanStatus::Good; }
        // The whole page comes in one call; the callback and the last argument are ignored, so a
        // read cannot be cancelled or time out.
        EScanStatus Read(TScanFrame& frame, const std::function<bool()>&, int) override {
            // The spacing is the one at 100 dpi; the lines scale with the resolution.
            const double scale = m_dpi / 100.0;
            frame.width = int(8.5 * m_dpi);
            frame.height = int(11 * m_dpi);
            frame.depth = 1;
            // Rows are padded to whole bytes: 850 pixels take 107.
            frame.bytesPerLine = (frame.width + 7) / 8;
            frame.data.assign(size_t(frame.bytesPerLine) * size_t(frame.height), 0);
            // Rounded to the nearest pixel: spacing 8 at 280 dpi is 22.4, giving 22.
            const int step = int(m_spacing * scale + 0.5);
            // Returning here also keeps the staff loop from running forever on a zero step. The
            // mark is fixed in pixels, columns 160 to 167, at any resolution.
            if (step <= 0) {
                for (int y = 100; y < 140; ++y) frame.data[size_t(y) * size_t(frame.bytesPerLine) + 20] = 0xFF;
                return EScanStatus::Good;
            }
            // A tenth of the page stays blank on each side. Spacing 10 at 100 dpi puts staff tops
            // at 110, 190 and so on to 910. The leftmost pixel is a byte's highest bit.
            for (int top = frame.height / 10; top + 5 * step < frame.height * 9 / 10; top += 8 * step)
                for (int line = 0; line < 5; ++line)
                    for (int x = frame.width / 10; x < frame.width * 9 / 10; ++x)
                        frame.data[size_t(top + line * step) * size_t(frame.bytesPerLine) + size_t(x / 8)] |=
                            uint8_t(0x80 >> (x % 8));
            return EScanStatus::Good;
        }
        void Cancel() override {}

    private:
        int m_spacing;
        double m_dpi = 300;
    };
    int m_spacing;
};

}  // namespace qvtest
