#pragma once

#include <memory>

#include <cstdint>
#include <string>
#include <vector>

#include "score/symbols/spanners/LongChunkData.h"

class CBeamChunkData;
class CDurationChunk;

// A tuplet ('tup-'): the rhythmic chunks of its voice (or of all voices) between its anchors
// ('tup[' and 'tup]') play actual notes in the time of normal ones (3:2 at construction). The
// members are collected from the vertical events between the anchors and never stored; each
// member lists the tuplet too. One segment ('tup~') per measure draws the bracket.
class CTupletChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = 0x7475702D;  // 'tup-'
    static constexpr int32_t kInitialHeight = 0x08801000;
    // File versions from which the voice and the bracket heights are stored.
    static constexpr uint16_t kVersionVoice = 524;
    static constexpr uint16_t kVersionBracketHeights = 514;
    // Bracket styles (document preference 8208) and the inside-bracket flag (8209).
    enum EStyle : int32_t { kStyleFlat = 0, kStyleBeamed = 1, kStyleRound = 2, kStyleNone = 3 };
    static constexpr uint32_t kPreferenceStyle = 8208;
    static constexpr uint32_t kPreferenceInsideBracket = 8209;
    // Palette tools of the ratios.
    static constexpr int32_t kToolDuplet = 16498;
    static constexpr int32_t kToolTriplet = 16499;
    static constexpr int32_t kToolQuadruplet = 16500;
    static constexpr int32_t kToolQuintuplet = 16501;
    static constexpr int32_t kToolSextuplet = 16502;
    static constexpr int32_t kToolCustom = 16503;
    static constexpr int32_t kToolSeptuplet = 16561;

    explicit CTupletChunkData(uint32_t id);
    ~CTupletChunkData() override;

    // A new tuplet between two places of a staff with its anchors; through the transaction's atoms
    // when it records, else directly.
    static CTupletChunkData* CreateTuplet(CUndoTransaction* transaction, CMeasure* startMeasure, int32_t startPosition,
                                          CMeasure* endMeasure, int32_t endPosition);
    // "%d" labels of the standard ratios, else "%i:%i" (actual, then normal).
    static std::string FormatRatioText(int32_t normal, int32_t actual);

    // Spanner.
    void Read(CEnfReader& reader) override;
    bool IsComplete() const override { return true; }
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void WriteBody(CEnfWriter& writer) override;
    int32_t GetVoice() const override { return m_voice; }
    void SetVoice(int32_t voice) override;
    int32_t GetEndExtension(int32_t staffSpace) const override;
    void CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;
    void OnVoiceChanged() override;
    void RefreshMembers() override { RebuildMembers(); }
    int32_t GetMemberCount() const override { return int32_t(m_members.size()); }
    bool StartsAtEvent(const CVerticalEventChunk* event) const override;
    bool EndsAtEvent(const CVerticalEventChunk* event) const override;

    // Ratio and label.
    void SetRatio(int32_t actual, int32_t normal, const std::string& text);
    bool SetDataUndoable(CUndoTransaction* transaction, int32_t actual, int32_t normal, const std::string& text);
    // 2..10: the standard ratio of n notes and its label; other values change nothing.
    void SetStandardRatio(int32_t n);
    int32_t GetActualCount() const { return m_actual; }
    int32_t GetNormalCount() const { return m_normal; }
    const std::string& GetText() const { return m_text; }
    int32_t GetCheckedTool() const;

    // Bracket heights: end 0 the start, 1 the end.
    void SetBracketHeight(int32_t end, int32_t height);
    int32_t GetBracketHeight(int32_t end) const;
    bool SetBracketHeightUndoable(CUndoTransaction* transaction, int32_t end, int32_t height);
    // The height the bracket has at its end under the document's style.
    int32_t GetDrawnEndHeight() const;
    int32_t GetStyle() const;
    bool IsInsideBracket() const;

    // Membership; a member also lists the tuplet (CDurationChunk::AddTuplet).
    void AddMember(CDurationChunk* chunk);
    void RemoveMember(CDurationChunk* chunk);
    const std::vector<CDurationChunk*>& GetMembers() const { return m_members; }
    void ClearMembers();
    // The chunks of the voice in the vertical events from the start anchor up to the end anchor.
    void RebuildMembers();
    CDurationChunk* GetNextMember(const CDurationChunk* chunk) const;
    CDurationChunk* GetPreviousMember(const CDurationChunk* chunk) const;
    CDurationChunk* GetFirstMemberChunk() const { return m_members.empty() ? nullptr : m_members.front(); }
    CDurationChunk* GetLastMemberChunk() const { return m_members.empty() ? nullptr : m_members.back(); }
    // Whether one beam runs exactly over the members (over the 'stem' members only when asked).
    bool CoversWholeBeam(bool stemsOnly, CBeamChunkData** beam) const;
    // Two characters per member: value letter (upper case for notes, lower for rests), then dots.
    std::string GetRhythmSignature() const;

    // A level bracket clear of the members, above or below them.
    void PlaceBracket(CUndoTransaction* transaction);
    // Takes the voice of the outermost member and widens the tuplet over whole beams.
    void FitToBeams();

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;

private:
    int32_t MiddleHeight() const;
    // Moves an anchor directly to a position of its measure.
    static void MoveAnchor(CLongChunkEnd* anchor, int64_t position);

    std::vector<CDurationChunk*> m_members;
    int32_t m_actual = 3;
    int32_t m_normal = 2;
    std::string m_text = "3";
    int32_t m_voice = -1;
    int32_t m_startHeight = kInitialHeight;
    int32_t m_endHeight = kInitialHeight;
};
