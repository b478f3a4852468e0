#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/midiviews/MidiParamEditors.h"
#include "platform/qt/Dialog.h"

class CMidiParam;
class CMidiTrackEvent;
class IMidiParamEditor;

// Event: every parameter of one event in its own editor, applied as one undo step on OK. The
// Delete button, when offered, ends the dialog with kDelete; the opener then deletes the event.
class CMidiEventDialog : public CDialog,
                         public CMidiParamEditorFactory::IParentWindow,
                         public IMidiParamEditorOwner {
public:
    static constexpr int kDelete = 2016;
    static constexpr int kMaxParams = 9;
    static constexpr int kRowUnits = 16;
    static constexpr int kFirstRowUnits = 7;

    // Time base 1: the event's written times and values; 0: the performed ones.
    CMidiEventDialog(CMidiTrackEvent& event, int32_t timeBase, bool offerDelete);
    ~CMidiEventDialog() override;

    // The editor of parameter n (1 to 9), or null when it has none.
    QWidget* GetParamEditor(int n) const;
    // The label id and the placeholder id of parameter n (1 to 9).
    static int LabelId(int n);
    static int PlaceId(int n);

    // IParentWindow and IMidiParamEditorOwner: the editors live in the dialog; their commits wait for OK.
    QWidget* GetEditorHost() override;
    IMidiParamEditorOwner* GetEditorOwner() override { return this; }
    void PostCommit(CMidiParam*) override {}
    void ForwardNavigationKey(int) override {}
    void Beep() override;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void DropEditors();

    CMidiTrackEvent& m_event;
    int32_t m_timeBase;
    bool m_offerDelete;
    std::array<std::unique_ptr<CMidiParam>, kMaxParams + 1> m_params;
    std::array<std::unique_ptr<IMidiParamEditor>, kMaxParams + 1> m_editors;
};

class CQuavertine4Doc;
// Runs the event dialog for an event of the document; on Delete the event goes in its own step.
// True when the model changed.
bool OpenEventDialog(CMidiTrackEvent& event, int32_t timeBase, bool offerDelete);
