#pragma once

#include <QPainter>
#include <QResizeEvent>
#include <QSize>

#include <cstdint>

#include "midi/views/MidiKaraoke.h"
#include "midi/views/MidiView.h"
#include "platform/qt/View.h"

class CQuavertine4Doc;

// The karaoke view: the lyrics of the document's MIDI model as one line per track that has them,
// following playback with the sung syllable highlighted and a ball bouncing on the beat. Its look
// comes from the karaoke preferences; it edits nothing.
class CMidiKaraokeView : public CView, public CMidiView {
public:
    CMidiKaraokeView();
    ~CMidiKaraokeView() override;

    CMidi* GetMidi() const override;
    void OnMidiUpdate(CMidiView* sender, int32_t code, const CMidiHint* hint) override;
    void OnUpdate(CView* sender, long hint, void* object) override;
    QSize sizeHint() const override { return QSize(760, 460); }
    void OnDraw(QPainter& painter) override;

    int32_t GetCurrentTick() const { return m_currentTick; }
    const CMidiKaraokeLines& GetLines() const { return m_lines; }
    // Replaces the preferences' look (tests; the Options commands store it first).
    void SetSettings(const TKaraokeSettings& settings);

    // The Options commands: text size (largest first), ball frequency, scrolling mode and dashes.
    static constexpr int kCmdTextSizeLargest = 57394;
    static constexpr int kCmdTextSizeSmallest = 57398;
    static constexpr int kCmdBallQuarter = 57399;
    static constexpr int kCmdBallSixteenth = 57401;
    static constexpr int kCmdShowDashes = 57402;
    static constexpr int kCmdScrollLyrics = 57403;
    static constexpr int kCmdScrollBall = 57404;

private:
    void Rebuild();
    void RegisterOptionCommands();
    // Stores the preference and rebuilds with it.
    void SetPreference(int32_t id, int32_t value);

    int32_t m_currentTick = -1;
    bool m_ownSettings = false;
    CMidiKaraokeLines m_lines;
};
