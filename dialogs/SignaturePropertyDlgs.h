#pragma once

#include <cstdint>
#include <string>

#include "platform/qt/Dialog.h"

class CBarlineChunk;
class CKeySignatureChunk;
class CTimeSignatureChunk;
class CUndoTransaction;

// Helpers of the property dialogs: the selected index of a drop list, and a control shown or
// hidden. Nothing happens for an id that is no such control.
int GetComboIndex(const CDialog& dialog, int id);
void SetComboIndex(CDialog& dialog, int id, int index);
void ShowDlgItem(CDialog& dialog, int id, bool show);

// Key Signature properties: the fifteen keys from seven flats to seven sharps, and whether the
// courtesy key at the end of a staff is left out.
class CKeySignaturePropertiesDlg : public CDialog {
public:
    static constexpr int kType = 2036;
    static constexpr int kNoCourtesy = 1158;
    static constexpr int kEntries = 15;

    CKeySignaturePropertiesDlg();
    // Entry 7 - count for flats, 7 + count otherwise (entry 7: no accidentals).
    static int IndexOfKey(int count, uint8_t kind);
    void SetFromKey(const CKeySignatureChunk& key);

    int m_index = 7;
    bool m_noCourtesy = false;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};

// The key chosen goes to the signature as one "Properties" step; false (and nothing recorded) for an
// entry out of range.
bool ApplyKeySignatureProperties(CUndoTransaction* transaction, CKeySignatureChunk& key, int index, bool noCourtesy);

// Time Signature properties: the signature as text ("3/4", "C", "C|") and whether the courtesy
// signature at the end of a system is left out.
class CTimeSignaturePropertiesDlg : public CDialog {
public:
    static constexpr int kType = 2036;
    static constexpr int kNoCourtesy = 1158;
    static constexpr int kLargestNumerator = 99;

    CTimeSignaturePropertiesDlg();
    void SetFromSignature(const CTimeSignatureChunk& signature);
    // "%i/%i", "C|" for 2 over 0, "C" for another numerator over 0.
    static std::string Format(int numerator, int beatValue);
    // Reads a typed signature: "c"/"C" (4 over 0), "c|"/"C|" (2 over 0), or a numerator, "/" and a
    // beat value of 1 to 128 in powers of two (signs dropped; a lone number is read as both). False,
    // with the outputs untouched, for anything else and for a numerator above kLargestNumerator.
    static bool Parse(const std::string& text, int& numerator, int& beatValue);

    int m_numerator = 4;
    int m_beatValue = 4;
    bool m_noCourtesy = false;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    // A text that is no signature keeps the dialog open with the text selected.
    void OnOK() override;
};

bool ApplyTimeSignatureProperties(CUndoTransaction* transaction, CTimeSignatureChunk& signature, int numerator,
                                  int beatValue, bool noCourtesy);

// Barline Properties: playback of the measure, page layout at the barline, visibility, the split of
// the system there, and the repeat count of a repeat barline.
class CBarlinePropertiesDlg : public CDialog {
public:
    static constexpr int kPlayback = 2036;
    static constexpr int kPageLayout = 2037;
    static constexpr int kInvisible = 1158;
    static constexpr int kSplit = 1182;
    static constexpr int kRepeat = 2047;
    static constexpr int kPlaybackLabel = 2090;
    static constexpr int kRepeatLabel = 2093;
    static constexpr int kRepeatEntries = 7;

    CBarlinePropertiesDlg();
    // Fills the fields from the barline and the column it starts (playback offered only with one).
    void SetFromBarline(const CBarlineChunk& barline);

    int m_playback = 0;
    int m_pageLayout = 0;
    bool m_invisible = false;
    bool m_split = false;
    int m_repeatIndex = 0;
    bool m_splitEnabled = true;
    bool m_repeatEnabled = false;
    bool m_playbackEnabled = true;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};

// Whether the laid-out line can end at the barline: it stands between two columns of one line.
bool CanSplitSystemAt(const CBarlineChunk& barline);
// The dialog's fields go to the barline (and its column's playback flag) as one "Properties" step,
// with Split Systems ending the laid-out line at the barline; false with nothing recorded for
// values out of range.
bool ApplyBarlineProperties(CUndoTransaction* transaction, CBarlineChunk& barline, const CBarlinePropertiesDlg& values);
