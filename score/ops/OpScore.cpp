/*
 * Changes settings of the whole score so that they can be undone. Each atom reads the current
 * setting as its old value when constructed, and Apply writes the new one. An inverse written out
 * here is a fresh atom that takes the old value as its new one and reads the score again, so it
 * has to be made after Apply. A null score counts as success, except for the text styles, which
 * report failure.
 */
#include "score/ops/OpScore.h"

#include "score/containers/Part.h"
#include "score/containers/Score.h"

COpScoreDefaultTempo::COpScoreDefaultTempo(CScore* score, int32_t noteValue, int32_t dots, int32_t beatsPerMinute)
    : COpScoreBase(score), m_noteValue(noteValue), m_dots(dots), m_beatsPerMinute(beatsPerMinute) {
    if (score != nullptr) score->GetTempoParams(m_oldNoteValue, m_oldDots, m_oldBeatsPerMinute);
}

// Going from 120 to 90 beats per minute, an inverse made after Apply gets 120 as its new value and
// reads 90 as its old one, so its own inverse restores 90. Made before Apply, it would hold 120
// twice.
std::unique_ptr<COperation> COpScoreDefaultTempo::MakeInverse() const {
    return std::make_unique<COpScoreDefaultTempo>(m_target, m_oldNoteValue, m_oldDots, m_oldBeatsPerMinute);
}

bool COpScoreDefaultTempo::Apply() {
    if (m_target != nullptr) {
        m_target->SetDefaultTempo(m_noteValue, m_dots, m_beatsPerMinute);
        // Has to follow the setter, or the refresh would run while the score still holds the old
        // tempo.
        m_target->RefreshMidiPartner();
    }
    return true;
}

COpScoreParam::COpScoreParam(CScore* score, int32_t index, int32_t value)
    : COpScoreBase(score), m_index(index), m_new(value), m_old(score != nullptr ? score->GetParam(index) : 0) {}

std::unique_ptr<COperation> COpScoreParam::MakeInverse() const {
    return std::make_unique<COpScoreParam>(m_target, m_index, m_old);
}

bool COpScoreParam::Apply() {
    if (m_target != nullptr) m_target->SetParam(m_index, m_new);
    return true;
}

COpScoreTitleComposer::COpScoreTitleComposer(CScore* score, const std::string& title, const std::string& subtitle)
    : COpScoreBase(score), m_title(title), m_subtitle(subtitle) {
    if (score != nullptr) {
        m_oldTitle = score->GetTitle();
        m_oldSubtitle = score->GetSubtitle();
    }
}

std::unique_ptr<COperation> COpScoreTitleComposer::MakeInverse() const {
    return std::make_unique<COpScoreTitleComposer>(m_target, m_oldTitle, m_oldSubtitle);
}

bool COpScoreTitleComposer::Apply() {
    if (m_target != nullptr) {
        m_target->SetTitle(m_title);
        m_target->SetSubtitle(m_subtitle);
    }
    return true;
}

COpScoreTextStylesChange::COpScoreTextStylesChange(CScore* score, const CETextStyleMgr& styles)
    : TSwapAtom(score != nullptr ? score->GetTextStyles() : CETextStyleMgr(), styles, {}) {
    SetScore(score);
}

bool COpScoreTextStylesChange::Execute(CScore* score, const CETextStyleMgr& styles) {
    if (score == nullptr) return false;
    score->SetTextStyles(styles);
    return true;
}

bool COpScoreTextStylesChange::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetScore(), m_new);
}

COpScoreVoicesChange::COpScoreVoicesChange(CScore* score, const CInstrumentTemplateTable& table)
    : COpScoreBase(score), m_new(table) {
    if (score != nullptr) m_old = score->GetInstrumentTemplates();
}

std::unique_ptr<COperation> COpScoreVoicesChange::MakeInverse() const {
    return std::make_unique<COpScoreVoicesChange>(m_target, m_old);
}

bool COpScoreVoicesChange::Apply() {
    if (m_target != nullptr) m_target->SetInstrumentTemplates(m_new);
    return true;
}

COpScoreDrumTrack::COpScoreDrumTrack(CScore* score, const CDrumStyleList& styles, CPart* part)
    : COpScoreBase(score), m_new(styles), m_newPartId(part != nullptr ? part->GetId() : 0), m_oldPartId(0) {
    // Parts are kept by id, 0 meaning none, and looked up again on use, so the atom never holds a
    // pointer to a part that may be gone by then.
    if (score == nullptr) return;
    m_old = score->GetDrumStyles();
    if (CPart* old = score->GetAutoDrumPart()) m_oldPartId = old->GetId();
}

std::unique_ptr<COperation> COpScoreDrumTrack::MakeInverse() const {
    // The constructor wants a part, so the stored id is turned back into one; id 0 skips the
    // lookup and stays 0 in the inverse.
    CPart* part = m_target != nullptr && m_oldPartId != 0 ? m_target->FindPartById(m_oldPartId) : nullptr;
    return std::make_unique<COpScoreDrumTrack>(m_target, m_old, part);
}

bool COpScoreDrumTrack::Apply() {
    if (m_target == nullptr) return true;
    m_target->SetAutoDrums(m_new, m_newPartId != 0 ? m_target->FindPartById(m_newPartId) : nullptr);
    return true;
}
