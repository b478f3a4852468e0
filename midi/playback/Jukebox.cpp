/*
 * Plays a playlist by holding up to two open documents: the one playing and the next, which is
 * opened once the current one is reported started. Start takes the first entry that will open. A
 * stop report then closes the current document and moves the preloaded one up, after the pause if
 * one is set. When nothing is left to move up, playback ends and the listeners are told.
 */
#include "midi/playback/Jukebox.h"

CJukebox::CJukebox(IJukeboxHost& host) : m_host(host) {}

CJukebox::~CJukebox() {
    // Documents closing now must not reach back into a jukebox that goes.
    m_next.reset();
    if (m_current != nullptr && m_host.IsPlaybackPlaying()) m_current->Stop();
    m_current.reset();
}

std::string CJukebox::EntryFileName(const std::string& entry) {
    const size_t slash = entry.find_last_of("/\\");
    return slash == std::string::npos ? entry : entry.substr(slash + 1);
}

std::string CJukebox::GetEntryFileName(int index) const {
    if (index < 0 || index >= int(m_playlist.size())) return {};
    return EntryFileName(m_playlist[size_t(index)]);
}

// Once a load runs past the last entry, m_loadIndex is ahead of m_nowPlaying with no document
// held: with 3 entries and the last one playing, 3 > 2 gives -1.
int CJukebox::GetNextIndex() const {
    if (m_next != nullptr) return m_loadIndex;
    return m_loadIndex > m_nowPlaying ? -1 : m_nowPlaying + 1;
}

std::unique_ptr<IJukeboxDocument> CJukebox::LoadNext() {
    m_loading = true;
    for (; m_loadIndex < int(m_playlist.size()); ++m_loadIndex) {
        const std::string path = m_playlist[size_t(m_loadIndex)];
        if (std::unique_ptr<IJukeboxDocument> document = m_host.Open(path)) {
            m_loading = false;
            return document;
        }
        m_host.ReportSkipped(path);
    }
    m_loading = false;
    return nullptr;
}

void CJukebox::Start() {
    if (m_current != nullptr) return;
    if (m_gate >= 0) m_host.KillPauseTimer();
    m_gate = -1;
    m_next.reset();
    m_nowPlaying = 0;
    m_loadIndex = 0;
    m_host.Tell(kNewsLoading);
    m_current = LoadNext();
    m_nowPlaying = m_loadIndex;
    m_host.Tell(kNewsLoaded);
    if (m_current != nullptr) {
        m_current->Play();
    } else {
        Stop();
        m_host.Tell(kNewsEntry);
    }
}

void CJukebox::OnPlaybackStarted(bool started) {
    if (!started) {
        OnPlaybackStopped();
        return;
    }
    if (m_current == nullptr) return;
    m_host.Tell(kNewsEntry);
    if (m_next != nullptr) return;
    ++m_loadIndex;
    m_next = LoadNext();
    m_host.Tell(kNewsLoaded);
}

void CJukebox::OnPlaybackStopped() {
    if (m_current == nullptr) return;
    m_current.reset();
    if (m_loading) m_host.Tell(kNewsLoading);
    PlayNext();
}

void CJukebox::PlayNext() {
    if (m_current != nullptr) return;
    // The gate brings control here twice around a pause: at -1 it starts the timer, 2 seconds
    // giving 2000 ms, and returns; OnPauseElapsed sets it to 0 and calls again, which passes both
    // tests.
    if (m_pause != 0 && m_gate < 0) {
        m_gate = 1;
        m_host.StartPauseTimer(m_pause * 1000);
        return;
    }
    if (m_pause != 0 && m_gate == 1) return;
    m_gate = -1;
    m_current = std::move(m_next);
    m_nowPlaying = m_loadIndex;
    if (m_current != nullptr) {
        m_current->Play();
    } else {
        Stop();
        m_host.Tell(kNewsEntry);
    }
}

void CJukebox::OnPauseElapsed() {
    if (m_gate != 1) return;
    m_host.KillPauseTimer();
    m_gate = 0;
    PlayNext();
}

void CJukebox::Stop() {
    if (m_gate == 1) m_host.KillPauseTimer();
    m_gate = -1;
    m_next.reset();
    if (m_current == nullptr) return;
    // m_current is emptied before the call, so a stop report arriving from inside it finds no
    // current document and does not start the next entry.
    std::unique_ptr<IJukeboxDocument> current = std::move(m_current);
    if (m_host.IsPlaybackPlaying()) current->Stop();
}
