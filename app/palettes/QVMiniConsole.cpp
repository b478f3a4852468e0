/*
 * Runs a small transport bar whose buttons drive playback of the current score and whose slider
 * bends the tempo only while it is held. Commands look up the target document at the moment they
 * run, so no document pointer is kept between calls. Playback notifications flow the other way and
 * set the button checks from the score's MIDI model.
 */
#include "app/palettes/QVMiniConsole.h"

#include <algorithm>

#include "app/Quavertine4Doc.h"
#include "app/frames/MainFrame.h"
#include "app/palettes/ToolBitmaps.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "midi/model/Midi.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/View.h"

// At most one side leaves 100. Position 75 gives faster 200 and slower 100, so the word is
// 0x9D0C8064; position 0 gives slower 300, which still fits its 12 bits.
uint32_t CQVTempoToolBoxSlider::TempoWord(int position) {
    position = std::clamp(position, 0, 100);
    int slower = 100;
    int faster = 100;
    if (position < kCentre) slower = 100 + 200 * (kCentre - position) / 50;
    if (position > kCentre) faster = 100 + 200 * (position - kCentre) / 50;
    return 0x9D000000u | (uint32_t(faster) & 0xFFF) << 12 | (uint32_t(slower) & 0xFFF);
}

// The unchanged test keeps a drag within one position from sending the same word again. The base
// call then stores the position and runs the slider's command.
void CQVTempoToolBoxSlider::SetPos(int position) {
    const int clamped = std::clamp(position, 0, 100);
    if (clamped == GetPos()) return;
    if (CMidiPlayback* playback = GetMidiPlayback(false)) playback->SendWord(TempoWord(clamped), -1);
    CQVToolBoxSlider::SetPos(clamped);
}

void CQVTempoToolBoxSlider::mouseReleaseEvent(QMouseEvent* event) {
    CQVToolBoxSlider::mouseReleaseEvent(event);
    // Going through SetPos also sends the 100/100 word, which brings the tempo back along with the
    // thumb.
    SetPos(kCentre);
}

bool CQVMiniConsole::CreateConsole(CMDIFrameWnd* frame) {
    if (!Create(frame, qvbar::kAlignTop | qvbar::kToolTips | qvbar::kFlyBy, kBarId)) return false;
    SetDefaultButtonSize(24, 24);
    const char* labels[] = {"|<", "[]", ">", "o"};
    for (int id = kFirstTransport; id <= kLastTransport; ++id) {
        const int first = 40000 + (id - kFirstTransport) * 4;
        RegisterToolBitmaps(first, first + 1, first + 2, first + 3, labels[id - kFirstTransport]);
        // AddButton takes checked before disabled and hover, hence the falling order. Play/pause,
        // 1173, gets 40008 normal, 40011 checked, 40010 disabled and 40009 hover.
        AddButton(id, first, first + 3, first + 2, first + 1);
    }
    auto slider = std::make_unique<CQVTempoToolBoxSlider>();
    // Create must set the id, because AdoptControl only takes ownership and shows the control.
    slider->Create(this, kTempoSlider);
    AdoptControl(std::move(slider));
    EnableConsole(false);
    return true;
}

void CQVMiniConsole::EnableConsole(bool enable) {
    m_enabled = enable;
    for (const auto& control : GetControls()) control->setEnabled(enable);
}

CQuavertine4Doc* CQVMiniConsole::GetActiveScoreDocument() const {
    CMainFrame* frame = g_pApp != nullptr ? g_pApp->GetMainFrame() : nullptr;
    if (frame == nullptr) return nullptr;
    // The active window's document, a score's or a MIDI file's; else the last active score view's.
    if (CView* active = frame->GetActiveView()) {
        // A view on another kind of document does not end the search; the last active score view
        // is tried next.
        if (auto* document = dynamic_cast<CQuavertine4Doc*>(active->GetDocument())) return document;
    }
    CView* view = frame->GetActiveScoreView();
    return view != nullptr ? dynamic_cast<CQuavertine4Doc*>(view->GetDocument()) : nullptr;
}

void CQVMiniConsole::UpdateCommand(CCmdUI& ui) const {
    const CQuavertine4Doc* document = GetActiveScoreDocument();
    if (document == nullptr) {
        ui.Enable(false);
        return;
    }
    // Recording depends on the document alone, not on m_enabled.
    ui.Enable(ui.GetId() == kRecord ? document->CanRecord() : m_enabled);
}

void CQVMiniConsole::OnCommand(int id) {
    CQuavertine4Doc* document = GetActiveScoreDocument();
    if (document == nullptr) return;
    switch (id) {
    case kToBeginning: document->OnRewind(); break;
    case kStop: document->OnPlaybackStop(); break;
    case kPlayPause: document->OnPlayPause(); break;
    case kRecord: document->OnRecord(); break;
    default: break;
    }
}

void CQVMiniConsole::SetButtonCheck(int id, bool checked) {
    for (const auto& control : GetControls()) {
        if (control->GetID() == id) {
            // SetCheck on a button only stores the flag, so the repaint has to be asked for.
            control->SetCheck(checked);
            control->update();
        }
    }
}

bool CQVMiniConsole::IsButtonChecked(int id) const {
    for (const auto& control : GetControls()) {
        if (control->GetID() == id) return control->GetCheck();
    }
    return false;
}

void CQVMiniConsole::OnPlaybackChange(CDocument* document, int code) {
    auto* score = dynamic_cast<CQuavertine4Doc*>(document);
    if (code != 13 || score == nullptr || score->GetMidi() == nullptr) return;
    SetButtonCheck(kPlayPause, score->GetMidi()->IsPlaying());
    SetButtonCheck(kRecord, score->GetMidi()->IsRecording());
}
