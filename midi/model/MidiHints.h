#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CMidiObject;

// What a part or track change tells the document's MIDI views: the hint code, the object and,
// for the remove hints, its id (so that a view can drop what it holds of an object about to go).
class CMidiHint {
public:
    enum ECode : int32_t {
        kTrackRemoving = 4,
        kTrackRemoved = 5,
        kTrackInserted = 6,
        kPartRemoving = 7,
        kPartRemoved = 8,
        kPartInserted = 9,
        // Posted with a null hint.
        kInstrumentsChanged = 19,
    };

    CMidiHint(int32_t code, CMidiObject* object) : m_code(code), m_object(object) {}
    virtual ~CMidiHint() = default;

    int32_t GetCode() const { return m_code; }
    CMidiObject* GetObject() const { return m_object; }

private:
    int32_t m_code;
    CMidiObject* m_object;
};

class CMidiTrackInsertHint : public CMidiHint {
public:
    using CMidiHint::CMidiHint;
};

class CMidiPartInsertHint : public CMidiHint {
public:
    using CMidiHint::CMidiHint;
};

class CMidiTrackRemoveHint : public CMidiHint {
public:
    CMidiTrackRemoveHint(int32_t code, CMidiObject* track, int32_t id) : CMidiHint(code, track), m_id(id) {}
    int32_t GetId() const { return m_id; }

private:
    int32_t m_id;
};

class CMidiPartRemoveHint : public CMidiHint {
public:
    CMidiPartRemoveHint(int32_t code, CMidiObject* part, int32_t id) : CMidiHint(code, part), m_id(id) {}
    int32_t GetId() const { return m_id; }

private:
    int32_t m_id;
};

class CNoteBaseChunk;

// A played note for the document's views (hint 1): the note-on event played, the score note of the
// first piece of its tie chain (null when the note is not linked to the score) and whether its
// highlight goes on. The playback feeder sends it.
class CPlayHighlight : public CMidiHint {
public:
    static constexpr int32_t kCode = 1;
    CPlayHighlight(CMidiObject* event, CNoteBaseChunk* note, bool on) : CMidiHint(kCode, event), m_note(note), m_on(on) {}
    CNoteBaseChunk* GetNote() const { return m_note; }
    bool IsOn() const { return m_on; }

private:
    CNoteBaseChunk* m_note;
    bool m_on;
};

class CMidi;

// The play position for the document's MIDI views (hint 2): the linear tick each part has reached
// (-2 for an ended part), the play time, whether playback runs, whether the session scrubs and
// whether its walk runs forwards.
class CPlayTimeHint : public CMidiHint {
public:
    static constexpr int32_t kCode = 2;
    CPlayTimeHint(CMidiObject* midi, std::vector<int32_t> partPositions, int32_t position, bool running, bool scrub,
                  bool forward)
        : CMidiHint(kCode, midi), m_partPositions(std::move(partPositions)), m_position(position), m_running(running),
          m_scrub(scrub), m_forward(forward) {}
    // The position of the part by its index; -1 for no such part.
    int32_t GetPartTime(int part) const {
        return part >= 0 && std::size_t(part) < m_partPositions.size() ? m_partPositions[std::size_t(part)] : -1;
    }
    const std::vector<int32_t>& GetPartPositions() const { return m_partPositions; }
    int32_t GetPosition() const { return m_position; }
    bool IsRunning() const { return m_running; }
    bool IsScrub() const { return m_scrub; }
    bool IsForward() const { return m_forward; }

private:
    std::vector<int32_t> m_partPositions;
    int32_t m_position;
    bool m_running;
    bool m_scrub;
    bool m_forward;
};
