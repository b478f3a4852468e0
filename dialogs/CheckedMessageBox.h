#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/qt/Dialog.h"

// The program's own message box: the button sets, icons and answers of a system message box, with
// an optional check box and buttons of the caller's texts. Laid out to fit its text. Every Show
// operation runs the box once; DoModal without one answers -1.
class CCheckedMessageBox : public CDialog {
public:
    // Controls.
    static constexpr int kButton1 = 1;
    static constexpr int kButton2 = 2;
    static constexpr int kButton3 = 1024;
    static constexpr int kIcon = 1088;
    static constexpr int kMessage = 1089;
    static constexpr int kCheckBox = 1040;
    // Answers beyond IDOK and IDCANCEL.
    static constexpr int kIdAbort = 3;
    static constexpr int kIdRetry = 4;
    static constexpr int kIdIgnore = 5;
    static constexpr int kIdYes = 6;
    static constexpr int kIdNo = 7;

    CCheckedMessageBox();

    int DoModal() override;
    int ShowText(const std::string& caption, const std::string& text, const std::string& checkText, int style,
                 int check);
    int ShowIds(unsigned captionId, unsigned textId, unsigned checkTextId, int style, int check);
    // Custom texts: three give Yes/No/Cancel, two Yes/No, one (no second text) OK.
    int ShowButtonTexts(unsigned captionId, unsigned textId, unsigned checkTextId, const std::string& text1,
                        const std::string& text2, const std::string& text3, int check);
    // As ShowButtonTexts with the texts loaded by id (0: none), the icon bits and the default button.
    int ShowButtonIds(unsigned captionId, unsigned textId, unsigned checkTextId, unsigned id1, unsigned id2,
                      unsigned id3, int iconBits, int check, int defaultButton);
    // Two custom buttons answering Yes and No, no check box.
    int ShowQuestion(unsigned captionId, const std::string& text, unsigned id1, unsigned id2);

    using CDialog::GetCaption;
    int GetCheckState() const { return m_check; }
    // The check box as the user leaves it (for a run answered without the window).
    void SetCheckState(int check) { m_check = check; }
    int GetStyle() const { return m_style; }
    // The laid-out height of a button in pixels (once the window is made).
    int GetButtonHeight() const { return m_buttonHeight; }
    int GetTextHeight() const { return m_textHeight; }

    // The answer of each button of a button set (0: the button is hidden).
    static std::array<int, 3> ResultsOfStyle(int style);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControlCommand(int id) override;

private:
    int Run(int style, int check);
    int ShowCustom(unsigned captionId, unsigned textId, unsigned checkTextId, const std::array<std::string, 3>& texts,
                   int iconBits, int check);
    void Press(int index);
    void Layout();

    int m_check = 0;
    int m_defaultButton = -1;
    bool m_prepared = false;
    bool m_showCheckBox = true;
    std::string m_text;
    std::string m_checkText;
    int m_style = 0;
    bool m_customTexts = false;
    std::array<std::string, 3> m_buttonTexts;
    int m_buttonHeight = 0;
    int m_textHeight = 0;
};

// A box owned by the main window, its check box started from *check (checked without a pointer)
// and the final state written back; the answer of the button pressed.
int ShowCheckedMessageBox(unsigned captionId, unsigned textId, unsigned checkTextId, int style, int* check);
// The same with buttons of the caller's texts (three: Yes/No/Cancel, two: Yes/No, one: OK).
int ShowCheckedMessageBoxButtons(unsigned captionId, unsigned textId, unsigned checkTextId, const std::string& text1,
                                 const std::string& text2, const std::string& text3, int* check);
int ShowCheckedMessageBoxEx(unsigned captionId, unsigned textId, unsigned checkTextId, unsigned id1, unsigned id2,
                            unsigned id3, int iconBits, int* check, int defaultButton);
