#pragma once

#include <QPoint>

#include <memory>
#include <string>

#include "midi/playback/Jukebox.h"
#include "platform/qt/Dialog.h"

class QListWidget;
class QSlider;

// The process's jukebox (made when asked; null otherwise) and whether it plays a file now.
CJukebox* GetJukebox(bool create);
bool IsJukeboxRunning();
// Deletes the jukebox (the application's exit).
void DeleteJukebox();
// The Jukebox command: brings the floating window to the top when it is open; otherwise runs the
// Jukebox dialog and, after "Play this list", opens the floating window, which starts playing.
void RunJukeboxCommand();

// The Jukebox dialog: the playlist (added, removed and moved entries take effect at once) and the
// pause between files, which "Play this list" stores.
class CJukeboxDialog : public CDialog {
public:
    enum : int {
        kPlayList = 1,
        kCloseJukebox = 2,
        kRemove = 3,
        kAddFile = 2012,
        kMoveUp = 2017,
        kMoveDown = 2018,
        kList = 2039,
        kPause = 2174,
    };

    CJukeboxDialog();
    ~CJukeboxDialog() override;
    int GetPause() const { return m_pause; }
    // The list shows the playlist again, the index selected (-1: none).
    void FillList(int selected);
    QListWidget* GetList() const { return m_list; }
    void OnPlaybackChanged();

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    int Selected() const;

    int m_pause = CJukebox::kDefaultPause;
    QListWidget* m_list = nullptr;
    QSlider* m_slider = nullptr;
};

// The small floating window that shows the file now playing and the next one while the jukebox
// plays; "Stop Playing" stops the jukebox and opens the Jukebox dialog again. It starts the jukebox
// when it is shown.
class CJukeboxFloating : public CDialog {
public:
    enum : int { kStopPlaying = 2, kNext = 2141, kNowPlaying = 2142, kLoading = 2143 };

    // The window of the process; made (and shown) when asked and there is none.
    static CJukeboxFloating* Get(bool create);
    ~CJukeboxFloating() override;

    // The jukebox's news.
    void OnNews(int news);
    void OnSkipped(const std::string& path);
    std::string GetNowPlayingText() const { return m_nowPlaying; }
    std::string GetNextText() const { return m_next; }
    void StopPlaying();

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnCancel() override;

private:
    CJukeboxFloating();
    // The entry playing and the one that plays next.
    void ShowEntries();

    std::string m_nowPlaying = "----";
    std::string m_next = "----";
};
