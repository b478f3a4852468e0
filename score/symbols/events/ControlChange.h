#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class CMidiSystem;
class CMidiTrackEvent;
class CUndoTransaction;
class IScoreMidiSync;

// Mixed into chunks that produce MIDI controller changes. Keeps the MIDI events that render the
// chunk, each with the value it registered with; an event is listed at most once.
class IControlChange {
public:
    IControlChange() = default;
    virtual ~IControlChange();
    IControlChange(const IControlChange&) = delete;
    IControlChange& operator=(const IControlChange&) = delete;

    // Number of controller events the chunk produces; then, per event i, its voice (0..3),
    // controller, value and time.
    virtual int32_t GetChangeKind() = 0;
    virtual int32_t GetChannel(int32_t event) = 0;
    virtual int32_t GetController(int32_t event) = 0;
    virtual int32_t GetValue(int32_t event) = 0;
    virtual bool SetValueUndoable(CUndoTransaction* transaction, int32_t value) = 0;
    virtual int32_t GetTime(int32_t event) = 0;
    // Moves the chunk to the time in the score column of the MIDI system; the value is not used.
    virtual bool SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t value,
                                      int32_t time) = 0;

    // Lists the event when it is not listed yet.
    void AddListener(CMidiTrackEvent* event, int32_t value);
    // Forgets the event when it is listed.
    void RemoveListener(CMidiTrackEvent* event);
    bool HasListener(const CMidiTrackEvent* event) const;
    const std::vector<std::pair<CMidiTrackEvent*, int32_t>>& GetListeners() const { return m_listeners; }
    // The MIDI model the listeners belong to; told when the chunk goes.
    void SetListenerSync(IScoreMidiSync* sync) { m_listenerSync = sync; }

private:
    std::vector<std::pair<CMidiTrackEvent*, int32_t>> m_listeners;
    IScoreMidiSync* m_listenerSync = nullptr;
};
