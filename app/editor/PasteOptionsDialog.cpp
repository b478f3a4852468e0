/*
 * Runs the dialog that settles how copied bars are pasted, with the clipboard's paste context as
 * its only store. Opening it loads the context into the radio buttons; each click passes through
 * OnControlCommand to a handler that writes the context back, so a choice made before Cancel stays
 * there. AskPasteOptions is the way in, and its result says whether the paste may go on.
 */
#include "app/editor/PasteOptionsDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QObject>
#include <QRadioButton>

#include "edit/ProgramProperties.h"
#include "layout/PreferenceReads.h"
#include "platform/qt/QtText.h"

namespace {

// "Show paste options dialog before pasting".
constexpr int kPrefShowPasteOptions = 80;

}  // namespace

CDialogPaste::CDialogPaste(CScoreClipboard& clipboard)
    : CDialog("Paste options dialog", 227, 94), m_clipboard(clipboard) {}

void CDialogPaste::OnCreateControls() {
    AddButton(IDOK, "OK", {170, 7, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {170, 24, 50, 14});
    // Two groups of radio buttons: the barline side, and what happens to the bars. Each reaches the
    // buttons' column, so that no text is cut in the dialog font.
    auto* side = new QButtonGroup(GetWindow());
    auto* bars = new QButtonGroup(GetWindow());
    const struct {
        int id;
        const char* text;
        TDialogRect rect;
        QButtonGroup* group;
    } radios[] = {
        {kBeforeBarline, "Paste before the barline", {17, 31, 148, 10}, side},
        {kAfterBarline, "Paste after the barline", {17, 41, 148, 10}, side},
        {kMergeBars, "Merge with existing bars", {7, 7, 158, 10}, bars},
        {kInsertBars, "Insert new bars", {7, 20, 158, 10}, bars},
        {kReplaceBars, "Replace existing bars", {7, 49, 158, 10}, bars},
    };
    for (const auto& radio : radios) {
        auto* button = new QRadioButton(QvText(radio.text));
        // Qt makes sibling radio buttons exclude each other by default. The two button groups take
        // over that task, so that choosing a barline side leaves the bars choice alone.
        button->setAutoExclusive(false);
        radio.group->addButton(button);
        AddControl(radio.id, button, radio.rect);
        // The handler runs long after this loop, so it captures a copy of the id; the radios array
        // is gone once this method returns.
        const int id = radio.id;
        QObject::connect(button, &QAbstractButton::clicked, [this, id]() { OnControlCommand(id); });
    }
    side->setExclusive(true);
    bars->setExclusive(true);
    QAbstractButton* every = AddCheckBox(kShowEveryTime, "Show this dialog before each paste", {7, 77, 213, 10});
    QObject::connect(every, &QAbstractButton::clicked, [this]() { OnControlCommand(kShowEveryTime); });
}

bool CDialogPaste::OnInitDialog() {
    const TPasteContext& context = m_clipboard.GetContext();
    CheckDlgButton(kInsertBars, context.insertNewBars);
    // Three buttons come from two flags, and inserting wins: both flags set checks only Insert,
    // both clear checks Merge.
    CheckDlgButton(kMergeBars, !context.insertNewBars && !context.replaceExisting);
    CheckDlgButton(kReplaceBars, !context.insertNewBars && context.replaceExisting);
    // The barline side matters only for inserted bars, so it is greyed out in the other modes.
    EnableDlgItem(kBeforeBarline, context.insertNewBars);
    EnableDlgItem(kAfterBarline, context.insertNewBars);
    CheckDlgButton(kBeforeBarline, context.beforeBarline);
    CheckDlgButton(kAfterBarline, !context.beforeBarline);
    CheckDlgButton(kShowEveryTime, true);
    return true;
}

void CDialogPaste::OnControlCommand(int id) {
    switch (id) {
    case kInsertBars:
    case kMergeBars:
    case kReplaceBars: OnBarsMode(id); return;
    case kBeforeBarline:
    case kAfterBarline: OnBarlineSide(id); return;
    case kShowEveryTime: m_clipboard.SetShowOptionsDialog(IsDlgButtonChecked(kShowEveryTime)); return;
    default: CDialog::OnControlCommand(id); return;
    }
}

void CDialogPaste::OnBarsMode(int id) {
    TPasteContext& context = m_clipboard.GetContext();
    if (!IsDlgButtonChecked(id)) return;
    // One id sets both flags: Replace gives false and true, Merge gives false and false.
    context.insertNewBars = id == kInsertBars;
    context.replaceExisting = id == kReplaceBars;
    EnableDlgItem(kBeforeBarline, context.insertNewBars);
    EnableDlgItem(kAfterBarline, context.insertNewBars);
}

void CDialogPaste::OnBarlineSide(int id) {
    if (IsDlgButtonChecked(id)) m_clipboard.GetContext().beforeBarline = id == kBeforeBarline;
}

bool CPasteOptionsPrompt::AskPasteOptions(CScoreClipboard& clipboard) {
    // With the question turned off, the paste goes ahead with the context as it stands.
    if (!PreferenceBool(GetProgramProperties(), kPrefShowPasteOptions, true)) return true;
    CDialogPaste dialog(clipboard);
    return dialog.DoModal() == IDOK;
}
