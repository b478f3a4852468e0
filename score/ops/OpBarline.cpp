/*
 * Changes the ending brackets, ending sets and numbered parameters of a barline as swap atoms. A
 * barline is addressed by its part and its own id, not through a measure, and Apply searches the
 * part's columns for that id. The two ending atoms then renumber the part's measures; the
 * parameter atom does not.
 */
#include "score/ops/OpBarline.h"

#include "score/symbols/signatures/BarlineChunk.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

namespace {

// The barline of the part with that id: the start barline of a column or the last column's end one.
CBarlineChunk* FindBarlineById(CPart* part, uint32_t id) {
    CSystemManager* manager = part->GetSystemManager();
    if (manager == nullptr) return nullptr;
    // The scan compares ids, not positions, so the barline is still found after columns before it
    // were added or removed. Empty columns are skipped.
    for (int32_t i = 0; i < manager->GetSystemCount(); ++i) {
        CSystem* column = manager->GetSystem(i);
        if (column == nullptr) continue;
        for (bool start : {true, false}) {
            CBarlineChunk* barline = column->GetBarline(start);
            if (barline != nullptr && barline->GetId() == id) return barline;
        }
    }
    return nullptr;
}

}  // namespace

// ---- COpBarlineBase

COpBarlineBase::COpBarlineBase(CBarlineChunk* barline) {
    Ids()[kLevelChunk] = barline->GetId();
    // A barline between two columns takes its part from the right one. Without a right column it
    // falls back to the left, and with neither the barline itself is asked for the part.
    CSystem* column =
        barline->GetRightColumn() != nullptr ? barline->GetRightColumn() : barline->GetLeftColumn();
    CPart* part = column != nullptr ? column->GetPart() : barline->GetPart();
    if (part != nullptr) SetPathFromPart(part, Ids(), Objects());
}

CBarlineChunk* COpBarlineBase::FindBarline() {
    if (!ResolveTargets()) return nullptr;
    CPart* part = GetPathObject<CPart>(kLevelPart);
    if (part == nullptr) return nullptr;
    return FindBarlineById(part, GetId(kLevelChunk));
}

void COpBarlineBase::UpdateMeasureNumbers(CPart* part) {
    if (part == nullptr) return;
    if (CSystemManager* manager = part->GetSystemManager()) manager->UpdateMeasureNumbers();
}

// ---- COpBarlineAltRepeatEnd

COpBarlineAltRepeatEnd::COpBarlineAltRepeatEnd(CBarlineChunk* barline, bool closes)
    : TSwapAtom(barline->GetEndingCloses() ? 1 : 0, closes ? 1 : 0, {}, barline) {}

bool COpBarlineAltRepeatEnd::Apply() {
    CBarlineChunk* barline = FindBarline();
    if (barline == nullptr) return false;
    barline->SetEndingCloses(m_new != 0);
    // Renumbering follows the setter so that the count sees the new value.
    UpdateMeasureNumbers(GetPathObject<CPart>(kLevelPart));
    return true;
}

// ---- COpBarlineAltRepeatNum

COpBarlineAltRepeatNum::COpBarlineAltRepeatNum(CBarlineChunk* barline, int32_t endings)
    : TSwapAtom(barline->GetEndings(), endings, {}, barline) {}

bool COpBarlineAltRepeatNum::Apply() {
    CBarlineChunk* barline = FindBarline();
    if (barline == nullptr) return false;
    barline->SetEndings(m_new);
    UpdateMeasureNumbers(GetPathObject<CPart>(kLevelPart));
    return true;
}

// ---- COpBarlineParam

COpBarlineParam::COpBarlineParam(CBarlineChunk* barline, int index, int32_t value)
    : TSwapAtom(barline->GetParam(index), value, index, barline) {}

bool COpBarlineParam::Execute(CBarlineChunk* barline, int index, int32_t value) {
    // Apply passes FindBarline's result straight on, so this test is what turns a lost barline
    // into false.
    if (barline == nullptr) return false;
    barline->SetParam(index, value);
    return true;
}

bool COpBarlineParam::Apply() { return Execute(FindBarline(), m_key, m_new); }
