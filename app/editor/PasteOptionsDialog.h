#pragma once

#include "platform/qt/Dialog.h"
#include "score/clipboard/ScoreClipboard.h"

// "Paste options dialog": how a paste at a barline goes. Every choice is written into the score
// clipboard at once; OK only closes.
class CDialogPaste : public CDialog {
public:
    static constexpr int kBeforeBarline = 2042;
    static constexpr int kAfterBarline = 2043;
    static constexpr int kInsertBars = 2044;
    static constexpr int kMergeBars = 2045;
    static constexpr int kReplaceBars = 2099;
    static constexpr int kShowEveryTime = 2041;

    explicit CDialogPaste(CScoreClipboard& clipboard);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;

private:
    void OnBarsMode(int id);
    void OnBarlineSide(int id);

    CScoreClipboard& m_clipboard;
};

// Asks through the dialog, unless the program preferences turned it off.
class CPasteOptionsPrompt : public IPasteOptionsPrompt {
public:
    bool AskPasteOptions(CScoreClipboard& clipboard) override;
};
