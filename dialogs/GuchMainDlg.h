#pragma once
// The Guitar Chord dialog: a chord symbol's label, one of the library's fingerings for it, and
// the upkeep of the guitar-chord library (delete, reorder, primary marks), with its preview.
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/GuchLabelDialog.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/qt/Dialog.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/tables/GuchLibrary.h"

class QMouseEvent;
class QPaintEvent;
class QSlider;

// The items of the label lists, shared by the Guitar Chord dialog and the editor sheet's Label page.
namespace GuchItems {
inline constexpr std::array<const char*, 5> kTonalities = {"", "maj", "min", "dim", "aug"};
inline constexpr std::array<const char*, 6> kExtensions = {"", "6", "7", "9", "11", "13"};
inline constexpr std::array<const char*, 19> kAugmentations = {"",   "(b5)", "(b9)", "(#5)", "(add9)", "(add13)", "-5",
                                                               "+5", "#7",   "-9",   "+9",   "+11",    "#",       "b",
                                                               "sus", "(maj7)", "-", "+", "O"};
}  // namespace GuchItems

// The process-wide chord a new symbol starts from; its augmentation reads "undefined" until a
// Guitar Chord dialog first closes.
CGuitarChordChunk& LastGuitarChord();

// The fretboard of a chord, or a hint when there is none. The x of each string and the lower y of
// each row of the last painting are kept.
class CGuchCtrl : public QWidget {
public:
    static constexpr const char* kNoEntryText =
        "There is no entry for this label in the current Guitar Chord Library. Press [Add] button to create one.";

    enum EMouse { kLeftDown = 0, kMove = 1, kLeftUp = 2, kRightDown = 3 };
    using TMouseHandler = std::function<void(int event, int x, int y)>;

    void SetChord(const CGuitarChordChunk* chord);
    const CGuitarChordChunk* GetChord() const { return m_chord; }
    const std::vector<int>& GetStringX() const { return m_stringX; }
    const std::vector<int>& GetRowY() const { return m_rowY; }
    // The fret label's box in the last painting, in client pixels; empty without a label.
    const TRect& GetFretLabelRect() const { return m_labelRect; }
    // The presses, moves and releases over the preview, in its client pixels.
    void SetMouseHandler(TMouseHandler handler) { m_mouse = std::move(handler); }
    // The string and row of the last painting's diagram at a point, clamped to the chord's; false
    // without a chord.
    bool HitTest(int x, int y, int& string, int& row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const CGuitarChordChunk* m_chord = nullptr;
    TMouseHandler m_mouse;
    std::vector<int> m_stringX;
    std::vector<int> m_rowY;
    TRect m_labelRect;
};

// Advanced Library Management: export, import, reset to the installed library or clear. The
// dialog's result is what was done.
class CGuchAdvancedDlg : public CDialog {
public:
    static constexpr int kIdcExport = 1024;
    static constexpr int kIdcImport = 1025;
    static constexpr int kIdcReset = 1026;
    static constexpr int kIdcClear = 1027;
    // The pictures of export, import, reset and clear, in this order.
    static constexpr int kIdcFirstPicture = 1076;
    enum EAction { kNone = 0, kExported = 1, kImported = 2, kReset = 3, kCleared = 4 };

    explicit CGuchAdvancedDlg(CGuchLibrary& library);
    int GetAction() const { return m_action; }

protected:
    void OnCreateControls() override;
    void OnControlCommand(int id) override;
    void OnOK() override { EndDialog(m_action); }
    void OnCancel() override { EndDialog(m_action); }

private:
    void Finish(int action);

    CGuchLibrary& m_library;
    int m_action = kNone;
};

// The chord-name controls (root and bass with their sharp and flat boxes, tonality, extension,
// augmentation, long names, label) of the Guitar Chord dialog, or of a page whose ids are the
// dialog's plus `offset`.
namespace GuchLabel {
// Shows the chord's name in the controls.
void Show(CDialog& dialog, int offset, const CGuitarChordChunk& chord, bool longNames);
// Sets the chord's name from the controls; true when it changed.
bool Read(const CDialog& dialog, int offset, CGuitarChordChunk& chord);
}  // namespace GuchLabel

// "Ready", shown for a moment (100 to 5000 ms); IDOK when the time ran out.
int ShowReadyNotice(int milliseconds);

class CGuchMainDlg : public CGuchLabelDialog {
public:
    static constexpr int kIdcRoot = 1136;
    static constexpr int kIdcRootSharp = 1040;
    static constexpr int kIdcRootFlat = 1041;
    static constexpr int kIdcBass = 1137;
    static constexpr int kIdcBassSharp = 1042;
    static constexpr int kIdcBassFlat = 1043;
    static constexpr int kIdcTonality = 1138;
    static constexpr int kIdcExtension = 1139;
    static constexpr int kIdcAugmentation = 1140;
    static constexpr int kIdcLabel = 1152;
    static constexpr int kIdcLongTonality = 1044;
    static constexpr int kIdcSlider = 1168;
    static constexpr int kIdcPreview = 1088;
    static constexpr int kIdcAdd = 1029;
    static constexpr int kIdcChange = 1024;
    static constexpr int kIdcDelete = 1025;
    static constexpr int kIdcReorder = 1027;
    static constexpr int kIdcPrimary = 1045;
    static constexpr int kIdcFile = 1026;
    static constexpr int kIdcIndexCaption = 1089;
    static constexpr int kIdcIndex = 1153;
    static constexpr int kIdcIndexSpin = 1169;
    static constexpr int kIdcRank = 1090;
    static constexpr int kIdcScale = 1154;
    static constexpr int kIdcScaleSpin = 1170;
    static constexpr int kIdcDisplay = 1141;
    static constexpr int kMinScale = 10;
    static constexpr int kMaxScale = 500;

    // The command is sent to the dialog when it opens (-1: none).
    explicit CGuchMainDlg(int command = -1);

    // The chord edited: the caller fills it (and its owner) before the dialog runs and reads it
    // after OK.
    CGuitarChordChunk& GetWorkingChord() { return m_chord; }
    CGuchLibrary& GetLibrary() { return m_library; }
    int GetCurrentIndex() const { return m_current; }
    bool IsLibraryChanged() const { return m_libraryChanged; }
    // Where a changed library is written when the dialog closes (the user's library by default).
    void SetLibraryPath(std::string path) { m_libraryPath = std::move(path); }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    IPropertiesOwner* Owner() const { return m_chord.GetPropertiesOwner(); }
    bool LongNames() const;
    // Refresh steps.
    bool LabelToChord();
    void ChordToLabel();
    void FillTonalityList();
    void ShowSlider();
    void ShowIndex();
    void ShowPreview();
    void ShowRank();
    void ShowButtons();
    void SelectCurrent();
    void ClearFingering();
    // The user's changes.
    void OnLabelControl(int id) override;
    void OnIndexEdited();
    void OnIndexSpin(int step);
    void OnSliderMoved(int position, bool released);
    void OnScaleEdited();
    void DeleteCurrent();
    void Reorder();
    void TogglePrimary();
    void ManageLibrary();
    void AddChords();
    void ChangeFingering();
    // After the edit sheet: takes its chord at the dialog's scale.
    void TakeEditedChord(const CGuitarChordChunk& edited);
    // Shows the label, the library's place, the preview and the buttons anew (on opening and after
    // the edit sheet).
    void ShowAll();
    // The working chord's label, slider, index, preview, rank and buttons.
    void ShowChord();
    void Close(int result);

    int m_command;
    CGuitarChordChunk m_chord;
    CGuchLibrary m_library;
    std::string m_libraryPath;
    int m_current = -1;
    bool m_libraryChanged = false;
    CGuchCtrl* m_preview = nullptr;
    QSlider* m_slider = nullptr;
};
