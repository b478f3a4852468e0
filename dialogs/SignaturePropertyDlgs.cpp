/*
 * Three property dialogs and the functions that write their results into the score. A SetFrom
 * method copies the symbol's state into the public fields, OnInitDialog puts the fields into the
 * controls, OnOK reads the controls back, and an Apply function checks the values and changes the
 * symbol between Begin and Commit of one transaction. The dialogs do not change the score
 * themselves, so a cancelled one leaves it as it was. The Apply functions accept a null
 * transaction and then skip Begin and Commit.
 */
#include "dialogs/SignaturePropertyDlgs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/PartPages.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/ops/StepNames.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"

// The result -1 means either no such drop list or nothing selected; the range checks in the key
// and barline Apply functions turn it away.
int GetComboIndex(const CDialog& dialog, int id) {
    auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(id));
    return combo != nullptr ? combo->currentIndex() : -1;
}

void SetComboIndex(CDialog& dialog, int id, int index) {
    if (auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(id))) combo->setCurrentIndex(index);
}

void ShowDlgItem(CDialog& dialog, int id, bool show) {
    if (QWidget* control = dialog.GetDlgItem(id)) control->setVisible(show);
}

namespace {

// Hands the combo back so that a call can wrap AddDropList. The order of the entries matters,
// since the dialogs store indexes and not texts.
QComboBox* FillDropList(QComboBox* combo, std::initializer_list<const char*> entries) {
    for (const char* entry : entries) combo->addItem(QString::fromUtf8(entry));
    return combo;
}

}  // namespace

// ---- key signature

CKeySignaturePropertiesDlg::CKeySignaturePropertiesDlg() : CDialog("Key Signature properties", 186, 76) {}

// Three flats give 7 - 3 = 4 and two sharps 7 + 2 = 9. The clamp keeps the result within 0 to 14
// even for a count outside 0 to 7.
int CKeySignaturePropertiesDlg::IndexOfKey(int count, uint8_t kind) {
    const int n = std::clamp(count, 0, 7);
    return kind == CKeySignatureChunk::kFlats ? 7 - n : 7 + n;
}

void CKeySignaturePropertiesDlg::SetFromKey(const CKeySignatureChunk& key) {
    m_index = IndexOfKey(key.GetCount(), key.GetKind());
    // The sense is turned round: flag 0 on the signature is a ticked box here, and
    // ApplyKeySignatureProperties turns it back.
    m_noCourtesy = key.GetFlag() == 0;
}

void CKeySignaturePropertiesDlg::OnCreateControls() {
    AddStatic(0xFFFF, "Signature type:", {7, 9, 60, 10});
    // The texts must stay in the order IndexOfKey computes, with seven flats at 0, no accidentals
    // at 7 and seven sharps at 14.
    FillDropList(AddDropList(kType, {70, 7, 60, 13}), {"7b", "6b", "5b", "4b", "3b", "2b", "1b", "-", "1#", "2#",
                                                         "3#", "4#", "5#", "6#", "7#"});
    AddCheckBox(kNoCourtesy, "Don't show key change at the end of staff.", {7, 28, 172, 10});
    AddButton(IDOK, "OK", {74, 55, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {129, 55, 50, 14});
}

bool CKeySignaturePropertiesDlg::OnInitDialog() {
    SetComboIndex(*this, kType, std::clamp(m_index, 0, kEntries - 1));
    CheckDlgButton(kNoCourtesy, m_noCourtesy);
    return true;
}

void CKeySignaturePropertiesDlg::OnOK() {
    m_index = GetComboIndex(*this, kType);
    m_noCourtesy = IsDlgButtonChecked(kNoCourtesy);
    EndDialog(IDOK);
}

bool ApplyKeySignatureProperties(CUndoTransaction* transaction, CKeySignatureChunk& key, int index, bool noCourtesy) {
    // Tested before Begin, so a refused index opens no undo step.
    if (index < 0 || index >= CKeySignaturePropertiesDlg::kEntries) return false;
    // The reverse of IndexOfKey: index 4 gives flats and |4 - 7| = 3, index 9 gives sharps and 2.
    // Index 7 counts as sharps with a count of 0.
    const uint8_t kind = index < 7 ? CKeySignatureChunk::kFlats : CKeySignatureChunk::kSharps;
    const auto count = static_cast<uint8_t>(std::abs(index - 7));
    if (transaction != nullptr) transaction->Begin(kStepProperties);
    const bool changed = key.ChangeUndoable(transaction, count, kind, noCourtesy ? 0 : 1);
    if (transaction != nullptr) transaction->Commit();
    return changed;
}

// ---- time signature

CTimeSignaturePropertiesDlg::CTimeSignaturePropertiesDlg() : CDialog("Time Signature properties", 186, 76) {}

void CTimeSignaturePropertiesDlg::SetFromSignature(const CTimeSignatureChunk& signature) {
    m_numerator = signature.GetNumerator();
    m_beatValue = signature.GetBeatValue();
    m_noCourtesy = signature.GetFlag() == 0;
}

std::string CTimeSignaturePropertiesDlg::Format(int numerator, int beatValue) {
    // A beat value of 0 marks the signatures written as a letter, so it must be caught before the
    // number format would print "4/0".
    if (beatValue == 0) return numerator == 2 ? "C|" : "C";
    char text[32];
    std::snprintf(text, sizeof text, "%i/%i", numerator, beatValue);
    return text;
}

bool CTimeSignaturePropertiesDlg::Parse(const std::string& typed, int& numerator, int& beatValue) {
    // Blanks at both ends are cut first because the letter forms are compared as whole strings.
    // The casts to unsigned char are needed since isspace is undefined for negative values.
    size_t first = 0;
    size_t last = typed.size();
    while (first < last && std::isspace(static_cast<unsigned char>(typed[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(typed[last - 1]))) --last;
    const std::string text = typed.substr(first, last - first);
    if (text == "c" || text == "C") {
        numerator = 4;
        beatValue = 0;
        return true;
    }
    if (text == "c|" || text == "C|") {
        numerator = 2;
        beatValue = 0;
        return true;
    }
    // Whole numbers only, read with strtol's leading sign; anything after them is ignored.
    const auto readInt = [](const char* at, long& value) {
        // strtol leaves end at the start when it found no digits, which tells "no number" from a
        // typed 0. It skips leading blanks itself, so "3 / 4" reads as 3 over 4.
        char* end = nullptr;
        value = std::strtol(at, &end, 10);
        return end != at;
    };
    long top = 0;
    if (!readInt(text.c_str(), top)) return false;
    const size_t slash = text.find('/');
    if (slash == 0) return false;
    // Without a slash the numerator serves as the beat value too: "4" becomes 4/4, while "3"
    // becomes 3/3 and fails the power of two test below.
    long bottom = top;
    if (slash != std::string::npos && !readInt(text.c_str() + slash + 1, bottom)) return false;
    top = std::labs(top);
    bottom = std::labs(bottom);
    // A power of two has a single bit set, so clearing the lowest one leaves nothing: 8 & 7 is 0,
    // but 6 & 5 is 4. The lower bound keeps out 0, which would pass the bit test.
    const bool powerOfTwo = bottom >= 1 && bottom <= 128 && (bottom & (bottom - 1)) == 0;
    if (top == 0 || top > kLargestNumerator || !powerOfTwo) return false;
    // The outputs are written only after every test has passed, which lets OnOK hand in its own
    // fields directly.
    numerator = static_cast<int>(top);
    beatValue = static_cast<int>(bottom);
    return true;
}

void CTimeSignaturePropertiesDlg::OnCreateControls() {
    AddStatic(0xFFFF, "Signature type:", {7, 9, 60, 10});
    auto* combo = AddDropList(kType, {70, 7, 60, 13});
    // Editable, so that signatures missing from the list, such as 5/4, can be shown and typed.
    combo->setEditable(true);
    QStringList entries;
    for (const char* entry : {"C", "C|", "2/2", "4/4", "8/8", "2/4", "4/8", "6/4", "3/4", "12/8", "9/8", "6/8", "3/8"})
        entries << QString::fromUtf8(entry);
    // This sorts as text, which puts "12/8" ahead of "2/2" and the letter forms last. Nothing
    // depends on the positions, since the dialog works with the text and not the index.
    entries.sort();
    combo->addItems(entries);
    AddCheckBox(kNoCourtesy, "Don't show signature change at the end of system.", {7, 28, 172, 10});
    AddButton(IDOK, "OK", {74, 55, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {129, 55, 50, 14});
}

bool CTimeSignaturePropertiesDlg::OnInitDialog() {
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kType)))
        combo->setEditText(QString::fromStdString(Format(m_numerator, m_beatValue)));
    CheckDlgButton(kNoCourtesy, m_noCourtesy);
    return true;
}

void CTimeSignaturePropertiesDlg::OnOK() {
    auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kType));
    const std::string text = combo != nullptr ? combo->currentText().toStdString() : std::string();
    // A missing combo yields an empty text, which Parse refuses as well. On failure the fields
    // keep their old values and EndDialog is not reached.
    if (!Parse(text, m_numerator, m_beatValue)) {
        if (combo != nullptr && combo->lineEdit() != nullptr) {
            combo->setFocus();
            combo->lineEdit()->selectAll();
        }
        return;
    }
    m_noCourtesy = IsDlgButtonChecked(kNoCourtesy);
    EndDialog(IDOK);
}

bool ApplyTimeSignatureProperties(CUndoTransaction* transaction, CTimeSignatureChunk& signature, int numerator,
                                  int beatValue, bool noCourtesy) {
    int checkedTop = 0;
    int checkedBottom = 0;
    // Formatting the values and parsing them again applies the limits of typed input here too:
    // 100/4 and 3/5 are refused. Parse drops a minus sign, so the numerator's own sign needs the
    // extra test.
    const std::string text = CTimeSignaturePropertiesDlg::Format(numerator, beatValue);
    if (!CTimeSignaturePropertiesDlg::Parse(text, checkedTop, checkedBottom) || numerator < 1) return false;
    // Format prints "C" for any numerator over 0 except 2, so 3 over 0 would get through the round
    // trip above. Only 4 and 2 have a letter form.
    if (beatValue == 0 && numerator != 2 && numerator != 4) return false;
    if (transaction != nullptr) transaction->Begin(kStepProperties);
    const bool changed = signature.ChangeUndoable(transaction, numerator, beatValue, noCourtesy ? 0 : 1);
    if (transaction != nullptr) transaction->Commit();
    return changed;
}

// ---- barline

CBarlinePropertiesDlg::CBarlinePropertiesDlg() : CDialog("Barline Properties", 250, 150) {}

void CBarlinePropertiesDlg::SetFromBarline(const CBarlineChunk& barline) {
    const CSystem* column = barline.GetRightColumn();
    // A score played as written ignores the choice: it is not offered.
    const CScore* score = column != nullptr ? column->GetScore() : nullptr;
    const IPropertiesOwner* document = score != nullptr ? score->GetDocument() : nullptr;
    m_playbackEnabled = column != nullptr && (document == nullptr || document->GetPrefInt(kPrefPlayAsWritten) != 1);
    // Entry 0 follows the time signature and stands for a nonzero metric parameter; entry 1, as
    // written, stands for 0. A barline with no column to its right shows entry 1, disabled.
    m_playback = column != nullptr && column->GetParam(CSystem::kParamMetricLength) != 0 ? 0 : 1;
    const int32_t layout = barline.GetParam(CBarlineChunk::kParamPageLayout);
    // Any stored value other than 1 and 2 is shown as "Default".
    m_pageLayout = layout == 1 || layout == 2 ? layout : 0;
    m_invisible = barline.IsHidden();
    m_repeatEnabled = CBarlineChunk::OpensRepeat(barline.GetKind());
    // The list starts at two repeats, so a count of 2 is entry 0 and 8 is entry 6. Counts below 2
    // also land on entry 0.
    m_repeatIndex = std::clamp(barline.GetRepeatCount() - 2, 0, kRepeatEntries - 1);
}

void CBarlinePropertiesDlg::OnCreateControls() {
    AddStatic(kPlaybackLabel, "Playback:\n(number of beats in measure)", {7, 7, 110, 20});
    FillDropList(AddDropList(kPlayback, {120, 9, 123, 13}), {"Current Time Signature", "As written"});
    AddStatic(0xFFFF, "Page layout:", {7, 34, 110, 10});
    FillDropList(AddDropList(kPageLayout, {120, 32, 123, 13}),
                 {"Default", "Break page at this barline", "Never break system at this barline"});
    AddStatic(kRepeatLabel, "Repeat Section:", {7, 54, 110, 10});
    FillDropList(AddDropList(kRepeat, {120, 52, 123, 13}), {"2 (Default)", "3", "4", "5", "6", "7", "8"});
    AddCheckBox(kInvisible, "Make invisible", {7, 74, 150, 10});
    AddStatic(0xFFFF, "Actions:", {7, 92, 150, 10});
    AddCheckBox(kSplit, "Split Systems", {15, 104, 150, 10});
    AddButton(IDOK, "OK", {138, 129, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {193, 129, 50, 14});
}

bool CBarlinePropertiesDlg::OnInitDialog() {
    SetComboIndex(*this, kPlayback, std::clamp(m_playback, 0, 1));
    SetComboIndex(*this, kPageLayout, std::clamp(m_pageLayout, 0, 2));
    SetComboIndex(*this, kRepeat, std::clamp(m_repeatIndex, 0, kRepeatEntries - 1));
    CheckDlgButton(kInvisible, m_invisible);
    CheckDlgButton(kSplit, m_split);
    // SetFromBarline does not set m_splitEnabled; it stays true unless the code that opens the
    // dialog changes it, for which CanSplitSystemAt gives the answer.
    EnableDlgItem(kSplit, m_splitEnabled);
    EnableDlgItem(kRepeat, m_repeatEnabled);
    EnableDlgItem(kRepeatLabel, m_repeatEnabled);
    EnableDlgItem(kPlayback, m_playbackEnabled);
    EnableDlgItem(kPlaybackLabel, m_playbackEnabled);
    return true;
}

void CBarlinePropertiesDlg::OnOK() {
    m_playback = GetComboIndex(*this, kPlayback);
    m_pageLayout = GetComboIndex(*this, kPageLayout);
    m_repeatIndex = GetComboIndex(*this, kRepeat);
    m_invisible = IsDlgButtonChecked(kInvisible);
    // A disabled box can still be ticked, so the enabled flag decides as well.
    m_split = m_splitEnabled && IsDlgButtonChecked(kSplit);
    EndDialog(IDOK);
}

namespace {

// The laid-out line that holds the column the barline ends; null without a layout.
const CLayoutLine* LineEndingAt(const CBarlineChunk& barline) {
    const CSystem* left = barline.GetLeftColumn();
    const CPartPages* pages = left != nullptr ? CPartPages::Of(left->GetPart()) : nullptr;
    return pages != nullptr ? pages->FindLineOfColumn(left) : nullptr;
}

}  // namespace

// Without a layout there is no line to split, and the answer is false.
bool CanSplitSystemAt(const CBarlineChunk& barline) {
    const CLayoutLine* line = LineEndingAt(barline);
    return line != nullptr && line->CanSplitAt(barline);
}

bool ApplyBarlineProperties(CUndoTransaction* transaction, CBarlineChunk& barline, const CBarlinePropertiesDlg& values) {
    // All three indexes are checked before Begin, so a refusal changes nothing.
    if (values.m_pageLayout < 0 || values.m_pageLayout > 2) return false;
    if (values.m_repeatIndex < 0 || values.m_repeatIndex >= CBarlinePropertiesDlg::kRepeatEntries) return false;
    if (values.m_playback < 0 || values.m_playback > 1) return false;
    if (transaction != nullptr) transaction->Begin(kStepProperties);
    CSystem* column = barline.GetRightColumn();
    if (column != nullptr && values.m_playbackEnabled) {
        // The list index and the stored flag run opposite ways: entry 0 stores 1 and entry 1
        // stores 0. The column is changed only where the choice was offered.
        const int32_t metric = values.m_playback == 0 ? 1 : 0;
        if (column->GetParam(CSystem::kParamMetricLength) != metric)
            column->ChangeParam(transaction, CSystem::kParamMetricLength, metric);
    }
    // Writes a parameter only when it differs, so unchanged values add nothing to the undo step.
    const auto set = [&](int index, int32_t value) {
        if (barline.GetParam(index) != value) barline.SetParams(transaction, index, value);
    };
    set(CBarlineChunk::kParamPageLayout, values.m_pageLayout);
    set(CBarlineChunk::kParamHidden, values.m_invisible ? 1 : 0);
    // The repeat count is stored only for a barline that offers it: other kinds keep theirs.
    if (values.m_repeatEnabled) set(CBarlineChunk::kParamRepeatCount, values.m_repeatIndex + 2);
    bool split = false;
    // The line is looked up again here, and the split is made before Commit so that it belongs to
    // the same step as the parameters.
    if (values.m_split && values.m_splitEnabled) {
        if (const CLayoutLine* line = LineEndingAt(barline)) split = line->SplitSystemAt(transaction, barline);
    }
    if (transaction != nullptr) transaction->Commit();
    // The columns after the barline begin a line of their own.
    if (CPart* part = split && barline.GetLeftColumn() != nullptr ? barline.GetLeftColumn()->GetPart() : nullptr)
        part->UpdateLayout();
    return true;
}
