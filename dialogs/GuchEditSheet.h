#pragma once
// The fretboard editor of a guitar chord: strings and frets, the position, and marks set with the
// mouse (dots and open strings, muted strings, barres), with a diagram clipboard.
#include <cstdint>

#include "platform/qt/Dialog.h"
#include "score/symbols/text/GuitarChordChunk.h"

class CGuchCtrl;

class CGuchEditSheet : public CDialog {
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

    // The frame byte of each entry of the strings-by-frets list, and the position of each entry of
    // the position list.
    static int FrameOfItem(int item);
    static int PositionOfItem(int item);

    // Change mode: the fingering of one chord, OK ends with it.
    CGuchEditSheet();

    // The opener copies its chord in before the sheet runs and reads it after OK.
    CGuitarChordChunk& GetChord() { return m_chord; }
    int GetTool() const { return m_tool; }
    void SelectTool(int tool);
    // The mouse over the preview, in its client pixels (CGuchCtrl's events).
    void OnPreviewMouse(int event, int x, int y);
    CGuchCtrl* GetPreview() const { return m_preview; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnDestroy() override { m_preview = nullptr; }

private:
    void ShowLists();
    void Changed();

    CGuitarChordChunk m_chord;
    CGuchCtrl* m_preview = nullptr;
    int m_tool = kToolString;
    int m_barreStart = -1;
    bool m_updating = false;
};
