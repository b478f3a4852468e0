#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "midi/events/SoundingKeys.h"
#include "midi/model/MidiIterator.h"
#include "midi/playback/PlaybackEngine.h"

class CMidi;
class CMidiNote;
class CMidiPlaybackSession;
class CMidiTrack;
class CMidiTrackEvent;

// Keeps the engine's playback buffer supplied with the document's events in play order, and
// follows the engine's reports of what it has played: the sounding notes are highlighted in the
// document's views, the session's part positions and tempo kept current. One belongs to each
// playback session.
class CMidiEventFeeder {
public:
    explicit CMidiEventFeeder(CMidiPlaybackSession& session);
    ~CMidiEventFeeder();
    CMidiEventFeeder(const CMidiEventFeeder&) = delete;
    CMidiEventFeeder& operator=(const CMidiEventFeeder&) = delete;

    CEngineBuffer& GetBuffer() { return m_buffer; }

    // Empties the buffer, the records of sent events and sounding notes, the highlights and the walk.
    void Clear();
    // Places the walk on the first event at the tick: by column (a linear tick) or by play time.
    void Reseek(bool byColumn, int32_t tick);
    // The first fill at the session's start.
    void Prefill();
    // The engine asks for more: true while something was put or reports are still awaited.
    bool Refill();
    // Puts events until the buffer is full or the walk ends; true when it put something or the
    // buffer is full.
    bool FillBuffer();
    // At the end of the range (or the piece): jumps back to the range start when looping.
    bool LoopBack(int32_t time);
    // The engine played the record of the tag: every earlier sent record has played too.
    void OnEventTaken(uint64_t tag);
    void ClearHighlights();

    // Scrubbing: sounds the events between the last position and this one.
    void ScrubTo(int32_t time);
    bool ScrubFeed();
    int32_t GetScrubTime() const { return m_scrubTime; }

    // Model changes during playback.
    void AddTrack(CMidiTrack* track);
    void RemoveTrack(const CMidiTrack* track);
    void SkipEvent(const CMidiTrackEvent* event);
    void OnMidiDeleted(const CMidi* midi);
    bool IsForward() const;

    // Records sent and not yet reported played.
    size_t GetSentCount() const { return m_sent.size(); }
    size_t GetHighlightedCount() const { return m_highlighted.size(); }

private:
    struct TSent {
        uint64_t id = 0;
        CMidiEventPos position;
    };

    CMidi* Midi() const;
    bool PutRecord(int32_t time, uint32_t forward, uint32_t backward, const CMidiEventPos* position, bool tagBack);
    void OnEventPlayed(const CMidiEventPos& position);
    void ResetOpenNotes();
    void OpenNote(const CMidiEventPos& position);
    bool CloseNote(const CMidiEventPos& position);
    bool FlushOpenNotes(int32_t time, const CMidiEventPos& position);
    // The note leaves its key, struck where it was put: true when no other note of the key sounds.
    bool ReleaseNote(const CMidiNote* first);
    // The put notes that leave playback (removed from the model) leave their keys.
    void ReleaseNotesIf(const std::function<bool(const CMidiNote*)>& leaves);
    void ClearSoundingKeys();
    bool IsSkipped(const CMidiTrackEvent& event, int32_t rangeEnd, int32_t tick) const;
    bool IsTieContinuation(const CMidiNote& note) const;
    void SendHighlight(const CMidiEventPos& position, bool on);

    CMidiPlaybackSession& m_session;
    CEngineBuffer m_buffer;
    std::deque<TSent> m_sent;
    uint64_t m_nextId = 1;
    std::vector<CMidiEventPos> m_highlighted;
    std::unique_ptr<CMidiFlatIterator> m_iterator;
    bool m_iteratorUsesPlayOrder = false;
    // The number of the next message of the current event to put; 0: step to the next event first.
    int32_t m_resume = 0;
    std::vector<std::vector<CMidiNote*>> m_openNotes;
    int32_t m_scrubTime = 0;
    int32_t m_scrubLow = 0;
    int32_t m_scrubHigh = 0;
    // The notes put on each port, channel and key whose note-off is not: a note-off that leaves
    // another of its key sounding is not sent.
    CSoundingKeys m_soundingKeys;
    // The key each put note (a tie chain's first) was struck on, released where the note leaves.
    std::unordered_multimap<const CMidiNote*, uint32_t> m_struckKeys;
};

// The engine word of an event's message n: the short message with its port, or the tempo and
// time-signature words of those meta events; 0 for nothing to send.
uint32_t EngineWordOfEvent(const CMidiTrackEvent& event, int32_t n);
