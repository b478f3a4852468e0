/*
 * Builds the chord-name controls that dialogs derived from this class share. The caller passes an
 * id offset and the rectangles of the three editable boxes, and gets each control back through a
 * callback, for instance to place it on a page. List choices travel as positive ids through
 * OnControlCommand, typed text as negative ids straight to OnLabelControl.
 */
#include "dialogs/GuchLabelDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLatin1Char>
#include <QLineEdit>
#include <QObject>
#include <QString>

#include "dialogs/GuchMainDlg.h"

// The returned augmentation box has no items yet, and the tonality list is left empty too; the
// caller fills both. Only the extensions are listed here.
QComboBox* CGuchLabelDialog::AddLabelControls(int offset, const TLabelBoxes& boxes,
                                              const std::function<void(QWidget*)>& made) {
    using Ids = CGuchMainDlg;
    made(AddStatic(-1, "&Root", {7, 7, 60, 9}));
    QComboBox* roots = AddDropList(offset + Ids::kIdcRoot, {7, 17, 62, 120});
    made(roots);
    made(AddCheckBox(offset + Ids::kIdcRootSharp, "#", {74, 18, 20, 10}));
    made(AddCheckBox(offset + Ids::kIdcRootFlat, "b", {96, 18, 20, 10}));
    made(AddStatic(-1, "&Bass", {7, 34, 60, 9}));
    QComboBox* basses = AddDropList(offset + Ids::kIdcBass, {7, 44, 62, 120});
    made(basses);
    made(AddCheckBox(offset + Ids::kIdcBassSharp, "#", {74, 45, 20, 10}));
    made(AddCheckBox(offset + Ids::kIdcBassFlat, "b", {96, 45, 20, 10}));
    // This extra first item makes a bass index equal its letter number (0 none, 1 C), while a root
    // index is one less (0 C).
    basses->addItem(QStringLiteral("none"));
    static constexpr const char* kLetters = "CDEFGAB";
    for (int i = 0; i < 7; ++i) {
        const QString item = QString(2 * i, QLatin1Char(' ')) + QLatin1Char(kLetters[i]);
        roots->addItem(item);
        basses->addItem(item);
    }
    const auto editable = [this, &made](int id, const char* caption, TDialogRect captionRect, TDialogRect rect) {
        made(AddStatic(-1, caption, captionRect));
        auto* box = new QComboBox;
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        AddControl(id, box, rect);
        made(box);
        QObject::connect(box, &QComboBox::activated, [this, id](int) { OnControlCommand(id); });
        QObject::connect(box->lineEdit(), &QLineEdit::textEdited, [this, id](const QString&) {
            // The minus sign tells typing from a list choice.
            if (!m_updating) OnLabelControl(-id);
        });
        return box;
    };
    editable(offset + Ids::kIdcTonality, "&Tonality", boxes.tonalityCaption, boxes.tonality);
    QComboBox* extensions = editable(offset + Ids::kIdcExtension, "&Extension", boxes.extensionCaption, boxes.extension);
    for (const char* text : GuchItems::kExtensions) extensions->addItem(QString::fromLatin1(text));
    return editable(offset + Ids::kIdcAugmentation, "&Augmentation", boxes.augmentationCaption, boxes.augmentation);
}
