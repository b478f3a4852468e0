#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

class CDC;
class CMidi;
class CMidiTrack;
class IPropertiesOwner;

// Preferences of the karaoke view.
inline constexpr int32_t kPrefKaraokeBackground = 1445;
inline constexpr int32_t kPrefKaraokeCurrentLyric = 1446;
inline constexpr int32_t kPrefKaraokeLyricText = 1447;
inline constexpr int32_t kPrefKaraokeShowDashes = 1448;
inline constexpr int32_t kPrefKaraokeScrolling = 1449;
inline constexpr int32_t kPrefKaraokeBallFrequency = 1451;
inline constexpr int32_t kPrefKaraokeTextSize = 1452;
inline constexpr int32_t kPrefKaraokeBallColor = 1453;

// The look of the karaoke view, as its preferences give it.
struct TKaraokeSettings {
    COLORREF background = MakeRgb(255, 255, 255);
    COLORREF currentLyric = MakeRgb(255, 0, 128);
    COLORREF lyricText = MakeRgb(64, 0, 128);
    bool showDashes = false;
    bool ballScroll = false;
    // Odd positive: the ball for dark backgrounds.
    int ballPicture = 0;
    int divisionsPerQuarter = 1;
    int textHeight = 40;

    // A damaged settings file's values are held within these.
    static constexpr int kMaxDivisions = 16;
    static constexpr int kMinTextHeight = 6;
    static constexpr int kMaxTextHeight = 400;

    // Ball frequency 0, 1, 2 give 1, 2, 4 divisions a quarter; text size 0-4 gives 20-60 pixels;
    // other values are taken as they are, within the limits above.
    static int DivisionsOfFrequency(int frequency);
    static int HeightOfTextSize(int size);
    static TKaraokeSettings FromPreferences(const IPropertiesOwner& owner);
};

struct TKaraokeSyllable {
    // The lyric's own text, and the text laid out (measured) for it.
    std::string lyric;
    std::string layout;
    char joiner = ' ';
    int32_t verse = 0;
    int32_t start = 0;
    int32_t duration = 0;
    int32_t left = 0;
    int32_t right = 0;
};

struct TKaraokeLine {
    CMidiTrack* track = nullptr;
    std::vector<TKaraokeSyllable> syllables;
    int32_t width = 0;
    int32_t height = 0;
    // The syllable at the current tick: -1 before the first, the count after the end.
    int cursor = -1;
    int32_t offset = -1;
};

// The lyric lines of a MIDI model, one per track, laid out in time, and their painting at a play
// position with the bouncing ball.
class CMidiKaraokeLines {
public:
    static constexpr int32_t kBallSize = 32;
    static constexpr int32_t kEmptyMeasureWidth = 100;

    // What a syllable shows: nothing for a lone "_", else its text with the joiner when dashes show
    // (an extender's joiner never).
    static std::string DisplayText(const std::string& lyric, char joiner, bool showDashes);

    const TKaraokeSettings& GetSettings() const { return m_settings; }
    void SetSettings(const TKaraokeSettings& settings) { m_settings = settings; }
    // The lyrics font at the settings' text height.
    CFont MakeFont() const;

    // Rebuilds every track's line, measured on the device context in the lyrics font; aligned in
    // Ball mode.
    void Build(CMidi& midi, CDC& measure);
    // Ball mode: syllables sounding together stand above each other in all lines.
    void AlignForBall();
    const std::vector<TKaraokeLine>& GetLines() const { return m_lines; }
    TKaraokeLine* FindLine(const CMidiTrack* track);

    // The line's x at the tick; moves its cursor.
    static int32_t Position(TKaraokeLine& line, int32_t tick);
    int32_t GetBallOffset() const { return m_ballOffset; }

    // Paints the client area at the tick; without a model only the background. Answers the
    // bottom of what was drawn.
    int32_t Paint(CDC& dc, const TRect& client, int32_t tick, const CMidi* midi);
    // The ball's top at the tick over a ball area of the height.
    static int32_t BallTop(int32_t tick, int32_t ticksPerQuarter, int divisions, int32_t areaHeight);
    static COLORREF Blend(COLORREF from, COLORREF to, int32_t v, int32_t c);

private:
    void BuildLine(TKaraokeLine& line, CMidi& midi, CDC& measure);
    void DrawBall(CDC& dc, int32_t x, int32_t y) const;

    TKaraokeSettings m_settings;
    std::vector<TKaraokeLine> m_lines;
    int32_t m_ballOffset = 0;
};
