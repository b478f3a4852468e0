/*
 * Sends messages to a replaceable sink, or to stderr with the default answer when none is
 * installed. The sink is shared by all threads and guarded by one mutex.
 */
#include "platform/core/MessageBox.h"

#include <cstdio>
#include <mutex>

#include "platform/core/StringTable.h"

namespace {

std::mutex g_sinkMutex;
QvMessageBoxSink g_sink;

int WriteToStderr(unsigned stringId, const std::string& text, unsigned flags) {
    std::fprintf(stderr, "[message %u] %s\n", stringId, text.c_str());
    return QvDefaultMessageBoxAnswer(flags);
}

}  // namespace

// The rows follow the button values 0 to 5. Flags 0x103 pick row 3 (yes, no, cancel) and column 1,
// so the answer is kIdNo. An unknown button set answers OK, an unknown default the first button.
int QvDefaultMessageBoxAnswer(unsigned flags) {
    static const int kButtons[][3] = {
        {qvmb::kIdOk, qvmb::kIdOk, qvmb::kIdOk},           {qvmb::kIdOk, qvmb::kIdCancel, qvmb::kIdCancel},
        {qvmb::kIdAbort, qvmb::kIdRetry, qvmb::kIdIgnore}, {qvmb::kIdYes, qvmb::kIdNo, qvmb::kIdCancel},
        {qvmb::kIdYes, qvmb::kIdNo, qvmb::kIdNo},          {qvmb::kIdRetry, qvmb::kIdCancel, qvmb::kIdCancel},
    };
    const unsigned buttons = flags & qvmb::kButtonsMask;
    if (buttons >= std::size(kButtons)) return qvmb::kIdOk;
    const unsigned which = (flags & qvmb::kDefaultButtonMask) >> 8;
    return kButtons[buttons][which <= 2 ? which : 0];
}

int QvMessageBox(unsigned stringId, const std::string& text, unsigned flags) {
    QvMessageBoxSink sink;
    {
        // The sink is copied under the lock and called outside it, so it may itself show a message
        // or install another sink without deadlock.
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    const std::string shown = text.empty() ? QvLoadString(stringId) : text;
    return sink ? sink(stringId, shown, flags) : WriteToStderr(stringId, shown, flags);
}

QvMessageBoxSink QvSetMessageBoxSink(QvMessageBoxSink sink) {
    std::lock_guard lock(g_sinkMutex);
    QvMessageBoxSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}
