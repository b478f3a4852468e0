#include "dialogs/SymbolProperties.h"

#include "dialogs/DynaChunkPropDlg.h"
#include "dialogs/NotePropertiesDlg.h"
#include "dialogs/SignaturePropertyDlgs.h"
#include "dialogs/SpannerPropertyDlgs.h"
#include "dialogs/TempoDlg.h"
#include "dialogs/PropertyDlgSupport.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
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

// Where a symbol is found again after a modal run: nothing is held across it.
struct TSymbolRef {
    CScore* score = nullptr;
    uint32_t tag = 0;
    uint32_t id = 0;
    bool spanner = false;
};

TSymbolRef RefOf(CLongChunkData& data) {
    CStaff* staff = data.GetStaff();
    CPart* part = staff != nullptr ? staff->GetPart() : nullptr;
    return {part != nullptr ? part->GetScore() : nullptr, data.GetTag(), data.GetId(), true};
}

TSymbolRef RefOf(CMeasureChunk& chunk) { return {chunk.GetScore(), chunk.GetTag(), chunk.GetId(), false}; }

// The symbol of the reference, or null when it is gone.
template <class T>
T* Refind(const TSymbolRef& ref) {
    if (ref.score == nullptr) return nullptr;
    if (ref.spanner) {
        for (CLongChunkData* data : SpannersOf(*ref.score, ref.tag))
            if (data->GetId() == ref.id) return dynamic_cast<T*>(data);
        return nullptr;
    }
    T* found = nullptr;
    ForEachMeasureChunk(*ref.score, [&found, &ref](CMeasureChunk* chunk) {
        if (found == nullptr && chunk->GetTag() == ref.tag && chunk->GetId() == ref.id) found = dynamic_cast<T*>(chunk);
    });
    return found;
}

// A range dialog run: filled, shown, applied on OK to the symbol found again.
template <class TData, class FSetup, class FApply>
TSymbolPropertiesResult RunRangeDialog(TData& data, FSetup&& setup, FApply&& apply) {
    CDynaChunkPropDlg dialog;
    setup(dialog, data);
    const TSymbolRef ref = RefOf(data);
    if (dialog.DoModal() != IDOK) return Ran(false, false);
    TData* found = Refind<TData>(ref);
    if (found == nullptr) return Ran(false, false);
    return Ran(apply(dialog, *found), false);
}

TSymbolPropertiesResult EditSpannerProperties(CUndoTransaction* transaction, CLongChunkData& data,
                                              IPropertiesOwner* settings) {
    switch (data.GetTag()) {
        case CHairpinChunkData::kTag:
            return RunRangeDialog(
                static_cast<CDynamicsChunkData&>(data),
                [settings](CDynaChunkPropDlg& d, CDynamicsChunkData& x) { SetupHairpinDialog(d, x, settings); },
                [&](CDynaChunkPropDlg& d, CDynamicsChunkData& x) { return ApplyHairpinProperties(transaction, x, d, settings); });
        case CCrescendoChunkData::kTag:
            return RunRangeDialog(
                static_cast<CDynamicsChunkData&>(data),
                [settings](CDynaChunkPropDlg& d, CDynamicsChunkData& x) { SetupCrescendoWordDialog(d, x, settings); },
                [&](CDynaChunkPropDlg& d, CDynamicsChunkData& x) {
                    return ApplyCrescendoWordProperties(transaction, x, d, settings);
                });
        case CSlurChunkData::kTag:
            return RunRangeDialog(
                static_cast<CSlurChunkData&>(data),
                [settings](CDynaChunkPropDlg& d, CSlurChunkData& x) { SetupSlurDialog(d, x, settings); },
                [&](CDynaChunkPropDlg& d, CSlurChunkData& x) { return ApplySlurProperties(transaction, x, d, settings); });
        case CAccelerandoChunkData::kTag:
            return RunRangeDialog(
                static_cast<CAccelerandoChunkData&>(data),
                [settings](CDynaChunkPropDlg& d, CAccelerandoChunkData& x) { SetupAccelerandoDialog(d, x, settings); },
                [&](CDynaChunkPropDlg& d, CAccelerandoChunkData& x) {
                    return ApplyAccelerandoProperties(transaction, x, d, settings);
                });
        case CTrillChunkData::kTag: {
            auto& trill = static_cast<CTrillChunkData&>(data);
            CTrillPropDlg dialog(settings);
            dialog.m_level = trill.GetPermutationLevel();
            const TSymbolRef ref = RefOf(data);
            if (dialog.DoModal() != IDOK) return Ran(false, false);
            auto* found = Refind<CTrillChunkData>(ref);
            if (found == nullptr) return Ran(false, false);
            return Ran(ApplyTrillProperties(transaction, *found, dialog), false);
        }
        case CTupletChunkData::kTag: {
            auto& tuplet = static_cast<CTupletChunkData&>(data);
            CTupletPropertiesDlg dialog;
            dialog.SetFromTuplet(tuplet);
            const TSymbolRef ref = RefOf(data);
            if (dialog.DoModal() != IDOK) return Ran(false, false);
            auto* found = Refind<CTupletChunkData>(ref);
            if (found == nullptr) return Ran(false, false);
            return Ran(ApplyTupletProperties(transaction, *found, dialog), true);
        }
        default:
            return {};
    }
}

}  // namespace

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

TSymbolPropertiesResult EditSymbolProperties(CUndoTransaction* transaction, CChunk* symbol, IPropertiesOwner* settings) {
    if (!HasSymbolProperties(symbol)) return {};
    if (CLongChunkData* data = SpannerOf(symbol); HasSpannerProperties(data))
        return EditSpannerProperties(transaction, *data, settings);
    switch (symbol->GetTag()) {
        case CTempoMarkChunk::kTag: {
            auto& mark = static_cast<CTempoMarkChunk&>(*symbol);
            CTempoDlg dialog;
            mark.GetTempo(dialog.m_beatUnit, dialog.m_dots, dialog.m_tempo);
            const TSymbolRef ref = RefOf(mark);
            // Every ending but Cancel applies.
            if (dialog.DoModal() == IDCANCEL) return Ran(false, false);
            auto* found = Refind<CTempoMarkChunk>(ref);
            if (found == nullptr) return Ran(false, false);
            return Ran(ApplyTempoMarkProperties(transaction, *found, dialog), false);
        }
        case CArpeggioChunk::kTag: {
            auto& arpeggio = static_cast<CArpeggioChunk&>(*symbol);
            CArpeggioPropDlg dialog(settings);
            dialog.m_position = CArpeggioPropDlg::PositionOfStyle(arpeggio.GetSpread());
            if (dialog.DoModal() != IDOK) return Ran(false, false);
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
            if (dialog.DoModal() != IDOK) return Ran(false, false);
            return Ran(ApplyNoteProperties(transaction, dialog, settings), true);
        }
        case CKeySignatureChunk::kTag: {
            auto& key = static_cast<CKeySignatureChunk&>(*symbol);
            CKeySignaturePropertiesDlg dialog;
            dialog.SetFromKey(key);
            if (dialog.DoModal() != IDOK) return Ran(false, false);
            return Ran(ApplyKeySignatureProperties(transaction, key, dialog.m_index, dialog.m_noCourtesy), true);
        }
        case CTimeSignatureChunk::kTag: {
            auto& signature = static_cast<CTimeSignatureChunk&>(*symbol);
            CTimeSignaturePropertiesDlg dialog;
            dialog.SetFromSignature(signature);
            if (dialog.DoModal() != IDOK) return Ran(false, false);
            return Ran(ApplyTimeSignatureProperties(transaction, signature, dialog.m_numerator, dialog.m_beatValue,
                                                    dialog.m_noCourtesy),
                       true);
        }
        case CBarlineChunk::kTag: {
            auto& barline = static_cast<CBarlineChunk&>(*symbol);
            CBarlinePropertiesDlg dialog;
            dialog.SetFromBarline(barline);
            // Splitting a system at a barline is not offered yet.
            dialog.m_splitEnabled = false;
            if (dialog.DoModal() != IDOK) return Ran(false, false);
            return Ran(ApplyBarlineProperties(transaction, barline, dialog), true);
        }
        case CDynaSymbolChunk::kTag: {
            auto& mark = static_cast<CDynaSymbolChunk&>(*symbol);
            CDynaChunkPropDlg dialog;
            SetupDynamicMarkDialog(dialog, mark, settings);
            const TSymbolRef ref = RefOf(mark);
            if (dialog.DoModal() != IDOK) return Ran(false, false);
            auto* found = Refind<CDynaSymbolChunk>(ref);
            if (found == nullptr) return Ran(false, false);
            return Ran(ApplyDynamicMarkProperties(transaction, *found, dialog, settings), false);
        }
        case CTempoSymbolChunk::kTag: {
            auto& word = static_cast<CTempoSymbolChunk&>(*symbol);
            CDynaChunkPropDlg dialog;
            const CScore* score = word.GetMeasure() != nullptr ? word.GetMeasure()->GetScore() : nullptr;
            SetupTempoWordDialog(dialog, word, score, settings);
            const TSymbolRef ref = RefOf(word);
            if (dialog.DoModal() != IDOK) return Ran(false, false);
            auto* found = Refind<CTempoSymbolChunk>(ref);
            if (found == nullptr) return Ran(false, false);
            return Ran(ApplyTempoWordProperties(transaction, *found, dialog, settings), false);
        }
        default:
            return {};
    }
}
