#include "dialogs/SymbolProperties.h"

#include "dialogs/DynaChunkPropDlg.h"
#include "dialogs/NotePropertiesDlg.h"
#include "dialogs/SignaturePropertyDlgs.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/symbols/BarlineChunk.h"
#include "score/symbols/DynaSymbolChunk.h"
#include "score/symbols/KeySignatureChunk.h"
#include "score/symbols/NoteChunk.h"
#include "score/symbols/RestChunk.h"
#include "score/symbols/StemChunk.h"
#include "score/symbols/TempoSymbolChunk.h"
#include "score/symbols/TimeSignatureChunk.h"

namespace {

TSymbolPropertiesResult Ran(bool changed, bool voiceTimes) {
    TSymbolPropertiesResult result;
    result.opened = true;
    result.changed = changed;
    result.voiceTimes = changed && voiceTimes;
    return result;
}

}  // namespace

bool HasSymbolProperties(const CChunk* symbol) {
    if (symbol == nullptr) return false;
    switch (symbol->GetTag()) {
        case CNoteChunk::kTag:
        case CStemChunk::kTag:
        case CRestChunk::kTag:
        case CKeySignatureChunk::kTag:
        case CTimeSignatureChunk::kTag:
        case CBarlineChunk::kTag:
        case CDynaSymbolChunk::kTag:
        case CTempoSymbolChunk::kTag:
            return true;
        default:
            return false;
    }
}

TSymbolPropertiesResult EditSymbolProperties(CUndoTransaction* transaction, CChunk* symbol, IPropertiesOwner* settings) {
    if (!HasSymbolProperties(symbol)) return {};
    switch (symbol->GetTag()) {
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
            if (dialog.DoModal() != IDOK) return Ran(false, false);
            return Ran(ApplyDynamicMarkProperties(transaction, mark, dialog, settings), false);
        }
        case CTempoSymbolChunk::kTag: {
            auto& word = static_cast<CTempoSymbolChunk&>(*symbol);
            CDynaChunkPropDlg dialog;
            const CScore* score = word.GetMeasure() != nullptr ? word.GetMeasure()->GetScore() : nullptr;
            SetupTempoWordDialog(dialog, word, score, settings);
            if (dialog.DoModal() != IDOK) return Ran(false, false);
            return Ran(ApplyTempoWordProperties(transaction, word, dialog, settings), false);
        }
        default:
            return {};
    }
}
