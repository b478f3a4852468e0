#pragma once
// A dialog holding the chord-name controls of a guitar chord: the Guitar Chord dialog, and the
// chord editor sheet on its Label page.
#include <functional>
#include <string>

#include "platform/qt/Dialog.h"

class QComboBox;
class QWidget;

class CGuchLabelDialog : public CDialog {
protected:
    using CDialog::CDialog;

    // Where the editable tonality, extension and augmentation boxes and their captions stand.
    struct TLabelBoxes {
        TDialogRect tonalityCaption, tonality, extensionCaption, extension, augmentationCaption, augmentation;
    };
    // Adds the root and bass lists with their sharp and flat boxes and the three editable boxes
    // (the extensions listed), with the ids of the Guitar Chord dialog plus `offset`; each control
    // made is handed to `made`. Answers the augmentation box, whose list the caller fills.
    QComboBox* AddLabelControls(int offset, const TLabelBoxes& boxes, const std::function<void(QWidget*)>& made);
    // A choice from one of the label controls (its id), or an edit of an editable box's text
    // (minus its id).
    virtual void OnLabelControl(int id) = 0;

    // Set while the controls are filled, so that their signals are not taken for the user's edits.
    bool m_updating = false;
};
