#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A file the jukebox opened, playing through the playback object. Deleting it closes it.
class IJukeboxDocument {
public:
    virtual ~IJukeboxDocument() = default;
    // Starts its MIDI model; the playback object reports the start and the end.
    virtual void Play() = 0;
    // Stops its playback when it plays.
    virtual void Stop() = 0;
};

// What the jukebox needs of the program: opening a file as a document of its own (quietly; null
// when it cannot), the pause timer, whether the playback object plays, and the listeners' news.
class IJukeboxHost {
public:
    virtual ~IJukeboxHost() = default;
    virtual std::unique_ptr<IJukeboxDocument> Open(const std::string& path) = 0;
    virtual void StartPauseTimer(int milliseconds) = 0;
    virtual void KillPauseTimer() = 0;
    virtual bool IsPlaybackPlaying() const = 0;
    // Progress news (the codes below) for the listener windows.
    virtual void Tell(int news) = 0;
    // A playlist entry that could not be opened and is skipped.
    virtual void ReportSkipped(const std::string& path) = 0;
};

// Plays a list of score and MIDI files one after another, without windows: it opens each file as a
// document, plays its MIDI model, waits the pause after it, and keeps the next file loaded in
// advance so that it starts at once. Its steps follow the playback object's reports (started,
// stopped) and the pause timer; everything runs on the GUI thread.
class CJukebox {
public:
    enum : int {
        // The entry playing changed, or the list ran out.
        kNewsEntry = 0x404,
        kNewsLoading = 0x405,
        kNewsLoaded = 0x406,
    };
    static constexpr int kDefaultPause = 2;
    static constexpr int kMaxPause = 5;

    explicit CJukebox(IJukeboxHost& host);
    ~CJukebox();
    CJukebox(const CJukebox&) = delete;
    CJukebox& operator=(const CJukebox&) = delete;

    std::vector<std::string>& Playlist() { return m_playlist; }
    const std::vector<std::string>& Playlist() const { return m_playlist; }
    int GetNowPlaying() const { return m_nowPlaying; }
    int GetPause() const { return m_pause; }
    void SetPause(int seconds) { m_pause = seconds < 0 ? 0 : (seconds > kMaxPause ? kMaxPause : seconds); }
    bool HasCurrent() const { return m_current != nullptr; }
    bool HasNext() const { return m_next != nullptr; }
    bool IsLoading() const { return m_loading; }
    bool IsPausing() const { return m_gate == 1; }
    // A file plays.
    bool IsRunning() const { return m_current != nullptr && m_host.IsPlaybackPlaying(); }

    // The entry's text after its last slash or backslash.
    static std::string EntryFileName(const std::string& entry);
    std::string GetEntryFileName(int index) const;
    // The entry that plays next: the one loaded in advance, else the one after the entry playing;
    // -1 when the entries after it were tried and none opened.
    int GetNextIndex() const;

    void Start();
    void Stop();
    // The playback object's reports.
    void OnPlaybackStarted(bool started);
    void OnPlaybackStopped();
    void OnPauseElapsed();

private:
    std::unique_ptr<IJukeboxDocument> LoadNext();
    void PlayNext();

    IJukeboxHost& m_host;
    std::vector<std::string> m_playlist;
    int m_nowPlaying = 0;
    int m_loadIndex = 0;
    std::unique_ptr<IJukeboxDocument> m_current;
    std::unique_ptr<IJukeboxDocument> m_next;
    bool m_loading = false;
    int m_pause = kDefaultPause;
    // -1: no pause pending; 1: the pause runs; 0: it has elapsed.
    int m_gate = -1;
};
