#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "score/symbols/base/Chunk.h"
#include "score/containers/MeasureExtraRecord.h"

class CDurationChunk;
class CTieChunkData;
class CUndoTransaction;

// Abstract base of the two notehead kinds: a head on a stem and a fret number on a tablature stem.
// A head has no place of its own in the measure: its stem's vertical event gives time and x.
class CNoteBaseChunk : public CChunk {
public:
    static constexpr int32_t kDefaultVelocity = 85;

    CNoteBaseChunk(uint32_t tag, uint32_t id);
    ~CNoteBaseChunk() override;

    virtual CDurationChunk* GetStem() const = 0;
    virtual void SetStem(CDurationChunk* stem) = 0;
    // The stem lets go of the head and hands it to the caller; null when the head is on no stem.
    [[nodiscard]] virtual std::unique_ptr<CNoteBaseChunk> RemoveFromStem() = 0;
    virtual int32_t GetParam(int32_t index) const = 0;
    virtual void SetParam(int32_t index, int32_t value) = 0;
    virtual int32_t GetMidiKey(bool own) const = 0;
    virtual CNoteBaseChunk* GetNextTiedNote() const { return nullptr; }
    virtual CNoteBaseChunk* GetPrevTiedNote() const { return nullptr; }
    // 0 the tie arriving, 1 the tie leaving.
    virtual CTieChunkData* GetTie(int32_t direction) const { return nullptr; }
    virtual void SetMidiKeyUndoable(int32_t key, CUndoTransaction* transaction) {}
    virtual CTieChunkData* TieTo(CUndoTransaction* transaction, CNoteBaseChunk* head, bool hidden,
                                 int32_t curve) {
        return nullptr;
    }
    virtual CTieChunkData* TieToDefaultCurve(CUndoTransaction* transaction, CNoteBaseChunk* head,
                                             bool hidden) {
        return nullptr;
    }
    virtual bool IsGrace() const { return false; }

    // A head counts as marked when it or its stem is.
    bool IsMarked() const override;
    // A head is hidden with its stem.
    bool IsHidden() const override;
    // The stem's voice, -1 without a stem.
    int32_t GetVoice() const override;

    // The velocity and the MIDI key are a byte each in the file and here: 0 to 255.
    int32_t GetStoredVelocity() const { return m_velocity; }
    void SetStoredVelocity(int32_t velocity) { m_velocity = ToByte(velocity); }
    int32_t GetCachedMidiKey() const { return m_midiKey; }
    // The MIDI key the head plays: its written key moved by the transposition shift of the measure
    // its tie chain starts in (a chain sounds one key), 0..127.
    int32_t GetPlayedKey() const;
    // The written key of a head that plays the given key.
    int32_t WrittenKeyOf(int32_t playedKey) const;
    void RefreshMidiKey() { m_midiKey = ToByte(GetMidiKey(false)); }
    // Empty (page -1) unless one was set: only recognised heads carry one.
    const TMeasureExtraRecord& GetSourceRect() const;
    void SetSourceRect(const TMeasureExtraRecord& rect);

protected:
    // A value brought into 0 to 255.
    static uint8_t ToByte(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

    // Made by the first rectangle other than the empty one, so that a head entered by hand stays
    // small.
    std::unique_ptr<TMeasureExtraRecord> m_sourceRect;
    uint8_t m_velocity = kDefaultVelocity;
    uint8_t m_midiKey = 0;
};
