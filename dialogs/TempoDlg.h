#pragma once

#include <cstdint>

#include "platform/qt/Dialog.h"

class CSystem;
class CTempoMarkChunk;
class CUndoTransaction;
class QWidget;

// Tempo: a beat unit (eighth, quarter, dotted quarter or half) and 30 to 200 beats per minute,
// with a preview of the metronome mark. A beat unit outside the list opens as a quarter.
class CTempoDlg : public CDialog {
public:
    enum { kVisibility = 1040, kPreview = 1088, kBaseNote = 1136, kTempo = 1152, kSpin = 1168, kSlider = 1169 };
    static constexpr int kMinTempo = 30;
    static constexpr int kMaxTempo = 200;

    CTempoDlg();

    int m_beatUnit = 4;
    int m_dots = 0;
    int m_tempo = 120;
    // The default tempo of a score has no mark to show or hide.
    bool m_showVisibility = true;

    // The choices of the base-note list: dots x 256 + beat unit.
    static int EntryData(int entry);
    static int EntryOf(int beatUnit, int dots);
    // The tempo that keeps the speed when the beat changes, within 30 to 200.
    static int ConvertTempo(int tempo, int oldUnit, int oldDots, int newUnit, int newDots);
    // The preview's text after the note: " = 120".
    static const char* NoteGlyph(int beatUnit, int dots);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void OnTempoEdited(int value);
    void RefreshPreview();

    QWidget* m_preview = nullptr;
    bool m_valid = false;
};

// Multiple-measure Rest: the number of measures one rest stands for, 1 to a column's largest count.
class CPalCustomRestDlg : public CDialog {
public:
    enum { kCount = 1152, kSpin = 1168 };
    static constexpr int kMinCount = 1;
    static constexpr int kMaxCount = 9999;

    CPalCustomRestDlg();

    int m_count = 1;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};

// The values of the dialogs written back as one undo step; false when nothing changed.
bool ApplyTempoMarkProperties(CUndoTransaction* transaction, CTempoMarkChunk& mark, const CTempoDlg& dialog);
bool ApplyMultiRestProperties(CUndoTransaction* transaction, CSystem& column, int count);
