#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/MidiHints.h"
#include "midi/model/MidiIdIndex.h"
#include "midi/model/MidiObject.h"
#include "score/containers/MidiPartners.h"

class CMidiInstrument;
class CMidiInstrumentList;
class CMidiPart;
class CMidiStyle;
class CMidiStylesGroup;
class CMidiTempo;
class CMidiTrack;
class CMidiTrackEvent;
class CObjectIdCounter;
class CScore;
class CUndoTransaction;
class IMidiInstrumentHost;
class IPropertiesOwner;

// Milliseconds of ticks at a tempo, integer operations in the order ticks × microseconds / ticks per
// quarter / 1000.
int32_t MidiTicksToMilliseconds(int32_t ticksPerQuarter, int32_t ticks, int32_t microsecondsPerQuarter);

// The MIDI model of one document (or of the MIDI clipboard, without document): its parts, the
// division (ticks per quarter), the default tempo and the playback settings of the views and the
// console. A root without document hands out object id 0 and tells no views.
class CMidi : public CMidiRangeSelectionObject, public IMidiScorePartner {
public:
    static constexpr int kDeviceCount = 32;
    static constexpr int32_t kDefaultTicksPerQuarter = 120;
    // The largest division a MIDI file can state (15 bits).
    static constexpr int32_t kMaxTicksPerQuarter = 0x7FFF;

    CMidi();
    ~CMidi() override;

    // Document and score.
    IMidiInstrumentHost* GetDocument() const { return m_document; }
    // Empties the root for the document and resets the division.
    void AttachDocument(IMidiInstrumentHost* document);
    CScore* GetScore() const;
    void UpdateScoreLayout();
    // The list a root without document uses (not owned).
    void SetOwnInstrumentList(CMidiInstrumentList* list) { m_ownInstrumentList = list; }
    CMidiInstrumentList* GetOwnInstrumentList() const { return m_ownInstrumentList; }
    // The document's list, else the own one.
    CMidiInstrumentList* GetInstrumentList() const;
    // A new id from the document's counter; 0 for a root without document.
    int32_t NewObjectId();
    CObjectIdCounter* GetObjectIdCounter() const;
    CUndoTransaction* GetUndoManager() const;
    bool UpdateInstrumentAssignments();
    CMidiInstrument* CreateInstrument();
    // An instrument on the channel of the first output device (device 0 and channel 9 as the drum
    // channel when none is open).
    CMidiInstrument* CreateChannelInstrument(int channel);
    bool IsNativeSound() const { return m_nativeSound != 0; }
    void SetNativeSound(bool native);
    // Hands a hint to the document's views; nothing without document.
    void NotifyViews(int32_t code, CMidiObject* object, int32_t id = -1);

    // Parts.
    int GetPartCount() const { return static_cast<int>(m_parts.size()); }
    CMidiPart* GetPart(int index) const;
    int GetPartIndex(const CMidiPart* part) const;
    CMidiPart* FindPartById(int32_t id) const;
    CMidiPart* GetNextPart(const CMidiPart* part) const;
    CMidiPart* GetPreviousPart(const CMidiPart* part) const;
    // Takes the part at the index (appended past the end); always true.
    bool InsertPart(int index, std::unique_ptr<CMidiPart> part);
    // A new part with its fixed track.
    CMidiPart* CreatePart(int index);
    // Takes the part out; deletes it, or hands it back. Null for a part of another root.
    std::unique_ptr<CMidiPart> RemovePart(CMidiPart* part, bool deleteIt);
    void RemoveAllParts();
    // Part indexes and first global track numbers from the part at the index on.
    void RenumberParts(int from);

    // Tracks across the parts.
    CMidiTrack* GetFirstTrack() const;
    CMidiTrack* GetNextTrack(const CMidiTrack* track) const;
    CMidiTrack* GetPreviousTrack(const CMidiTrack* track) const;
    // The part keeps (or gets) the one automatic drum track; every other part loses its own.
    void SetAutoDrumPart(CMidiPart* part);
    // After a format-0 read: the fixed tracks' events go to tracks of their own; once.
    void SplitTracksByChannel(bool byChannel);
    void ProcessPendingMeasures(bool regroup);
    // After an instrument's program, output or channel changed: every track's program changes serve
    // the instruments it uses again.
    void ServeInstrumentsInUse();
    void SortEvents(int mode);

    // Time.
    int32_t GetTicksPerQuarter() const { return m_ticksPerQuarter; }
    // Undoable; a plain root first makes systems so that every event keeps a place. Nothing for
    // the current division, one out of 1..kMaxTicksPerQuarter, or one that would need more
    // systems than a part may hold.
    void SetDivision(CUndoTransaction& transaction, int32_t ticksPerQuarter);
    // Stores the division and rescales the parts; false (nothing changed) out of range.
    bool ApplyDivision(int32_t ticksPerQuarter);
    // A file's division as it stands (1..0xFFFF), nothing rescaled: for a root the file reader fills.
    void SetFileDivision(int32_t ticksPerQuarter) {
        if (ticksPerQuarter >= 1 && ticksPerQuarter <= 0xFFFF) m_ticksPerQuarter = ticksPerQuarter;
    }
    int32_t DurationCodeToTicks(int32_t code) const;
    int32_t GetEndTick() const;
    int32_t GetSmfFormat() const { return m_smfFormat; }
    void SetSmfFormat(int32_t format) { m_smfFormat = format; }
    // The console's Lock: stored, and every instrument the tracks use keeps or frees its device and
    // channel with it.
    bool GetAssignmentLock() const { return m_assignmentLock != 0; }
    void SetAssignmentLock(bool lock);

    // Tempo.
    CMidiTempo* GetTempoEventAt(int32_t tick) const;
    CMidiTempo* GetDefaultTempo() const { return m_defaultTempo; }
    void RefreshDefaultTempo();
    void ForgetDefaultTempo(const CMidiTempo* tempo);
    int32_t GetQuarterTempo() const { return m_quarterTempo; }

    // Playback: a playing session that does not record stops and is rewound before structural
    // edits, which would leave it columns and measures that are gone.
    void StopForEdit();

    // Settings of the views and the console. A device index outside 0..31 reads 0.
    uint32_t GetLeftVolume(int device) const { return device >= 0 && device < kDeviceCount ? GetDeviceVolume(1, device) : 0; }
    uint32_t GetRightVolume(int device) const { return device >= 0 && device < kDeviceCount ? GetDeviceVolume(0, device) : 0; }
    void SetLeftVolume(int device, uint16_t volume) { SetDeviceVolume(1, device, volume); }
    void SetRightVolume(int device, uint16_t volume) { SetDeviceVolume(0, device, volume); }
    int32_t GetTransposition() const { return m_transposition; }
    // Clamped to -24..24 semitones.
    void SetTransposition(int32_t semitones) { m_transposition = semitones < -24 ? -24 : (semitones > 24 ? 24 : semitones); }
    // The grid of a snap command: 1 tick for 22401 ("Nothing"), else the command's note value
    // (with its tuplet factor); an unknown command snaps to a 128th.
    void SetSnapCommand(int32_t command);
    int32_t GetSnapGrid() const { return m_snapGrid; }
    int32_t GetSnapCommand() const { return m_snapCommand; }
    void SetSnap(int32_t command, int32_t grid) {
        m_snapCommand = command;
        m_snapGrid = grid;
    }
    int32_t GetPlayStart() const { return m_playStart; }
    void SetPlayStart(int32_t tick) { m_playStart = tick; }
    int32_t GetPlayRangeFirst() const { return m_playRangeFirst; }
    int32_t GetPlayRangeLast() const { return m_playRangeLast; }
    bool IsWholeScore() const { return m_wholeScore != 0; }
    bool IsLooping() const { return m_loop != 0; }
    // First and last measure (0-based, either may be the larger).
    void SetPlayRange(int32_t first, int32_t last) {
        m_playRangeFirst = first;
        m_playRangeLast = last;
    }
    void SetWholeScore(bool whole) { m_wholeScore = whole ? 1 : 0; }
    // While a file is read, the ends of the notes of one tick keep the order they come in: each new
    // one goes after those it ties with, not before them.
    bool IsReadingFile() const { return m_readingFile != 0; }
    void SetReadingFile(bool reading) { m_readingFile = reading ? 1 : 0; }
    void SetLoop(bool loop) { m_loop = loop ? 1 : 0; }
    // Where the range starts: 0 for the whole score or without parts, -1 without measures.
    int32_t GetPlayRangeStartTick() const;
    // Where its last measure ends: the end tick + 1 for the whole score, -1 without measures.
    int32_t GetPlayRangeEndTick() const;

    // Positions (measure, beat, tick in beat; measure and beat from 0) through part 0.
    int GetMeasureCount() const;
    void TickToPosition(int32_t tick, int32_t& measure, int32_t& beat, int32_t& tickInBeat) const;
    int32_t PositionToTick(int32_t measure, int32_t beat, int32_t tick) const;
    // "measure:beat:tick" from 1 ("%u:%u:%04u"), or plain ticks with internal setting 1282 = 1.
    std::string FormatPosition(int32_t tick) const;
    // The tick of such a text; -1 when it cannot be read.
    int32_t ParsePosition(const std::string& text) const;
    // Whether positions show as plain ticks (internal setting 1282 = 1).
    bool ShowsPositionsAsTicks() const;
    // At the default tempo.
    int32_t TicksToMilliseconds(int32_t ticks) const;

    // Playback through the engine's session of this root.
    void Play();
    void StartRecording();
    void StartRecordingWith(int32_t argument);
    void Stop();
    // Stops the session in any case and resets it, then sends sustain off on every instrument.
    void ResetPlayback();
    void ForgetPlaybackSession();
    // Called before an event of this root is freed or moved out of its measure.
    void NotifyEventRemoved(const CMidiTrackEvent* event);
    bool IsPlaying() const;
    bool IsRecording() const;
    bool IsSessionIdle() const;
    bool IsPlayingInRecordMode() const;

    // The score side. Attaching builds the model from the score and turns score-to-MIDI sync on.
    void AttachScore(CScore* score) override;
    void InsertPart(CMidiSyncObject& midiPart) override {}
    // The score part is leaving its score: the instruments of its staves let go of them.
    void RemovePart(CMidiSyncObject& midiPart) override;
    uint16_t GetDeviceVolume(int table, int device) const override;
    void SetDeviceVolume(int table, int device, uint16_t volume) override;
    // There is no automatic drum track realised yet: both stay as given.
    void GetDrumTrackMixer(int32_t& pan, int32_t& volume) const override {}
    void SetPercussionMixer(int32_t pan, int32_t volume) override;
    void SetQuarterTempo(int32_t beatsPerMinute) override { m_quarterTempo = beatsPerMinute; }

    // Playback styles: every part and every track that takes styles shares the root's; new ones
    // too. Adding, removing or refreshing realises the tracks again.
    const CMidiStylesGroup& GetStyles() const { return *m_styles; }
    void AddStyle(std::shared_ptr<CMidiStyle> style);
    void RemoveStyle(int32_t code);
    void RefreshStyles();
    // The document's style preferences: swing while 8322 is on, the randomizer while 8323 is on
    // with the amounts of 8324 (time) and 8326 (velocity); a changed amount updates the randomizer
    // in place.
    void ApplyStylePreferences(const IPropertiesOwner& document);

    // Range selection over the parts; a start at or beyond the end selects the whole score.
    void SelectRange(int32_t start, int32_t end, uint32_t channelMask) override;

protected:
    int GetChildCount() const override { return GetPartCount(); }
    CMidiRangeSelectionObject* GetChild(int index) const override;

private:
    IMidiInstrumentHost* m_document = nullptr;
    CMidiInstrumentList* m_ownInstrumentList = nullptr;
    uint8_t m_nativeSound = 0;
    int32_t m_ticksPerQuarter = kDefaultTicksPerQuarter;
    int32_t m_smfFormat = 1;
    uint8_t m_assignmentLock = 0;
    std::vector<std::unique_ptr<CMidiPart>> m_parts;
    TMidiIdIndex<CMidiPart> m_partIds;
    CMidiTempo* m_defaultTempo = nullptr;
    // The default tempo while it stands in no measure.
    std::unique_ptr<CMidiTempo> m_unplacedDefaultTempo;
    uint16_t m_deviceVolumes[2][kDeviceCount];
    int32_t m_transposition = 0;
    int32_t m_snapGrid = 1;
    int32_t m_snapCommand = 22404;
    int32_t m_playStart = -1;
    int32_t m_playRangeFirst = 0;
    int32_t m_playRangeLast = 0;
    uint8_t m_wholeScore = 1;
    uint8_t m_loop = 0;
    uint8_t m_readingFile = 0;
    int32_t m_quarterTempo = 120;
    std::unique_ptr<CMidiStylesGroup> m_styles;
};
