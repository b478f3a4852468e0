/*
 * Runs CJukebox through playlists without sound, with a fake host that writes opening, playing,
 * stopping, closing and pausing into one text log. Start opens and plays the first file;
 * OnPlaybackStarted then loads the following one in advance, and OnPlaybackStopped plays it, at
 * once or after the pause. The fake reports none of this by itself, so a test has to make these
 * calls in that order, in place of the playback object and the timer.
 */
#include "midi/playback/Jukebox.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A program that opens the files not named "bad", plays one at a time and writes down what happens.
struct TFakeHost : IJukeboxHost {
    // A document logs its close from its destructor, so the host must outlive the jukebox; the
    // tests declare the host first, which destroys it last.
    struct TDocument : IJukeboxDocument {
        TDocument(TFakeHost& h, std::string n) : host(h), name(std::move(n)) { host.log.push_back("open " + name); }
        ~TDocument() override { host.log.push_back("close " + name); }
        void Play() override {
            host.log.push_back("play " + name);
            host.playing = true;
        }
        void Stop() override {
            host.log.push_back("stop " + name);
            host.playing = false;
        }
        TFakeHost& host;
        std::string name;
    };

    std::unique_ptr<IJukeboxDocument> Open(const std::string& path) override {
        // Null is how a failed opening reaches the jukebox, which answers with ReportSkipped. The
        // whole path is searched, so a folder with "bad" in its name would fail its files too.
        if (path.find("bad") != std::string::npos) return nullptr;
        return std::make_unique<TDocument>(*this, CJukebox::EntryFileName(path));
    }
    void StartPauseTimer(int milliseconds) override { log.push_back("pause " + std::to_string(milliseconds)); }
    void KillPauseTimer() override {}
    bool IsPlaybackPlaying() const override { return playing; }
    void Tell(int news) override { told.push_back(news); }
    void ReportSkipped(const std::string& path) override { log.push_back("skipped " + CJukebox::EntryFileName(path)); }

    bool playing = false;
    std::vector<std::string> log;
    std::vector<int> told;
};

using Strings = std::vector<std::string>;

// The playback object's reports of a file's start and end.
void Finish(TFakeHost& host, CJukebox& jukebox) {
    // The flag falls before the report, so that IsPlaybackPlaying already answers false while the
    // jukebox handles it.
    host.playing = false;
    jukebox.OnPlaybackStopped();
}

TEST(Jukebox, PlaysItsListInOrderSkippingAFileItCannotOpen) {
    TFakeHost host;
    CJukebox jukebox(host);
    jukebox.SetPause(0);
    jukebox.Playlist() = {"/music/one.enf", "C:\\music\\bad.mid", "/music/three.mid"};
    jukebox.Start();
    EXPECT_EQ(jukebox.GetNowPlaying(), 0);
    jukebox.OnPlaybackStarted(true);
    EXPECT_TRUE(jukebox.IsRunning());
    EXPECT_TRUE(jukebox.HasNext());
    Finish(host, jukebox);
    // The index counts playlist entries, skipped ones included, hence 2 and not 1.
    EXPECT_EQ(jukebox.GetNowPlaying(), 2);
    jukebox.OnPlaybackStarted(true);
    Finish(host, jukebox);
    EXPECT_FALSE(jukebox.HasCurrent());
    // three.mid is opened while one.enf still plays, but one.enf is closed before three.mid
    // starts. With a pause of 0 no "pause" entry appears.
    EXPECT_EQ(host.log, (Strings{"open one.enf", "play one.enf", "skipped bad.mid", "open three.mid", "close one.enf",
                                 "play three.mid", "close three.mid"}));
    // The list ran out: the listeners hear of it last.
    EXPECT_EQ(host.told.back(), CJukebox::kNewsEntry);
}

// What plays next is the file loaded in advance, past the entries that could not be opened; none
// when no later entry opens.
TEST(Jukebox, TheNextEntryIsTheOneLoadedInAdvance) {
    TFakeHost host;
    CJukebox jukebox(host);
    jukebox.SetPause(0);
    jukebox.Playlist() = {"one.enf", "bad1.mid", "three.mid", "bad2.enf"};
    // Until a file reports its start nothing is loaded in advance, and the answer is simply the
    // following entry, even one that will not open.
    EXPECT_EQ(jukebox.GetNextIndex(), 1);
    jukebox.Start();
    EXPECT_EQ(jukebox.GetNextIndex(), 1);
    jukebox.OnPlaybackStarted(true);
    EXPECT_EQ(jukebox.GetNextIndex(), 2);
    Finish(host, jukebox);
    EXPECT_EQ(jukebox.GetNowPlaying(), 2);
    EXPECT_EQ(jukebox.GetNextIndex(), 3);
    jukebox.OnPlaybackStarted(true);
    // Loading in advance has tried bad2.enf, the last entry, and failed.
    EXPECT_EQ(jukebox.GetNextIndex(), -1);
}

TEST(Jukebox, AnEmptyListStopsAtOnce) {
    TFakeHost host;
    CJukebox jukebox(host);
    jukebox.Start();
    EXPECT_FALSE(jukebox.HasCurrent());
    EXPECT_EQ(host.told, (std::vector<int>{CJukebox::kNewsLoading, CJukebox::kNewsLoaded, CJukebox::kNewsEntry}));
}

TEST(Jukebox, WaitsThePauseBetweenFiles) {
    TFakeHost host;
    CJukebox jukebox(host);
    jukebox.SetPause(9);
    // Pauses are in seconds and limited to 5, so 9 becomes 5 and the timer gets 5000 milliseconds.
    EXPECT_EQ(jukebox.GetPause(), 5);
    jukebox.Playlist() = {"a.enf", "b.enf"};
    jukebox.Start();
    jukebox.OnPlaybackStarted(true);
    Finish(host, jukebox);
    EXPECT_TRUE(jukebox.IsPausing());
    // During the pause a.enf is already closed, and b.enf becomes current when the timer's report
    // arrives.
    EXPECT_FALSE(jukebox.HasCurrent());
    EXPECT_EQ(host.log.back(), "pause 5000");
    jukebox.OnPauseElapsed();
    EXPECT_EQ(host.log.back(), "play b.enf");
    EXPECT_EQ(jukebox.GetNowPlaying(), 1);
}

// A start the playback object reports as failed counts as the end of that file.
TEST(Jukebox, AFailedStartMovesOnToTheNextFile) {
    TFakeHost host;
    CJukebox jukebox(host);
    jukebox.SetPause(0);
    jukebox.Playlist() = {"a.enf", "b.enf"};
    jukebox.Start();
    jukebox.OnPlaybackStarted(true);
    host.playing = false;
    // The first report loaded b.enf in advance; this one plays it without any OnPlaybackStopped.
    jukebox.OnPlaybackStarted(false);
    EXPECT_EQ(host.log.back(), "play b.enf");
}

TEST(Jukebox, StopStopsThePlaybackAndClosesBothDocuments) {
    TFakeHost host;
    CJukebox jukebox(host);
    jukebox.Playlist() = {"a.enf", "b.enf"};
    jukebox.Start();
    jukebox.OnPlaybackStarted(true);
    jukebox.Stop();
    EXPECT_FALSE(jukebox.HasCurrent());
    EXPECT_FALSE(jukebox.HasNext());
    EXPECT_FALSE(host.playing);
    // The file loaded in advance goes first; the playing one is stopped before it is closed.
    EXPECT_EQ(host.log, (Strings{"open a.enf", "play a.enf", "open b.enf", "close b.enf", "stop a.enf", "close a.enf"}));
    // The playback object's late report of the stop finds nothing to do.
    jukebox.OnPlaybackStopped();
    EXPECT_EQ(host.log.back(), "close a.enf");
}

TEST(Jukebox, EntryFileNames) {
    // Both kinds of separator count on every platform, and a path without one is returned whole.
    EXPECT_EQ(CJukebox::EntryFileName("C:\\Scores\\a.enf"), "a.enf");
    EXPECT_EQ(CJukebox::EntryFileName("/home/u/b.mid"), "b.mid");
    EXPECT_EQ(CJukebox::EntryFileName("c.nif"), "c.nif");
}

}  // namespace
