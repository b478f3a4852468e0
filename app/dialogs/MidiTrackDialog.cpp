/*
 * Edits one track in a dialog whose command buttons change the model at once. OnInitDialog enables
 * the controls by what the track and its part permit; NewTrack, DeleteTrack and DuplicateTrack
 * then work through m_transaction and set m_structureChanged. OnControlCommand goes on to OnOK,
 * which checks the transposition, writes the name and transposition to whatever m_track now points
 * to, and refreshes if something changed. m_track moves to an added track, becomes null after a
 * deletion and stays on the source after a duplication.
 */
#include "app/dialogs/MidiTrackDialog.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <utility>

#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/events/MidiTrackEvent.h"
#include "midi/views/MidiEditCommands.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/QtText.h"
#include "score/ops/StepNames.h"

namespace {
// The tick of the first event a clipboard copy of the track starts with; -1 without one.
int32_t FirstCopiedTick(const CMidiTrack& track) {
    // INT32_MAX means nothing found yet. A note counts only when no earlier note is tied into it.
    // With a tie continuation at tick 0, a control change at 480 and a fresh note at 960, the
    // result is 480.
    int32_t first = INT32_MAX;
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            const CMidiTrackEvent* event = measure->GetEvent(i);
            const auto* note = dynamic_cast<const CMidiNote*>(event);
            if ((note != nullptr && note->GetTiePrevious() == nullptr) ||
                event->GetStatus() == CMidiTrackEvent::kStatusControlChange)
                first = std::min(first, event->GetOriginalAbsoluteTime());
        }
    }
    return first == INT32_MAX ? -1 : first;
}
}  // namespace

CMidiTrackDialog::CMidiTrackDialog(CMidiTrack* track, CUndoTransaction* transaction, TOpenView openView, TRefresh refresh)
    : CDialog("Track Properties", 220, 96), m_track(track), m_transaction(transaction), m_openView(std::move(openView)),
      m_refresh(std::move(refresh)) {
    if (m_transaction == nullptr && m_track != nullptr && m_track->GetRoot() != nullptr)
        m_transaction = m_track->GetRoot()->GetUndoManager();
}

bool CMidiTrackDialog::IsTypedTransposition(const std::string& text) {
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digits) return true;
    // The length is limited first, so atoi sees at most three digits and cannot overflow. "-64"
    // passes, "65" fails on its value, and "0064" fails for its four digits.
    if (text.size() - digits > 3) return false;
    for (size_t i = digits; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
    }
    return std::abs(std::atoi(text.c_str())) <= kMaxTransposition;
}

void CMidiTrackDialog::OnCreateControls() {
    AddStatic(0xFFFF, "N&ame:", {7, 9, 40, 10});
    AddEdit(kName, {50, 7, 100, 12});
    AddStatic(kTransposeLabel, "&Transpose:", {7, 27, 40, 10});
    m_transposeEdit = AddEdit(kTranspose, {50, 25, 30, 12});
    auto* spin = new QScrollBar(Qt::Vertical);
    spin->setRange(-1, 1);
    spin->setValue(0);
    // Qt emits actionTriggered after moving the slider position but before updating the value, so
    // resetting the position keeps the value at 0 and leaves both arrows room to move. The Sub
    // action is the upper arrow and therefore raises the transposition.
    QObject::connect(spin, &QAbstractSlider::actionTriggered, spin, [this, spin](int action) {
        spin->setSliderPosition(0);
        if (action == QAbstractSlider::SliderSingleStepSub) StepTransposition(1);
        else if (action == QAbstractSlider::SliderSingleStepAdd) StepTransposition(-1);
    });
    AddControl(kTransposeSpin, spin, {80, 25, 10, 12});
    AddButton(kNewTrack, "&New Track", {160, 7, 54, 14});
    AddButton(kDeleteTrack, "&Delete Track", {160, 24, 54, 14});
    AddButton(kDuplicateTrack, "D&uplicate Track", {160, 41, 54, 14});
    AddButton(kPianoRoll, "Piano &Roll", {7, 58, 54, 14});
    AddButton(kEventList, "Event &List", {65, 58, 54, 14});
    AddButton(IDOK, "OK", {106, 76, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {160, 76, 54, 14});
}

bool CMidiTrackDialog::OnInitDialog() {
    const bool present = m_track != nullptr;
    const bool fixed = present && m_track->IsFixed();
    const bool editable = present && m_track->IsEditable();
    const CMidiPart* part = present ? m_track->GetPart() : nullptr;
    const bool linked = part != nullptr && part->GetScorePart() != nullptr;
    const bool deletable = part != nullptr && part->CanDeleteTrack(m_track);
    const CMidi* root = present ? m_track->GetRoot() : nullptr;
    EnableDlgItem(kPianoRoll, present && !fixed);
    EnableDlgItem(kDeleteTrack, present && !fixed && editable && deletable);
    EnableDlgItem(kDuplicateTrack, present && !fixed && editable && !linked);
    // A format 0 MIDI file holds a single track, so a further one is offered only for other
    // formats.
    EnableDlgItem(kNewTrack, root != nullptr && root->GetSmfFormat() != 0);
    for (const int id : {kTransposeLabel, kTranspose, kTransposeSpin}) EnableDlgItem(id, present && !fixed && editable);
    m_name = present ? m_track->GetName() : std::string();
    m_openedName = m_name;
    SetDlgItemText(kName, m_name);
    SetDlgItemText(kTranspose, "0");
    // textEdited fires for the user's typing only, not for setText. Text that fails the test gives
    // way to the last one that passed: a 5 typed after "6" makes "65", which beeps and returns to
    // "6".
    QObject::connect(m_transposeEdit, &QLineEdit::textEdited, m_transposeEdit, [this](const QString& text) {
        const std::string typed = text.toStdString();
        if (IsTypedTransposition(typed)) {
            m_lastTransposition = typed;
            return;
        }
        QApplication::beep();
        const QSignalBlocker block(m_transposeEdit);
        m_transposeEdit->setText(QString::fromStdString(m_lastTransposition));
    });
    return true;
}

void CMidiTrackDialog::StepTransposition(int delta) {
    // atoi reads an empty field or a lone minus as 0, so a step up from there gives 1. At 64 a
    // step up makes 65, which beeps and leaves the field as it was.
    const int value = std::atoi(m_transposeEdit->text().toStdString().c_str()) + delta;
    if (std::abs(value) > kMaxTransposition) {
        QApplication::beep();
        return;
    }
    m_lastTransposition = std::to_string(value);
    m_transposeEdit->setText(QString::fromStdString(m_lastTransposition));
}

void CMidiTrackDialog::OnControlCommand(int id) {
    switch (id) {
        case kNewTrack:
            NewTrack();
            break;
        case kDeleteTrack:
            DeleteTrack();
            break;
        case kDuplicateTrack:
            DuplicateTrack();
            break;
        case kPianoRoll:
        case kEventList:
            // The view is asked for before OnOK runs, so a typed name or transposition reaches the
            // track only afterwards.
            if (m_track != nullptr && m_openView) m_openView(*m_track, id == kPianoRoll ? 0 : 1);
            break;
        default:
            CDialog::OnControlCommand(id);
            return;
    }
    if (IsWindow()) OnOK();
}

void CMidiTrackDialog::NewTrack() {
    CMidi* root = m_track != nullptr ? m_track->GetRoot() : nullptr;
    if (root == nullptr || m_transaction == nullptr || root->GetSmfFormat() == 0) return;
    CMidiPart* part = m_track->GetPart();
    // The new track goes to the end of the same part. Because m_track moves to it, the OnOK that
    // follows applies the typed transposition to the new track and leaves the old one alone.
    if (CMidiTrack* added = AddMidiTrack(*m_transaction, part, part->GetTrackCount(), GetDlgItemText(kName))) {
        m_track = added;
        m_openedName = added->GetName();
        m_structureChanged = true;
    }
}

void CMidiTrackDialog::DeleteTrack() {
    if (m_track == nullptr || m_transaction == nullptr || !m_track->IsEditable() || m_track->IsFixed() ||
        !m_track->GetPart()->CanDeleteTrack(m_track))
        return;
    m_track->DeleteTrack(*m_transaction);
    // With m_track null, the OnOK that follows skips the name and the transposition and only
    // refreshes and closes.
    m_track = nullptr;
    m_structureChanged = true;
}

void CMidiTrackDialog::DuplicateTrack() {
    if (m_track == nullptr || m_transaction == nullptr || !m_track->IsEditable() || m_track->IsFixed()) return;
    CMidiPart* part = m_track->GetPart();
    const int32_t first = FirstCopiedTick(*m_track);
    // The whole track through a clipboard of its own; the application's is left alone.
    CMidiClipboard copy;
    m_track->SelectAll(true);
    const bool copied = copy.CopyTrack(*m_track);
    m_track->DeselectAll(true);
    m_transaction->Begin(kStepAddMidiTrack);
    // The duplicate gets the name held in m_openedName, not the text in the field. OnOK gives a
    // typed name or transposition to the source, not to the copy.
    CMidiTrack* added = AddMidiTrack(*m_transaction, part, part->GetTrackCount(), m_openedName);
    if (added == nullptr) {
        m_transaction->Rollback();
        return;
    }
    // Pasting at the source's first copied tick keeps the events at their own times: a track whose
    // first note stands at 960 is pasted from 960, not from 0. With -1 there is nothing to paste.
    if (copied && first >= 0) copy.Paste(*m_transaction, *added, first);
    if (added->GetStaff() == nullptr) added->ReassignInstruments(*m_transaction);
    m_transaction->Commit();
    m_structureChanged = true;
}

void CMidiTrackDialog::OnOK() {
    int transposition = 0;
    if (!GetDlgItemInt(kTranspose, transposition) || std::abs(transposition) > kMaxTransposition) {
        QvMessageBox(kIdsIntegerRange,
                     "Please enter an integer between -" + std::to_string(kMaxTransposition) + " and " +
                         std::to_string(kMaxTransposition) + ".",
                     qvmb::kOk | qvmb::kIconWarning);
        return;
    }
    m_name = GetDlgItemText(kName);
    m_transposition = transposition;
    // The flag is cleared only after the number has passed. If OnOK refuses and the user then
    // cancels, OnCancel still finds it set and refreshes the views.
    bool changed = std::exchange(m_structureChanged, false);
    if (m_track != nullptr && m_transaction != nullptr) {
        if (m_name != m_track->GetName()) {
            m_transaction->Begin(kStepChangeStaffName);
            m_track->SetName(*m_transaction, m_name);
            m_transaction->Commit();
            // A track without staff keeps its name in its name event; its own name follows it.
            if (m_track->GetStaff() == nullptr) m_track->LoadNameFromEvent();
            changed = true;
        }
        if (m_transposition != 0 && m_track->IsEditable() && !m_track->IsFixed()) {
            m_transaction->Begin(kStepTranspose);
            for (int m = 0; m < m_track->GetMeasureCount(); ++m) m_track->GetMeasure(m)->Transpose(*m_transaction, m_transposition, false);
            m_transaction->Commit();
            changed = true;
        }
    }
    if (changed && m_refresh) m_refresh();
    EndDialog(IDOK);
}

void CMidiTrackDialog::OnCancel() {
    // What a command button did stays done.
    if (std::exchange(m_structureChanged, false) && m_refresh) m_refresh();
    EndDialog(IDCANCEL);
}

void CMidiTrackDialog::OnDestroy() { m_transposeEdit = nullptr; }
