/*
 * Supplies the document and the parameter editors that MIDI view tests work with in place of real
 * ones. TViewDocument routes edits through its own transaction into its own history. While a
 * TTypedEditorFactory exists, requests for a parameter editor reach it; it keeps a copy of the
 * request and answers with a TTypedEditor that already holds the requested text and selection.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/PropertyItem.h"
#include "edit/PropertySet.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/model/MidiParam.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"

namespace qvtest {

// A document whose model records its edits in an undo history; positions show as ticks unless a
// test says otherwise.
class TViewDocument : public TFakeDocument {
public:
    TViewDocument() {
        settings.GetInternalSettings()->AddItem(std::make_unique<CPropertyItem_int>(kSettingPositionsAsTicks, 1));
        settings.GetInternalSettings()->AddItem(std::make_unique<CPropertyItem_int>(kSettingVelocityAsValue, 1));
        // Sixteen consecutive ids, one colour item each, all starting at 0.
        for (int32_t id = kPrefChannelColor; id < kPrefChannelColor + 16; ++id) {
            settings.GetPreferences()->AddItem(std::make_unique<CPropertyItem_dword>(id, 0u));
        }
        settings.SetInternalInt(kSettingPositionsAsTicks, 1);
        settings.SetInternalInt(kSettingVelocityAsValue, 1);
    }
    CUndoTransaction* GetUndoTransaction() override { return &transaction; }

    CUndoHistory history;
    // Takes the address of the history, which is declared first and so outlives it.
    CUndoTransaction transaction{nullptr, &history, &idCounter};
};

// An editor with the text or selection a test types into it.
class TTypedEditor : public IMidiParamEditor {
public:
    TTypedEditor(EKind kind, std::string text, int selection) : kind(kind), text(std::move(text)), selection(selection) {}
    EKind GetKind() const override { return kind; }
    std::string GetText() const override { return text; }
    int GetSelectedIndex() const override { return selection; }

    // Public, and read anew at each call, so a test can change the answer after the editor was
    // made.
    EKind kind;
    std::string text;
    int selection;
};

// Makes typed editors and keeps the requests; installed for its lifetime.
class TTypedEditorFactory : public IMidiParamEditorFactory {
public:
    // Installs itself and remembers the factory it displaced, which the destructor puts back.
    // Nested factories must therefore end in the reverse order of their creation.
    TTypedEditorFactory() { m_previous = SetMidiParamEditorFactory(this); }
    ~TTypedEditorFactory() override { SetMidiParamEditorFactory(m_previous); }
    std::unique_ptr<IMidiParamEditor> CreateParamEditor(CMidiParam&, const TMidiParamEditorRequest& request,
                                                        IMidiParamEditorParent*) override {
        requests.push_back(request);
        // Anything but a plain edit control counts as a list and is answered with a combo editor.
        const bool list = request.control != TMidiParamEditorRequest::kEditControl;
        return std::make_unique<TTypedEditor>(list ? IMidiParamEditor::kCombo : IMidiParamEditor::kEdit, request.text,
                                              request.selection);
    }
    std::vector<TMidiParamEditorRequest> requests;

private:
    IMidiParamEditorFactory* m_previous = nullptr;
};

}  // namespace qvtest
