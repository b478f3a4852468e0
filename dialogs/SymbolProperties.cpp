#include "dialogs/SymbolProperties.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "dialogs/DynaChunkPropDlg.h"
#include "dialogs/GotoDlg.h"
#include "dialogs/NotePropertiesDlg.h"
#include "dialogs/SignaturePropertyDlgs.h"
#include "dialogs/SpannerPropertyDlgs.h"
#include "dialogs/TempoDlg.h"
#include "dialogs/PropertyDlgSupport.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/ScoreAtomContext.h"
#include "score/ops/StepNames.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

TSymbolPropertiesResult Ran(bool changed, bool voiceTimes) {
    TSymbolPropertiesResult result;
    result.opened = true;
    result.changed = changed;
    result.voiceTimes = changed && voiceTimes;
    return result;
}

// The score the transaction's atoms act on; null when it offers none.
CScore* ScoreOf(CUndoTransaction* transaction) {
    if (transaction == nullptr) return nullptr;
    IAtomContext* context =
        transaction->GetContextOverride() != nullptr ? transaction->GetContextOverride() : transaction->GetDocument();
    auto* scores = dynamic_cast<IScoreAtomContext*>(context);
    return scores != nullptr ? scores->GetAtomScore() : nullptr;
}

// The objects a dialog edits, by id and tag: whatever runs while the dialog is open may delete
// them. Afterwards each is looked up again in the score; nothing is applied when one is gone.
class TEditedObjects {
public:
    TEditedObjects(CUndoTransaction* transaction, std::initializer_list<const CScoreObject*> objects)
        : m_score(ScoreOf(transaction)) {
        for (const CScoreObject* object : objects) {
            if (object != nullptr) m_objects.push_back({object, object->GetId(), object->GetTag()});
        }
    }
    // Without a score to look in, the objects are taken as they are.
    bool AreThere() const {
        if (m_score == nullptr) return true;
        TObjectList list;
        m_score->CollectInto(list);
        for (const TEntry& entry : m_objects) {
            const bool found = std::any_of(list.begin(), list.end(), [&entry](const CScoreObject* object) {
                return object == entry.object && object->GetId() == entry.id && object->GetTag() == entry.tag;
            });
            if (!found) return false;
        }
        return true;
    }

private:
    struct TEntry {
        const CScoreObject* object;
        uint32_t id;
        uint32_t tag;
    };
    CScore* m_score;
    std::vector<TEntry> m_objects;
};

// The spanner data of a spanner's segment or end, null for another symbol.
CLongChunkData* SpannerOf(CChunk* symbol) {
    if (auto* segment = dynamic_cast<CLongChunk*>(symbol)) return segment->GetData();
    if (auto* end = dynamic_cast<CLongChunkEnd*>(symbol)) return end->GetData();
    return nullptr;
}

bool HasSpannerProperties(const CLongChunkData* data) {
    if (data == nullptr) return false;
    switch (data->GetTag()) {
        case CHairpinChunkData::kTag:
        case CCrescendoChunkData::kTag:
        case CSlurChunkData::kTag:
        case CTrillChunkData::kTag:
        case CTupletChunkData::kTag:
            return true;
        case CAccelerandoChunkData::kTag:
            return data->GetKind() == 3 || data->GetKind() == 4 || data->GetKind() == 9;
        default:
            return false;
    }
}

// A range dialog run: filled, shown, applied on OK while the symbol is still there.
template <class TData, class FSetup, class FApply>
TSymbolPropertiesResult RunRangeDialog(CUndoTransaction* transaction, TData& data, FSetup&& setup, FApply&& apply) {
    const TEditedObjects edited(transaction, {&data});
    CDynaChunkPropDlg dialog;
    setup(dialog, data);
    if (dialog.DoModal() != IDOK || !edited.AreThere()) return Ran(false, false);
    return Ran(apply(dialog, data), false);
}

TSymbolPropertiesResult EditSpannerProperties(CUndoTransaction* transaction, CLongChunkData& data,
                                              IPropertiesOwner* settings) {
    switch (data.GetTag()) {
        case CHairpinChunkData::kTag:
            return RunRangeDialog(
                transaction,
                static_cast<CDynamicsChunkData&>(data),
                [settings](CDynaChunkPropDlg& d, CDynamicsChunkData& x) { SetupHairpinDialog(d, x, settings); },
                [&](CDynaChunkPropDlg& d, CDynamicsChunkData& x) { return ApplyHairpinProperties(transaction, x, d, settings); });
        case CCrescendoChunkData::kTag:
            return RunRangeDialog(
                transaction,
                static_cast<CDynamicsChunkData&>(data),
                [settings](CDynaChunkPropDlg& d, CDynamicsChunkData& x) { SetupCrescendoWordDialog(d, x, settings); },
                [&](CDynaChunkPropDlg& d, CDynamicsChunkData& x) {
                    return ApplyCrescendoWordProperties(transaction, x, d, settings);
                });
        case CSlurChunkData::kTag:
            return RunRangeDialog(
                transaction,
                static_cast<CSlurChunkData&>(data),
                [settings](CDynaChunkPropDlg& d, CSlurChunkData& x) { SetupSlurDialog(d, x, settings); },
                [&](CDynaChunkPropDlg& d, CSlurChunkData& x) { return ApplySlurProperties(transaction, x, d, settings); });
        case CAccelerandoChunkData::kTag:
            return RunRangeDialog(
                transaction,
                static_cast<CAccelerandoChunkData&>(data),
                [settings](CDynaChunkPropDlg& d, CAccelerandoChunkData& x) { SetupAccelerandoDialog(d, x, settings); },
                [&](CDynaChunkPropDlg& d, CAccelerandoChunkData& x) {
                    return ApplyAccelerandoProperties(transaction, x, d, settings);
                });
        case CTrillChunkData::kTag: {
            auto& trill = static_cast<CTrillChunkData&>(data);
            const TEditedObjects edited(transaction, {&trill});
            CTrillPropDlg dialog(settings);
            dialog.m_level = trill.GetPermutationLevel();
            if (dialog.DoModal() != IDOK || !edited.AreThere()) return Ran(false, false);
            return Ran(ApplyTrillProperties(transaction, trill, dialog), false);
        }
        case CTupletChunkData::kTag: {
            auto& tuplet = static_cast<CTupletChunkData&>(data);
            const TEditedObjects edited(transaction, {&tuplet});
            CTupletPropertiesDlg dialog;
            dialog.SetFromTuplet(tuplet);
            if (dialog.DoModal() != IDOK || !edited.AreThere()) return Ran(false, false);
            return Ran(ApplyTupletProperties(transaction, tuplet, dialog), true);
        }
        default:
            return {};
    }
}

}  // namespace

TSymbolPropertiesResult EditAlternativeEnding(CUndoTransaction* transaction, CBarlineChunk& barline) {
    const TEditedObjects edited(transaction, {&barline});
    CAltEndRepDlg dialog(static_cast<uint32_t>(barline.GetEndings()) & 0xFFu);
    if (dialog.DoModal() != IDOK || transaction == nullptr || !edited.AreThere()) return Ran(false, false);
    const auto endings = static_cast<int32_t>(dialog.GetMask());
    if (endings == barline.GetEndings()) return Ran(false, false);
    transaction->Begin(kStepInsertAltRepeat);
    barline.SetEndingsUndoable(transaction, endings);
    transaction->Commit();
    return Ran(true, false);
}

bool HasSymbolProperties(const CChunk* symbol) {
    if (symbol == nullptr) return false;
    if (HasSpannerProperties(SpannerOf(const_cast<CChunk*>(symbol)))) return true;
    switch (symbol->GetTag()) {
        case CNoteChunk::kTag:
        case CStemChunk::kTag:
        case CRestChunk::kTag:
        case CKeySignatureChunk::kTag:
        case CTimeSignatureChunk::kTag:
        case CBarlineChunk::kTag:
        case CDynaSymbolChunk::kTag:
        case CTempoSymbolChunk::kTag:
        case CArpeggioChunk::kTag:
            return true;
        case CTempoMarkChunk::kTag:
            // A mark made from a MIDI tempo event is not shown and opens nothing.
            return static_cast<const CTempoMarkChunk*>(symbol)->IsShown();
        default:
            return false;
    }
}

TSymbolPropertiesResult EditSymbolProperties(CUndoTransaction* transaction, CChunk* symbol, IPropertiesOwner* settings,
                                             const SymbolEdits::TFollowUps& followUps) {
    if (!HasSymbolProperties(symbol)) return {};
    if (CLongChunkData* data = SpannerOf(symbol); HasSpannerProperties(data))
        return EditSpannerProperties(transaction, *data, settings);
    switch (symbol->GetTag()) {
        case CTempoMarkChunk::kTag: {
            auto& mark = static_cast<CTempoMarkChunk&>(*symbol);
            const TEditedObjects edited(transaction, {&mark});
            CTempoDlg dialog;
            mark.GetTempo(dialog.m_beatUnit, dialog.m_dots, dialog.m_tempo);
            // Every ending but Cancel applies.
            if (dialog.DoModal() == IDCANCEL || !edited.AreThere()) return Ran(false, false);
            return Ran(ApplyTempoMarkProperties(transaction, mark, dialog), false);
        }
        case CArpeggioChunk::kTag: {
            auto& arpeggio = static_cast<CArpeggioChunk&>(*symbol);
            const TEditedObjects edited(transaction, {&arpeggio});
            CArpeggioPropDlg dialog(settings);
            dialog.m_position = CArpeggioPropDlg::PositionOfStyle(arpeggio.GetSpread());
            if (dialog.DoModal() != IDOK || !edited.AreThere()) return Ran(false, false);
            return Ran(ApplyArpeggioProperties(transaction, arpeggio, dialog, settings), false);
        }
        case CNoteChunk::kTag:
        case CStemChunk::kTag:
        case CRestChunk::kTag: {
            CStemPropDlg dialog(settings);
            auto* note = dynamic_cast<CNoteChunk*>(symbol);
            CDurationChunk* rhythmic = note != nullptr ? note->GetStemChunk() : dynamic_cast<CDurationChunk*>(symbol);
            // A stem touched beside its only notehead edits that note.
            auto* stem = dynamic_cast<CStemChunk*>(rhythmic);
            if (note == nullptr && stem != nullptr && stem->GetNoteCount() == 1) note = stem->GetNoteAt(0);
            if (!dialog.SetSymbol(rhythmic, note)) return {};
            const TEditedObjects edited(transaction, {rhythmic, note});
            if (dialog.DoModal() != IDOK || !edited.AreThere()) return Ran(false, false);
            return Ran(ApplyNoteProperties(transaction, dialog, settings, followUps), true);
        }
        case CKeySignatureChunk::kTag: {
            auto& key = static_cast<CKeySignatureChunk&>(*symbol);
            const TEditedObjects edited(transaction, {&key});
            CKeySignaturePropertiesDlg dialog;
            dialog.SetFromKey(key);
            if (dialog.DoModal() != IDOK || !edited.AreThere()) return Ran(false, false);
            return Ran(ApplyKeySignatureProperties(transaction, key, dialog.m_index, dialog.m_noCourtesy), true);
        }
        case CTimeSignatureChunk::kTag: {
            auto& signature = static_cast<CTimeSignatureChunk&>(*symbol);
            const TEditedObjects edited(transaction, {&signature});
            CTimeSignaturePropertiesDlg dialog;
            dialog.SetFromSignature(signature);
            if (dialog.DoModal() != IDOK || !edited.AreThere()) return Ran(false, false);
            return Ran(ApplyTimeSignatureProperties(transaction, signature, dialog.m_numerator, dialog.m_beatValue,
                                                    dialog.m_noCourtesy),
                       true);
        }
        case CBarlineChunk::kTag: {
            auto& barline = static_cast<CBarlineChunk&>(*symbol);
            const TEditedObjects edited(transaction, {&barline});
            CBarlinePropertiesDlg dialog;
            dialog.SetFromBarline(barline);
            // A barline that ends its line has nothing to split.
            dialog.m_splitEnabled = CanSplitSystemAt(barline);
            if (dialog.DoModal() != IDOK || !edited.AreThere()) return Ran(false, false);
            return Ran(ApplyBarlineProperties(transaction, barline, dialog), true);
        }
        case CDynaSymbolChunk::kTag: {
            auto& mark = static_cast<CDynaSymbolChunk&>(*symbol);
            const TEditedObjects edited(transaction, {&mark});
            CDynaChunkPropDlg dialog;
            SetupDynamicMarkDialog(dialog, mark, settings);
            if (dialog.DoModal() != IDOK || !edited.AreThere()) return Ran(false, false);
            return Ran(ApplyDynamicMarkProperties(transaction, mark, dialog, settings), false);
        }
        case CTempoSymbolChunk::kTag: {
            auto& word = static_cast<CTempoSymbolChunk&>(*symbol);
            const TEditedObjects edited(transaction, {&word});
            CDynaChunkPropDlg dialog;
            const CScore* score = word.GetMeasure() != nullptr ? word.GetMeasure()->GetScore() : nullptr;
            SetupTempoWordDialog(dialog, word, score, settings);
            if (dialog.DoModal() != IDOK || !edited.AreThere()) return Ran(false, false);
            return Ran(ApplyTempoWordProperties(transaction, word, dialog, settings), false);
        }
        default:
            return {};
    }
}
