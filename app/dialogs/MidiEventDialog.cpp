/*
 * Shows the parameters of one MIDI event in a column of editors and writes them back together.
 * OnCreateControls prepares hidden labels and placeholders for the maximum number of rows, and
 * OnInitDialog creates the parameters and editors and moves the used ones into place. OnOK first
 * reads and checks each editor, then applies the parameters inside one transaction. Delete merely
 * ends the dialog with its own result, and OpenEventDialog removes the event afterwards.
 */
#include "app/dialogs/MidiEventDialog.h"

#include <QApplication>
#include <QLabel>
#include <QRect>
#include <QWidget>

#include <algorithm>

#include "edit/UndoTransaction.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiTrackEvent.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiParam.h"
#include "midi/model/MidiTrack.h"
#include "score/ops/StepNames.h"

namespace {

// Both tables are indexed by parameter number minus one and must keep kMaxParams entries, the
// range LabelId and PlaceId allow.
constexpr int kLabelIds[] = {20883, 20962, 20881, 20886, 20965, 20967, 20969, 20971, 20973};
constexpr int kPlaceIds[] = {20960, 20961, 20963, 20964, 20966, 20968, 20970, 20972, 20974};
constexpr int kLabelX = 7;
constexpr int kLabelWidth = 70;
constexpr int kPlaceX = 80;
constexpr int kPlaceWidth = 130;
constexpr int kPlaceHeight = 12;
constexpr int kWidthUnits = 280;

CMidi* RootOf(const CMidiTrackEvent& event) {
    const CMidiMeasure* measure = event.GetMeasure();
    const CMidiTrack* track = measure != nullptr ? measure->GetTrack() : nullptr;
    return track != nullptr ? track->GetRoot() : nullptr;
}

// The rows shown: every parameter after the status, at least four.
int RowsOf(const CMidiTrackEvent& event) {
    // Parameter 0 is the status, shown as the title, so it takes no row. Three parameters give 2
    // and are raised to 4; twelve give 11 and are cut to 9.
    return std::clamp(event.GetParamCount() - 1, 4, CMidiEventDialog::kMaxParams);
}

// Rows count from 1: row 1 starts at 7 units, row 4 at 7 + 3 * 16 = 55.
TDialogRect PlaceRect(int n) {
    return {kPlaceX, CMidiEventDialog::kFirstRowUnits + (n - 1) * CMidiEventDialog::kRowUnits, kPlaceWidth, kPlaceHeight};
}

}  // namespace

// The base class is built first, so its title and height come from the event argument and not from
// m_event, which is not bound yet.
CMidiEventDialog::CMidiEventDialog(CMidiTrackEvent& event, int32_t timeBase, bool offerDelete)
    // The dialog ends one placeholder height below the lowest row it uses.
    : CDialog(event.GetParamText(0, timeBase), kWidthUnits, kFirstRowUnits + RowsOf(event) * kRowUnits + kPlaceHeight),
      m_event(event),
      m_timeBase(timeBase),
      m_offerDelete(offerDelete) {}

CMidiEventDialog::~CMidiEventDialog() { DropEditors(); }

int CMidiEventDialog::LabelId(int n) { return n >= 1 && n <= kMaxParams ? kLabelIds[n - 1] : 0; }
int CMidiEventDialog::PlaceId(int n) { return n >= 1 && n <= kMaxParams ? kPlaceIds[n - 1] : 0; }

QWidget* CMidiEventDialog::GetEditorHost() { return GetWindow(); }

void CMidiEventDialog::Beep() { QApplication::beep(); }

// The editor interface is not itself a widget type, hence the cast across; the result is null for
// an empty slot too. Slot 0 of the arrays stays unused, so n indexes them directly.
QWidget* CMidiEventDialog::GetParamEditor(int n) const {
    if (n < 1 || n > kMaxParams) return nullptr;
    return dynamic_cast<QWidget*>(m_editors[size_t(n)].get());
}

void CMidiEventDialog::OnCreateControls() {
    for (int n = 1; n <= kMaxParams; ++n) {
        const TDialogRect place = PlaceRect(n);
        AddStatic(LabelId(n), "", {kLabelX, place.y + 2, kLabelWidth, 9});
        AddStatic(PlaceId(n), "", place)->hide();
        GetDlgItem(LabelId(n))->hide();
    }
    AddButton(IDOK, "OK", {222, 7, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {222, 25, 50, 14});
    AddButton(kDelete, "Delete", {222, 43, 50, 14});
}

bool CMidiEventDialog::OnInitDialog() {
    const int count = std::min(m_event.GetParamCount() - 1, int(kMaxParams));
    // The parameters shown take the rows one under another: a parameter the event does not use
    // (a program change's duration and pitch) leaves no empty row.
    int rows = 0;
    // n names the parameter and its control ids, rows the position on screen. If parameter 3 has
    // no editor, parameter 4 keeps its own ids but is placed in row 3.
    for (int n = 1; n <= count; ++n) {
        std::unique_ptr<CMidiParam> param = m_event.CreateParam(n);
        if (param == nullptr) continue;
        param->SetTimeBase(m_timeBase);
        param->Reload();
        const TDialogRect row = PlaceRect(rows + 1);
        const QRect place = MapDialogRect(row);
        // Right and bottom are computed as start plus size because QRect::right() and bottom()
        // give one less.
        const TMidiParamRect rect{place.left(), place.top(), place.left() + place.width(), place.top() + place.height()};
        m_editors[size_t(n)] = param->CreateEditor(rect, this, n + 3);
        if (QWidget* editor = GetParamEditor(n)) {
            // A drop-down list asks for the height of its open list: the closed box keeps the row's.
            editor->setGeometry(place);
            GetDlgItem(PlaceId(n))->setGeometry(place);
            GetDlgItem(LabelId(n))->setGeometry(MapDialogRect({kLabelX, row.y + 2, kLabelWidth, 9}));
            SetDlgItemText(LabelId(n), m_event.GetParamTitle(n));
            GetDlgItem(LabelId(n))->show();
            ++rows;
        }
        m_params[size_t(n)] = std::move(param);
    }
    // One placeholder height below the lowest row, at least the fourth.
    const QRect size = MapDialogRect({0, 0, kWidthUnits, kFirstRowUnits + std::max(rows, 4) * kRowUnits + kPlaceHeight});
    GetWindow()->setFixedSize(size.width(), size.height());
    GetDlgItem(kDelete)->setVisible(m_offerDelete);
    return true;
}

void CMidiEventDialog::OnControlCommand(int id) {
    if (id == kDelete && m_offerDelete) {
        // The parameters made from the event are released before the opener deletes it.
        DropEditors();
        EndDialog(kDelete);
        return;
    }
    CDialog::OnControlCommand(id);
}

void CMidiEventDialog::OnOK() {
    CMidi* root = RootOf(m_event);
    CUndoTransaction* transaction = root != nullptr ? root->GetUndoManager() : nullptr;
    // Without an undo manager there is no transaction to apply through, so the dialog closes and
    // the typed values are dropped.
    if (transaction == nullptr) {
        DropEditors();
        EndDialog(IDOK);
        return;
    }
    // A value the editor cannot take keeps the dialog open, with nothing applied.
    for (int n = 1; n <= kMaxParams; ++n) {
        CMidiParam* param = m_params[size_t(n)].get();
        const IMidiParamEditor* editor = m_editors[size_t(n)].get();
        if (param == nullptr || editor == nullptr) continue;
        // Only typed text needs the validity test. It comes first, so ReadEditor does not see text
        // that failed it.
        const bool typed = editor->GetKind() == IMidiParamEditor::kEdit;
        if ((typed && !param->IsValidText(editor->GetText())) || !param->ReadEditor(*editor)) {
            Beep();
            if (QWidget* editor = GetParamEditor(n)) editor->setFocus();
            // The parameters before the failing one have already taken their editors' values, so
            // all of them are reloaded before the user goes on.
            for (auto& p : m_params) {
                if (p != nullptr) p->Reload();
            }
            return;
        }
    }
    bool changed = false;
    transaction->Begin(kStepChangeMidiEvent);
    // Applying starts only after every editor was read. Each parameter gets its Apply call, even
    // after an earlier one reported a change.
    for (auto& param : m_params) {
        if (param != nullptr && param->Apply(*transaction)) changed = true;
    }
    if (changed) root->UpdateInstrumentAssignments();
    transaction->Commit();
    // The editors are gone before the views are told, and the views are told only after the
    // commit.
    DropEditors();
    if (changed) root->NotifyViews(0, nullptr);
    EndDialog(IDOK);
}

void CMidiEventDialog::OnDestroy() { DropEditors(); }

// Editors go before the parameters that created them. Calling this again does no harm, which
// matters because closing, OnDestroy and the destructor can all reach it.
void CMidiEventDialog::DropEditors() {
    for (auto& editor : m_editors) editor.reset();
    for (auto& param : m_params) param.reset();
}

bool OpenEventDialog(CMidiTrackEvent& event, int32_t timeBase, bool offerDelete) {
    // The root is found through the event's measure and track, so it has to be fetched while the
    // event still exists; the code after the deletion uses this pointer.
    CMidi* root = RootOf(event);
    if (root == nullptr) return false;
    // Program changes the model inserts by itself cannot be deleted here.
    const auto* program = dynamic_cast<const CMidiProgramChange*>(&event);
    const bool deletable = offerDelete && program != nullptr && !program->FollowsInstrument();
    CMidiEventDialog dialog(event, timeBase, deletable);
    const int result = dialog.DoModal();
    if (result == IDOK) return true;
    if (result != CMidiEventDialog::kDelete) return false;
    CUndoTransaction* transaction = root->GetUndoManager();
    if (transaction == nullptr) return false;
    transaction->Begin(kStepDeleteMidiEvent);
    event.Delete(*transaction);
    transaction->Commit();
    root->NotifyViews(0, nullptr);
    return true;
}
