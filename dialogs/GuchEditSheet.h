#pragma once
// The fretboard editor of a guitar chord: strings and frets, the position, and marks set with the
// mouse (dots and open strings, muted strings, barres), with a diagram clipboard. Opened with a
// library it also edits the label and adds each chord drawn to the library.
#include <cstdint>
#include <vector>

#include "dialogs/GuchLabelDialog.h"
#include "platform/qt/Dialog.h"
#include "score/symbols/text/GuitarChordChunk.h"

class CGuchCtrl;
class CGuchLibrary;
class QTabWidget;
class QWidget;

class CGuchEditSheet : public CGuchLabelDialog {
public:
    static constexpr int kIdcPreview = 1088;
    static constexpr int kIdcFrame = 1136;
    static constexpr int kIdcPosition = 1137;
    static constexpr int kIdcLabel = 1152;
    static constexpr int kToolString = 1024;
    static constexpr int kToolMute = 1025;
    static constexpr int kToolBarre = 1026;
    static constexpr int kIdcClearAll = 1027;
    static constexpr int kIdcCopy = 1028;
    static constexpr int kIdcPaste = 1029;
    static constexpr int kIdcPicture = 1076;

    // The frame byte of each entry of the strings-by-frets list, and the position of each entry of
    // the position list.
    static int FrameOfItem(int item);
    static int PositionOfItem(int item);

    // The Label page's controls; apart from the Frets page's, whose ids they share in their own
    // page.
    static constexpr int kLabelPage = 10000;
    static constexpr int kIdcRoot = kLabelPage + 1136;
    static constexpr int kIdcRootSharp = kLabelPage + 1040;
    static constexpr int kIdcRootFlat = kLabelPage + 1041;
    static constexpr int kIdcBass = kLabelPage + 1137;
    static constexpr int kIdcBassSharp = kLabelPage + 1042;
    static constexpr int kIdcBassFlat = kLabelPage + 1043;
    static constexpr int kIdcTonality = kLabelPage + 1138;
    static constexpr int kIdcExtension = kLabelPage + 1139;
    static constexpr int kIdcAugmentation = kLabelPage + 1140;
    static constexpr int kIdcLabelLabel = kLabelPage + 1152;
    static constexpr int kIdcLongTonality = kLabelPage + 1044;
    static constexpr int kIdcLabelPreview = kLabelPage + 1088;
    static constexpr int kIdcPages = 12320;

    // Change mode: the fingering of one chord, OK ends with it.
    CGuchEditSheet();
    // Add mode: the Label and Frets pages; "Add" appends the chord to the library and the sheet
    // stays open until "Done".
    explicit CGuchEditSheet(CGuchLibrary* library);

    // The opener copies its chord in before the sheet runs and reads it after OK.
    CGuitarChordChunk& GetChord() { return m_chord; }
    int GetTool() const { return m_tool; }
    void SelectTool(int tool);
    // The mouse over the preview, in its client pixels (CGuchCtrl's events).
    void OnPreviewMouse(int event, int x, int y);
    CGuchCtrl* GetPreview() const { return m_preview; }
    CGuchCtrl* GetLabelPreview() const { return m_labelPreview; }
    bool IsAddMode() const { return m_library != nullptr; }
    int GetAddedCount() const { return m_added; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void CreateLabelPage();
    void ShowLists();
    void ShowLabel();
    void OnLabelControl(int id) override;
    void FillTonalityList();
    bool LongNames() const;
    void Changed();
    // The previews' cursor: a tool's, or the one of a barre being drawn.
    void ShowCursor(int id);
    void AddToLibrary();
    void OnPreviewMouse(CGuchCtrl* preview, int event, int x, int y);

    CGuitarChordChunk m_chord;
    CGuchLibrary* m_library = nullptr;
    CGuchCtrl* m_preview = nullptr;
    CGuchCtrl* m_labelPreview = nullptr;
    QTabWidget* m_pages = nullptr;
    std::vector<QWidget*> m_fretCaptions;
    int m_added = 0;
    int m_tool = kToolString;
    int m_barreStart = -1;
};
