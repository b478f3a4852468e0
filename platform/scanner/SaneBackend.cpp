/*
 * Drives scanners through the SANE C library. A backend starts the library, lists the devices and
 * opens one; the device then takes option values, starts a page and reads it. The read runs on a
 * detached thread that fills a state shared with the caller, while the caller polls for a stop
 * from the user and for a silent device. A thread stuck in sane_read keeps its handle and the
 * library open, so both are closed only after a check for readers. The order of calls is Init,
 * Open, options, Start, Read, Exit.
 */
#include <sane/sane.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/scanner/ScanDevice.h"

namespace {

// The largest page: 64 inches each way at 1200 dpi, and 2 GiB of rows.
constexpr int kMaxPageSide = 64 * 1200;
// size_t(1) matters: 1 << 31 does not fit a 32-bit signed int.
constexpr size_t kMaxPageBytes = size_t(1) << 31;
// How long a device has to end its read after a cancel before it is left to it.
constexpr auto kCancelGrace = std::chrono::milliseconds(1000);
// How long a reader asked to stop has to end its read under way before the device is cancelled.
constexpr auto kStopWait = std::chrono::milliseconds(250);

// Reader threads still inside the library: SANE is not ended while one may be in sane_read.
std::atomic<int>& ReadersInside() {
    // Shared by all devices: Read raises it before the thread starts and ReadAll lowers it as its
    // last step, so it is not 0 while a started reader can still call the library.
    static std::atomic<int> count{0};
    return count;
}

// SANE_STATUS_EOF has no case and would come out as Failed, although it is the normal end of a
// page; Read therefore tests for it before calling this.
EScanStatus FromSane(SANE_Status status) {
    switch (status) {
    case SANE_STATUS_GOOD: return EScanStatus::Good;
    case SANE_STATUS_CANCELLED: return EScanStatus::Cancelled;
    case SANE_STATUS_DEVICE_BUSY: return EScanStatus::Busy;
    case SANE_STATUS_IO_ERROR: return EScanStatus::IoError;
    case SANE_STATUS_JAMMED: return EScanStatus::Jammed;
    case SANE_STATUS_NO_DOCS: return EScanStatus::NoDocs;
    case SANE_STATUS_COVER_OPEN: return EScanStatus::CoverOpen;
    case SANE_STATUS_NO_MEM: return EScanStatus::NoMemory;
    case SANE_STATUS_ACCESS_DENIED: return EScanStatus::AccessDenied;
    case SANE_STATUS_UNSUPPORTED: return EScanStatus::Unsupported;
    case SANE_STATUS_INVAL: return EScanStatus::Invalid;
    default: return EScanStatus::Failed;
    }
}

// Owns one open SANE handle. A Read that ended in Timeout may leave its thread using the handle,
// so Start, Read, Cancel and the destructor test ReaderInside first. m_reader is a plain pointer
// without a lock, so the methods belong to one thread.
class CSaneDevice : public IScanDevice {
public:
    explicit CSaneDevice(SANE_Handle handle) : m_handle(handle) {}
    ~CSaneDevice() override {
        // The handle of a device whose reader is still inside sane_read stays open for the session.
        if (ReaderInside()) return;
        // A page begun with Start but not read may still be running; the cancel ends it before the
        // handle goes.
        sane_cancel(m_handle);
        sane_close(m_handle);
    }

    bool HasOption(const std::string& name) const override { return Find(name) > 0; }

    // A SANE range gives minimum, maximum and step; a word list gives its values and their bounds
    // and leaves step alone. An option that is missing, not numeric or unconstrained returns the
    // range as TScanRange initialises it.
    TScanRange GetRange(const std::string& name) const override {
        TScanRange range;
        const int index = Find(name);
        if (index <= 0) return range;
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, index);
        if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) return range;
        const bool fixed = d->type == SANE_TYPE_FIXED;
        // Fixed-point words are 16.16: the word 163840 becomes 163840 / 65536 = 2.5, while an
        // integer word is taken as it is.
        auto value = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
            range.present = true;
            range.minimum = value(d->constraint.range->min);
            range.maximum = value(d->constraint.range->max);
            range.step = value(d->constraint.range->quant);
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list != nullptr) {
            range.present = true;
            // The first word of a SANE word list is its length, not a value: {3, 300, 75, 150}
            // gives 300, 75 and 150, with minimum 75 and maximum 300. The order is the backend's,
            // hence the pass over the values below.
            const SANE_Word count = d->constraint.word_list[0];
            for (SANE_Word i = 1; i <= count; ++i) range.values.push_back(value(d->constraint.word_list[i]));
            if (!range.values.empty()) {
                range.minimum = range.maximum = range.values[0];
                for (double v : range.values) {
                    range.minimum = std::min(range.minimum, v);
                    range.maximum = std::max(range.maximum, v);
                }
            }
        }
        return range;
    }

    std::vector<std::string> GetChoices(const std::string& name) const override {
        std::vector<std::string> choices;
        const int index = Find(name);
        if (index <= 0) return choices;
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, index);
        if (d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST &&
            d->constraint.string_list != nullptr)
            for (const SANE_String_Const* s = d->constraint.string_list; *s != nullptr; ++s) choices.emplace_back(*s);
        return choices;
    }

    // A backend may round a value to its own steps, so actual is read back through GetNumber. If
    // that reading fails, actual gets the requested value and the call still succeeds; when the
    // setting itself fails, actual is not written.
    bool SetNumber(const std::string& name, double value, double* actual) override {
        const int index = Find(name);
        if (index <= 0) return false;
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, index);
        // The size test also ensures that words has an element 0 to write; a button, whose size is
        // 0, stops here.
        if (!SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap) || d->size < int(sizeof(SANE_Word)))
            return false;
        std::vector<SANE_Word> words(size_t(d->size) / sizeof(SANE_Word));
        if (d->type == SANE_TYPE_FIXED) {
            words[0] = SANE_FIX(value);
        } else if (d->type == SANE_TYPE_INT) {
            // Rounds to the nearest integer: 299.6 sets 300, where a plain cast would give 299.
            words[0] = SANE_Word(std::lround(value));
        } else if (d->type == SANE_TYPE_BOOL) {
            words[0] = value != 0.0 ? SANE_TRUE : SANE_FALSE;
        } else {
            return false;
        }
        // An option may be an array: with size 16 and 4-byte words, the value goes into all four
        // elements.
        for (size_t i = 1; i < words.size(); ++i) words[i] = words[0];
        SANE_Int info = 0;
        if (sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, words.data(), &info) != SANE_STATUS_GOOD)
            return false;
        if (actual != nullptr && !GetNumber(name, *actual)) *actual = value;
        return true;
    }

    bool SetText(const std::string& name, const std::string& value) override {
        const int index = Find(name);
        if (index <= 0) return false;
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, index);
        if (d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap))
            return false;
        // A backend may read as many bytes as the option's size states, so the buffer is at least
        // that long and zero-filled: "Gray" for an option of size 8 goes out as four letters and
        // four zeros.
        std::vector<char> text(std::max<size_t>(size_t(d->size), value.size() + 1), '\0');
        std::memcpy(text.data(), value.c_str(), value.size());
        SANE_Int info = 0;
        return sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, text.data(), &info) == SANE_STATUS_GOOD;
    }

    // value is written only on success. For an array option the first element stands for the
    // whole, which fits SetNumber filling the elements alike.
    bool GetNumber(const std::string& name, double& value) const override {
        const int index = Find(name);
        if (index <= 0) return false;
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, index);
        if (!SANE_OPTION_IS_ACTIVE(d->cap) || d->size < int(sizeof(SANE_Word))) return false;
        std::vector<SANE_Word> words(size_t(d->size) / sizeof(SANE_Word));
        if (sane_control_option(m_handle, index, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD)
            return false;
        if (d->type == SANE_TYPE_FIXED) value = SANE_UNFIX(words[0]);
        else if (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_BOOL) value = words[0];
        else return false;
        return true;
    }

    // Must come before Read: SANE promises exact page parameters only once sane_start has
    // succeeded.
    EScanStatus Start() override {
        // A reader left inside sane_read still owns the handle: the device takes no new page.
        if (ReaderInside()) return EScanStatus::Timeout;
        return FromSane(sane_start(m_handle));
    }

    // Blocks until the page ends. pump runs on the calling thread about every 10 ms and ends the
    // page by returning true. timeoutMs counts from the last data received, not from the start:
    // with 30000, a slow device that sends something every 20 seconds does not time out. On any
    // result but Good the frame is empty.
    EScanStatus Read(TScanFrame& frame, const std::function<bool()>& pump, int timeoutMs) override {
        frame = TScanFrame{};
        if (ReaderInside()) return EScanStatus::Timeout;
        SANE_Parameters p{};
        if (sane_get_parameters(m_handle, &p) != SANE_STATUS_GOOD) {
            // The early exits cancel too, since Start has already begun a page that would
            // otherwise stay open.
            sane_cancel(m_handle);
            return EScanStatus::Failed;
        }
        const size_t limit = PageLimit(p);
        if (limit == 0) {
            sane_cancel(m_handle);
            return EScanStatus::Unsupported;
        }
        // The reads run on a thread of their own, so that a device that stops answering is left by the
        // timeout and a stop from the user reaches it through sane_cancel. The thread owns what it
        // fills: a device blocked in sane_read is left behind with it.
        auto state = std::make_shared<TReader>();
        try {
            // With a known length the room is taken at once, so a lack of memory shows before the
            // first read: 3300 rows of 2550 bytes reserve 8,415,000 bytes. PageLimit has already
            // capped the product.
            if (p.lines > 0) state->data.reserve(size_t(p.lines) * size_t(p.bytes_per_line));
        } catch (const std::bad_alloc&) {
            sane_cancel(m_handle);
            return EScanStatus::NoMemory;
        }
        ReadersInside() += 1;
        // Kept beyond this call: after a Timeout, ReaderInside learns from it whether the thread
        // has left the library.
        m_reader = state;
        // The thread captures the handle and the shared state but not this, so the device object
        // may be destroyed while a read is blocked.
        std::thread([state, handle = m_handle, limit]() { ReadAll(*state, handle, limit); }).detach();
        EScanStatus stopped = EScanStatus::Good;
        size_t lastReceived = 0;
        auto lastData = std::chrono::steady_clock::now();
        while (!state->done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // A timeout found in the same turn replaces Cancelled, as stopped is assigned again
            // below.
            if (pump && pump()) stopped = EScanStatus::Cancelled;
            const auto now = std::chrono::steady_clock::now();
            if (state->received != lastReceived) {
                lastReceived = state->received;
                lastData = now;
            } else if (std::chrono::duration_cast<std::chrono::milliseconds>(now - lastData).count() > timeoutMs) {
                stopped = EScanStatus::Timeout;
            }
            if (stopped != EScanStatus::Good) break;
        }
        if (stopped != EScanStatus::Good) {
            // The reader stops after the read under way; only a read that does not end soon is
            // cancelled under it (a backend's cancel racing its own read may hang it). A device that
            // answers the cancel ends its read at once; one that does not is left to its read, and
            // the page ends in Timeout.
            state->stop = true;
            const auto asked = std::chrono::steady_clock::now();
            // Both waits count from the same moment: the second limit is 250 + 1000 = 1250 ms in
            // all, which leaves the device about 1000 ms after the cancel.
            const auto waitFor = [&state, asked](auto limit) {
                while (!state->done && std::chrono::steady_clock::now() - asked < limit)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            };
            waitFor(kStopWait);
            if (!state->done) sane_cancel(m_handle);
            waitFor(kStopWait + kCancelGrace);
            // No further SANE call here, because the thread still uses the handle.
            if (!state->done) return EScanStatus::Timeout;
            sane_cancel(m_handle);
            return stopped;
        }
        // SANE counts the device as scanning until sane_cancel, even after the page's last byte.
        // The reader is done, so the call cannot meet a running sane_read.
        sane_cancel(m_handle);
        std::lock_guard<std::mutex> lock(state->mutex);
        // A complete page ends in EOF; another status is what broke the loop in ReadAll, its own
        // UNSUPPORTED and NO_MEM included.
        if (state->status != SANE_STATUS_EOF) return FromSane(state->status);
        const std::vector<uint8_t>& data = state->data;
        const size_t bpl = size_t(p.bytes_per_line);
        // Without an announced length the rows come from the bytes: 250,100 bytes in rows of 2,500
        // make 100 rows, and the broken last row is dropped. Less than one row, or fewer bytes
        // than the announced rows need, ends in IoError.
        const int lines = p.lines > 0 ? p.lines : int(data.size() / bpl);
        if (lines <= 0 || data.size() < size_t(lines) * bpl) return EScanStatus::IoError;
        try {
            Convert(p, lines, data, frame);
        } catch (const std::bad_alloc&) {
            // Convert may have set the size and depth before the allocation failed.
            frame = TScanFrame{};
            return EScanStatus::NoMemory;
        }
        return EScanStatus::Good;
    }

    // Does nothing while a read is running, for instance when called from pump; there pump's
    // result ends the page, and Read decides when sane_cancel goes out.
    void Cancel() override {
        if (!ReaderInside()) sane_cancel(m_handle);
    }

private:
    // Option 0 holds the number of options, itself included, so with a count of 5 the loop tries 1
    // to 4, and 0 is free to mean not found. A result above 0 also tells the callers that the
    // descriptor exists; they use it without a null test.
    int Find(const std::string& name) const {
        const SANE_Option_Descriptor* first = sane_get_option_descriptor(m_handle, 0);
        if (first == nullptr) return 0;
        SANE_Int count = 0;
        if (sane_control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return 0;
        for (SANE_Int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, i);
            if (d != nullptr && d->name != nullptr && name == d->name) return i;
        }
        return 0;
    }

    // Grey or 1-bit pages keep their rows; colour and 16-bit samples become 8-bit grey.
    static void Convert(const SANE_Parameters& p, int lines, const std::vector<uint8_t>& data, TScanFrame& frame) {
        // Relies on its caller: PageLimit has admitted the parameters, and data holds at least
        // lines * bytes_per_line bytes. The loops below index without tests.
        frame.width = p.pixels_per_line;
        frame.height = lines;
        const size_t bpl = size_t(p.bytes_per_line);
        if (p.format == SANE_FRAME_GRAY && p.depth != 16) {
            frame.depth = p.depth;
            frame.bytesPerLine = int(bpl);
            // The rows keep the device's padding, so bytesPerLine stays the device's; bytes after
            // the last row are left out.
            frame.data.assign(data.begin(), data.begin() + std::ptrdiff_t(size_t(lines) * bpl));
            return;
        }
        frame.depth = 8;
        frame.bytesPerLine = p.pixels_per_line;
        frame.data.resize(size_t(lines) * size_t(p.pixels_per_line));
        const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
        for (int y = 0; y < lines; ++y) {
            const uint8_t* row = data.data() + size_t(y) * bpl;
            for (int x = 0; x < p.pixels_per_line; ++x) {
                unsigned sum = 0;
                for (int c = 0; c < channels; ++c) {
                    const size_t i = size_t(x * channels + c);
                    if (p.depth == 16) {
                        uint16_t sample = 0;
                        // SANE delivers 16-bit samples in the machine's byte order, so the shift
                        // keeps the high byte: 0x80FF becomes 0x80. memcpy spares the row from
                        // having to be aligned for uint16_t.
                        std::memcpy(&sample, row + 2 * i, 2);
                        sum += sample >> 8;
                    } else {
                        sum += row[i];
                    }
                }
                // The mean of the channels, rounded down: 200, 100 and 31 give 331 / 3 = 110. A
                // single channel passes unchanged.
                frame.data[size_t(y) * size_t(p.pixels_per_line) + size_t(x)] = uint8_t(sum / unsigned(channels));
            }
        }
    }

    // What a reader thread fills; shared with it, so that a reader left behind keeps its own.
    struct TReader {
        // Guards data and status; the atomics are polled without it.
        std::mutex mutex;
        std::vector<uint8_t> data;
        SANE_Status status = SANE_STATUS_GOOD;
        // Only grows; Read compares it with the last value seen to tell a working device from a
        // silent one.
        std::atomic<size_t> received{0};
        std::atomic<bool> done{false};
        // Asked to end the page after the read under way.
        std::atomic<bool> stop{false};
    };

    static void ReadAll(TReader& state, SANE_Handle handle, size_t limit) {
        std::vector<SANE_Byte> buffer(65536);
        SANE_Status status = SANE_STATUS_GOOD;
        for (;;) {
            SANE_Int length = 0;
            const SANE_Status s = sane_read(handle, buffer.data(), SANE_Int(buffer.size()), &length);
            if (s != SANE_STATUS_GOOD) {
                status = s;
                break;
            }
            // Tested after a good read, whose bytes are then dropped; a read that ended in an
            // error or EOF keeps its own status.
            if (state.stop) {
                status = SANE_STATUS_CANCELLED;
                break;
            }
            // A good read may bring no bytes. received then stays put, so a device that does
            // nothing else still runs into the timeout.
            if (length <= 0) continue;
            std::lock_guard<std::mutex> lock(state.mutex);
            // The test precedes each insert, so the stored size never exceeds limit and the
            // subtraction cannot wrap.
            if (size_t(length) > limit - state.data.size()) {
                // Longer than any page (a scanner of unknown length that does not stop).
                status = SANE_STATUS_UNSUPPORTED;
                break;
            }
            const size_t n = std::min(size_t(length), buffer.size());
            try {
                state.data.insert(state.data.end(), buffer.data(), buffer.data() + n);
            } catch (const std::bad_alloc&) {
                status = SANE_STATUS_NO_MEM;
                break;
            }
            state.received += n;
        }
        {
            // A break has already released the lock taken inside the loop, so locking again does
            // not deadlock.
            std::lock_guard<std::mutex> lock(state.mutex);
            state.status = status;
        }
        // The order counts: status is stored before done, because Read takes the result once it
        // sees done. The count goes down last, since the library may be ended when it reaches 0.
        state.done = true;
        ReadersInside() -= 1;
    }

    // The most bytes a page of these parameters may bring; 0 for parameters the program does not
    // read, rows shorter than their pixels, or a page larger than any it takes.
    static size_t PageLimit(const SANE_Parameters& p) {
        const bool grey = p.format == SANE_FRAME_GRAY;
        const bool rgb = p.format == SANE_FRAME_RGB;
        // Three-pass colour comes as one frame per channel and is refused, by its format or by
        // last_frame.
        if ((!grey && !rgb) || !p.last_frame || p.bytes_per_line <= 0 || p.pixels_per_line <= 0 ||
            (p.depth != 1 && p.depth != 8 && p.depth != 16) || (rgb && p.depth == 1))
            return 0;
        if (p.pixels_per_line > kMaxPageSide || p.lines > kMaxPageSide) return 0;
        // Each row must hold the pixels it claims.
        const size_t channels = rgb ? 3 : 1;
        const size_t pixels = size_t(p.pixels_per_line);
        // 1-bit rows round up to whole bytes: 2550 pixels need (2550 + 7) / 8 = 319 bytes, and the
        // same row in 16-bit colour needs 2550 * 3 * 2 = 15300.
        const size_t needed = p.depth == 1 ? (pixels + 7) / 8 : pixels * channels * size_t(p.depth / 8);
        const size_t bpl = size_t(p.bytes_per_line);
        if (bpl < needed) return 0;
        // A known length only adds this test; the limit returned is the same either way. Rows of
        // 2550 bytes allow 76800 * 2550 = 195,840,000 bytes, and rows above 27,962 bytes meet the
        // 2 GiB cap.
        if (p.lines > 0 && size_t(p.lines) * bpl > kMaxPageBytes) return 0;
        // What a page of unknown length (or a device that sends on) may bring at most.
        return std::min(size_t(kMaxPageSide) * bpl, kMaxPageBytes);
    }

    // done is set after the thread's last library call, so false means that no reader uses the
    // handle; it is also false before the first page.
    bool ReaderInside() const { return m_reader && !m_reader->done; }

    SANE_Handle m_handle;
    std::shared_ptr<TReader> m_reader;
};

// m_started belongs to the object, but LeftRunning belongs to the process, as the library does: a
// new backend object can find SANE still running after an earlier one left it to a blocked reader.
// Devices from Open must be destroyed before Exit, since sane_exit ends their handles.
class CSaneBackend : public IScanBackend {
public:
    ~CSaneBackend() override { Exit(); }

    EScanStatus Init() override {
        if (m_started) return EScanStatus::Good;
        std::lock_guard<std::mutex> lock(LeftRunningMutex());
        if (LeftRunning()) {
            // SANE kept for a reader left inside it: used as it is while the reader stays, started
            // afresh (its configuration read again) once it has left.
            if (ReadersInside() > 0) {
                m_started = true;
                return EScanStatus::Good;
            }
            sane_exit();
            LeftRunning() = false;
        }
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return EScanStatus::NoBackend;
        m_started = true;
        return EScanStatus::Good;
    }

    void Exit() override {
        // A repeated call does nothing, so the destructor may follow an explicit Exit.
        if (!m_started) return;
        m_started = false;
        std::lock_guard<std::mutex> lock(LeftRunningMutex());
        if (ReadersInside() > 0) {
            LeftRunning() = true;
            return;
        }
        sane_exit();
        LeftRunning() = false;
    }

    std::vector<TScannerInfo> ListDevices(EScanStatus* status) override {
        std::vector<TScannerInfo> devices;
        const SANE_Device** list = nullptr;
        // SANE_FALSE asks for network devices as well as local ones.
        const SANE_Status s = m_started ? sane_get_devices(&list, SANE_FALSE) : SANE_STATUS_INVAL;
        if (status != nullptr) *status = m_started ? FromSane(s) : EScanStatus::NoBackend;
        if (s != SANE_STATUS_GOOD || list == nullptr) return devices;
        for (const SANE_Device** d = list; *d != nullptr; ++d) {
            // Copies the text, since SANE's list holds only until the next sane_get_devices or
            // sane_exit; a null pointer, which std::string does not accept, becomes an empty text.
            auto text = [](SANE_String_Const t) { return std::string(t != nullptr ? t : ""); };
            devices.push_back({text((*d)->name), text((*d)->vendor), text((*d)->model), text((*d)->type)});
        }
        return devices;
    }

    std::unique_ptr<IScanDevice> Open(const std::string& name, EScanStatus& status) override {
        if (!m_started) {
            status = EScanStatus::NoBackend;
            return nullptr;
        }
        SANE_Handle handle = nullptr;
        const SANE_Status s = sane_open(name.c_str(), &handle);
        if (s != SANE_STATUS_GOOD || handle == nullptr) {
            // A name SANE does not know comes back as INVAL, which FromSane would turn into a
            // refused setting; here it means NoDevice, as does a good status without a handle.
            status = s == SANE_STATUS_GOOD || s == SANE_STATUS_INVAL ? EScanStatus::NoDevice : FromSane(s);
            return nullptr;
        }
        status = EScanStatus::Good;
        return std::make_unique<CSaneDevice>(handle);
    }

private:
    static bool& LeftRunning() {
        static bool left = false;
        return left;
    }
    static std::mutex& LeftRunningMutex() {
        static std::mutex mutex;
        return mutex;
    }

    bool m_started = false;
};

}  // namespace

// The texts are literals: the pointer stays valid and is not freed. A value outside the cases gets
// the text after the switch.
const char* ScanStatusText(EScanStatus status) {
    switch (status) {
    case EScanStatus::Good: return "The scan succeeded.";
    case EScanStatus::Cancelled: return "The scan was cancelled.";
    case EScanStatus::Timeout: return "The scanner stopped answering.";
    case EScanStatus::NoBackend: return "The scanner software (SANE) could not be started.";
    case EScanStatus::NoDevice: return "No scanner was found.";
    case EScanStatus::Busy: return "The scanner is busy.";
    case EScanStatus::IoError: return "The scanner reported an error while reading the page.";
    case EScanStatus::Jammed: return "The paper is jammed in the scanner.";
    case EScanStatus::NoDocs: return "The scanner's document feeder is empty.";
    case EScanStatus::CoverOpen: return "The scanner's cover is open.";
    case EScanStatus::NoMemory: return "The scanner ran out of memory.";
    case EScanStatus::AccessDenied: return "Access to the scanner was denied.";
    case EScanStatus::Unsupported: return "The scanner delivers the page in a form the program does not read.";
    case EScanStatus::Invalid: return "The scanner refused a setting.";
    case EScanStatus::Failed: return "The scanner failed.";
    }
    return "The scanner failed.";
}

std::unique_ptr<IScanBackend> CreateSaneBackend() {
    return std::make_unique<CSaneBackend>();
}
