/*
 * Lays out the lyrics of the document's MIDI model in m_lines and paints them at m_currentTick. A
 * full update rebuilds the lines, while a play time hint only moves the tick and repaints. The
 * look is read from the preferences at each rebuild, unless SetSettings has put its own in place;
 * the next option command ends that.
 */
#include "app/midiviews/MidiKaraokeView.h"

#include <QImage>

#include "app/Quavertine4Doc.h"
#include "edit/ProgramProperties.h"
#include "midi/model/Midi.h"
#include "platform/qt/QtDC.h"

CMidiKaraokeView::CMidiKaraokeView() {
    SetValueMode(qvmidiview::kWrittenValues);
    // Qt then skips erasing the background, so OnDraw has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    RegisterOptionCommands();
}

void CMidiKaraokeView::SetPreference(int32_t id, int32_t value) {
    if (IPropertiesOwner* preferences = GetProgramProperties(); preferences != nullptr && preferences->GetPreferences() != nullptr) {
        if (id == kPrefKaraokeShowDashes) {
            preferences->SetPrefBool(id, value != 0);
        } else {
            preferences->SetPrefInt(id, value);
        }
    }
    // Rebuild reads the preferences only while this is false, so the stored value would otherwise
    // not show.
    m_ownSettings = false;
    Rebuild();
}

void CMidiKaraokeView::RegisterOptionCommands() {
    for (int id = kCmdTextSizeLargest; id <= kCmdTextSizeSmallest; ++id) {
        // Ids run from largest to smallest but sizes the other way: 57394 gives 4 and 57398 gives
        // 0.
        const int size = kCmdTextSizeSmallest - id;
        OnCommand(id, [this, size]() { SetPreference(kPrefKaraokeTextSize, size); });
        OnUpdateCommand(id, [this, size](CCmdUI& ui) {
            ui.SetCheck(m_lines.GetSettings().textHeight == TKaraokeSettings::HeightOfTextSize(size));
        });
    }
    for (int id = kCmdBallQuarter; id <= kCmdBallSixteenth; ++id) {
        const int frequency = id - kCmdBallQuarter;
        OnCommand(id, [this, frequency]() { SetPreference(kPrefKaraokeBallFrequency, frequency); });
        OnUpdateCommand(id, [this, frequency](CCmdUI& ui) {
            ui.SetCheck(m_lines.GetSettings().divisionsPerQuarter == TKaraokeSettings::DivisionsOfFrequency(frequency));
        });
    }
    for (const int id : {kCmdScrollLyrics, kCmdScrollBall}) {
        const bool ball = id == kCmdScrollBall;
        OnCommand(id, [this, ball]() { SetPreference(kPrefKaraokeScrolling, ball ? 1 : 0); });
        OnUpdateCommand(id, [this, ball](CCmdUI& ui) { ui.SetCheck(m_lines.GetSettings().ballScroll == ball); });
    }
    // Toggles from the look in effect, which after SetSettings can differ from the stored
    // preference.
    OnCommand(kCmdShowDashes, [this]() { SetPreference(kPrefKaraokeShowDashes, m_lines.GetSettings().showDashes ? 0 : 1); });
    OnUpdateCommand(kCmdShowDashes, [this](CCmdUI& ui) { ui.SetCheck(m_lines.GetSettings().showDashes); });
}

CMidiKaraokeView::~CMidiKaraokeView() = default;

CMidi* CMidiKaraokeView::GetMidi() const {
    auto* doc = dynamic_cast<CQuavertine4Doc*>(GetDocument());
    return doc != nullptr ? doc->GetMidi() : nullptr;
}

void CMidiKaraokeView::SetSettings(const TKaraokeSettings& settings) {
    m_ownSettings = true;
    m_lines.SetSettings(settings);
    Rebuild();
}

void CMidiKaraokeView::Rebuild() {
    // Without preferences, m_lines keeps the settings it has.
    if (!m_ownSettings) {
        if (const IPropertiesOwner* preferences = GetProgramProperties(); preferences != nullptr && preferences->GetPreferences() != nullptr) {
            m_lines.SetSettings(TKaraokeSettings::FromPreferences(*preferences));
        }
    }
    if (CMidi* midi = GetMidi()) {
        // The one-pixel image only supplies a device context for measuring text; nothing here is
        // shown.
        QImage probe(1, 1, QImage::Format_RGB32);
        CQtDC measure(probe, true);
        m_lines.Build(*midi, measure);
    }
    update();
}

void CMidiKaraokeView::OnUpdate(CView*, long hint, void* object) {
    // The document's hints carry their hint object (MidiHints.h), or none.
    OnMidiUpdate(nullptr, static_cast<int32_t>(hint), static_cast<const CMidiHint*>(object));
}

void CMidiKaraokeView::OnMidiUpdate(CMidiView*, int32_t code, const CMidiHint* hint) {
    if (code == qvmidiview::kUpdateAll) {
        Rebuild();
        return;
    }
    if (code != CPlayTimeHint::kCode) return;
    const auto* time = dynamic_cast<const CPlayTimeHint*>(hint);
    // The tick starts at -1, so a first position of 0 still passes, while a repeated one costs no
    // repaint.
    if (time == nullptr || time->GetPosition() < 0 || time->GetPosition() == m_currentTick) return;
    m_currentTick = time->GetPosition();
    // Paints at once, where update() would wait for the event loop and could merge several
    // positions into one paint.
    repaint();
}

void CMidiKaraokeView::OnDraw(QPainter& painter) {
    const QSize size = this->size();
    if (size.isEmpty()) return;
    QImage image(size, QImage::Format_RGB32);
    {
        // The inner scope ends the device context before the finished image is copied to the
        // widget.
        CQtDC dc(image, true);
        m_lines.Paint(dc, TRect{0, 0, size.width(), size.height()}, m_currentTick, GetMidi());
    }
    painter.drawImage(0, 0, image);
}
