#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The parts of the VST 2 host that need no plug-in: the plug-in list of the synthesizer device's
// setting, the audio buffers an effect renders into and the host's fixed answers to a plug-in's
// questions. Loading a plug-in library is not built.

// The plug-in paths of the list setting: each entry is the text before a newline, so text after
// the last newline is no entry.
std::vector<std::string> ParsePluginList(const std::string& setting);

// The audio buffers of one effect, guarded by their lock: an input pointer per effect input (null
// until set), and max(outputs, 2) output entries over one zeroed buffer per effect output; the
// entries past the effect's outputs point at the first buffer.
class CVstBuffers {
public:
    static constexpr size_t kOutputFrames = 24'000;
    // The most inputs or outputs an effect may have: the counts come from the plug-in.
    static constexpr int kMaxChannels = 64;

    // False (and nothing allocated) for negative counts or counts above the most.
    bool Allocate(int inputs, int outputs);
    void Free();
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    int GetInputCount() const { return static_cast<int>(m_inputs.size()); }
    int GetOutputEntryCount() const { return static_cast<int>(m_outputEntries.size()); }
    // Only below the number of inputs.
    bool SetInput(int index, float* buffer);
    float* GetInput(int index) const;
    // Null at or past the number of output entries.
    float* GetOutput(int index) const;
    float* const* GetOutputs() const { return m_outputEntries.empty() ? nullptr : m_outputEntries.data(); }

private:
    std::mutex m_mutex;
    std::vector<float*> m_inputs;
    std::vector<std::unique_ptr<float[]>> m_outputs;
    std::vector<float*> m_outputEntries;
};

// The host's answer to a plug-in's canDo question (audioMasterCanDo), the text compared exactly;
// `player`: the synthesizer device's host, which also takes events and the file selector.
int VstHostCanDo(const std::string& text, bool player);
