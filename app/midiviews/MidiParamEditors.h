#pragma once

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "midi/model/MidiParam.h"

// The in-place editors of the event list: a text field, a drop-down list of a bounded value and a
// coloured list of channels or voices. Each refuses typed characters its parameter does not
// allow, keeps the focus while its entry is invalid, and posts the committed parameter to its
// owner (the list box), which applies it after the key or notification that caused it.

// Where an editor's commit and forwarded navigation keys go.
class IMidiParamEditorOwner {
public:
    virtual ~IMidiParamEditorOwner() = default;
    virtual void PostCommit(CMidiParam* param) = 0;
    // Page Up, Page Down, Up and Down move the owner's selection.
    virtual void ForwardNavigationKey(int qtKey) = 0;
    // The default beep of a refused key or entry.
    virtual void Beep() = 0;
};

class CMidiParamEdit : public QLineEdit, public IMidiParamEditor {
public:
    CMidiParamEdit(CMidiParam* param, IMidiParamEditorOwner* owner, QWidget* parent);
    EKind GetKind() const override { return kEdit; }
    std::string GetText() const override;
    int GetSelectedIndex() const override { return -1; }
    CMidiParam* GetParam() const { return m_param; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CMidiParam* m_param;
    IMidiParamEditorOwner* m_owner;
};

class CMidiParamCombo : public QComboBox, public IMidiParamEditor {
public:
    CMidiParamCombo(CMidiParam* param, IMidiParamEditorOwner* owner, QWidget* parent);
    EKind GetKind() const override { return kCombo; }
    std::string GetText() const override;
    int GetSelectedIndex() const override { return currentIndex(); }
    CMidiParam* GetParam() const { return m_param; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CMidiParam* m_param;
    IMidiParamEditorOwner* m_owner;
};

// The channel list: each entry with its channel's (or voice's) colour.
class CMidiColorParamCombo : public CMidiParamCombo {
public:
    using CMidiParamCombo::CMidiParamCombo;
};

// Makes the editors the descriptors ask for, in the owner window the list box gives as parent.
class CMidiParamEditorFactory : public IMidiParamEditorFactory {
public:
    // The parent handed to the descriptors must be a window of this kind.
    class IParentWindow : public IMidiParamEditorParent {
    public:
        virtual QWidget* GetEditorHost() = 0;
        virtual IMidiParamEditorOwner* GetEditorOwner() = 0;
    };

    std::unique_ptr<IMidiParamEditor> CreateParamEditor(CMidiParam& param, const TMidiParamEditorRequest& request,
                                                        IMidiParamEditorParent* parent) override;
};
