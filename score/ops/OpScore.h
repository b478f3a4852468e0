#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"
#include "score/tables/DrumStyleList.h"
#include "score/tables/ETextStyleMgr.h"
#include "score/tables/InstrumentTemplateTable.h"

class CPart;
class CScore;

// Base of the atoms on score-wide settings: they keep the score itself (it lives as long as its
// document), use no id path and always succeed.
class COpScoreBase : public CScoreAtomOperation {
public:
    // The score stays the one the atom was made for.
    void SetContext(IAtomContext* context) override {}

protected:
    explicit COpScoreBase(CScore* score) : m_target(score) { SetScore(score); }
    CScore* m_target;
};

// The score's default tempo: note value, dots, beats per minute.
class COpScoreDefaultTempo : public COpScoreBase {
public:
    COpScoreDefaultTempo(CScore* score, int32_t noteValue, int32_t dots, int32_t beatsPerMinute);

    // The old values are read from the score when the inverse is made.
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    int32_t m_noteValue;
    int32_t m_dots;
    int32_t m_beatsPerMinute;
    int32_t m_oldNoteValue = 4;
    int32_t m_oldDots = 0;
    int32_t m_oldBeatsPerMinute = 120;
};

// A numbered score parameter (only 0, the score flag, is stored).
class COpScoreParam : public COpScoreBase {
public:
    COpScoreParam(CScore* score, int32_t index, int32_t value);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    int32_t m_index;
    int32_t m_new;
    int32_t m_old;
};

// The score's title and second header text.
class COpScoreTitleComposer : public COpScoreBase {
public:
    COpScoreTitleComposer(CScore* score, const std::string& title, const std::string& subtitle);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    std::string m_title;
    std::string m_subtitle;
    std::string m_oldTitle;
    std::string m_oldSubtitle;
};

// Replaces the instrument-template table of the score with a copy of another.
class COpScoreVoicesChange : public COpScoreBase {
public:
    COpScoreVoicesChange(CScore* score, const CInstrumentTemplateTable& table);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    CInstrumentTemplateTable m_new;
    CInstrumentTemplateTable m_old;
};

// The automatic drum track: its style list and the part that plays it (none: id 0).
class COpScoreDrumTrack : public COpScoreBase {
public:
    COpScoreDrumTrack(CScore* score, const CDrumStyleList& styles, CPart* part);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    CDrumStyleList m_new;
    CDrumStyleList m_old;
    uint32_t m_newPartId;
    uint32_t m_oldPartId;
};

// Replaces the text styles of the score.
class COpScoreTextStylesChange : public TSwapAtom<COpScoreTextStylesChange, CETextStyleMgr> {
public:
    COpScoreTextStylesChange(CScore* score, const CETextStyleMgr& styles);
    explicit COpScoreTextStylesChange(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CScore* score, const CETextStyleMgr& styles);

    bool Apply() override;
};
