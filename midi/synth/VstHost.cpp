/*
 * Splits the plug-in list, holds the sample buffers of an effect and answers capability questions.
 * The buffer methods do not take the mutex themselves: a caller sharing the buffers brackets its
 * whole use with Lock and Unlock.
 */
#include "midi/synth/VstHost.h"

#include <algorithm>
#include <new>

std::vector<std::string> ParsePluginList(const std::string& setting) {
    std::vector<std::string> entries;
    size_t offset = 0;
    for (size_t newline = setting.find('\n'); newline != std::string::npos; newline = setting.find('\n', offset)) {
        // "a\n\nb" gives "a" and an empty entry; the unterminated "b" is dropped.
        entries.push_back(setting.substr(offset, newline - offset));
        offset = newline + 1;
    }
    return entries;
}

bool CVstBuffers::Allocate(int inputs, int outputs) {
    // Old buffers go first, so a refused request also leaves the object empty.
    Free();
    if (inputs < 0 || outputs < 0 || inputs > kMaxChannels || outputs > kMaxChannels) return false;
    m_inputs.assign(size_t(inputs), nullptr);
    for (int i = 0; i < outputs; ++i) {
        std::unique_ptr<float[]> buffer(new (std::nothrow) float[kOutputFrames]());
        if (buffer == nullptr) {
            Free();
            return false;
        }
        m_outputs.push_back(std::move(buffer));
    }
    if (outputs > 0) {
        // With one output both entries point at its buffer, so code reading a stereo pair gets the
        // same sound twice. With no outputs there are no entries and GetOutputs returns null.
        m_outputEntries.assign(size_t(std::max(outputs, 2)), m_outputs.front().get());
        for (int i = 0; i < outputs; ++i) m_outputEntries[size_t(i)] = m_outputs[size_t(i)].get();
    }
    return true;
}

void CVstBuffers::Free() {
    m_inputs.clear();
    m_outputEntries.clear();
    m_outputs.clear();
}

bool CVstBuffers::SetInput(int index, float* buffer) {
    if (index < 0 || index >= GetInputCount()) return false;
    // Only the pointer is kept, so the caller's buffer must outlive its use here.
    m_inputs[size_t(index)] = buffer;
    return true;
}

float* CVstBuffers::GetInput(int index) const {
    return index >= 0 && index < GetInputCount() ? m_inputs[size_t(index)] : nullptr;
}

float* CVstBuffers::GetOutput(int index) const {
    return index >= 0 && index < GetOutputEntryCount() ? m_outputEntries[size_t(index)] : nullptr;
}

int VstHostCanDo(const std::string& text, bool player) {
    static const char* const kHost[] = {"sendVstTimeInfo", "sizeWindow"};
    static const char* const kPlayer[] = {"sendVstEvents", "sendVstMidiEvent", "openFileSelector", "closeFileSelector"};
    const auto in = [&text](const auto& list) {
        return std::any_of(std::begin(list), std::end(list), [&text](const char* known) { return text == known; });
    };
    // The conditional applies to the whole "or": "sizeWindow" gives 1 for either host,
    // "sendVstEvents" only for the player.
    return in(kHost) || (player && in(kPlayer)) ? 1 : 0;
}
