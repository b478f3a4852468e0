#pragma once

#include <QWidget>

#include <memory>
#include <functional>
#include <vector>

#include "midi/playback/PlaybackConsole.h"
#include "platform/qt/Dialog.h"

class CMidi;
class CQuavertine4Doc;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPaintEvent;
class QScrollArea;
class QSlider;

// The strip area of the playback console: one row per instrument of every track of the model
// (number, voice or channel box, name, channel, port, program, mute, solo, volume, pan,
// transposition). A control's change goes to the model at once (playback_console).
class CTrPlDlg : public QWidget {
public:
    static constexpr unsigned kIdsColourNeedsPartMode = 126;
    struct TRow {
        playback_console::TStrip strip;
        QLabel* number = nullptr;
        QLabel* voice = nullptr;
        // The track's name: an edit box for a plain MIDI file, the part-name list for a score.
        QLineEdit* nameEdit = nullptr;
        QComboBox* partName = nullptr;
        QComboBox* channel = nullptr;
        QComboBox* port = nullptr;
        // The instrument's lock (a score's strips only).
        QCheckBox* lock = nullptr;
        QComboBox* program = nullptr;
        QCheckBox* mute = nullptr;
        QCheckBox* solo = nullptr;
        QSlider* volume = nullptr;
        QLabel* volumeText = nullptr;
        QSlider* pan = nullptr;
        QLabel* panText = nullptr;
        QComboBox* transposition = nullptr;
    };

    CTrPlDlg(CMidi& midi, QWidget* parent);
    const std::vector<TRow>& GetRows() const { return m_rows; }
    // Columns first..last of the strips on the instrument's output (every strip for null).
    void RefreshStrips(const CMidiInstrument* instrument, int first, int last);
    void EnableTranspositions(bool enable);
    // After a change of the score: every view of the document updates.
    void SetUpdateAllViews(std::function<void()> update) { m_updateAllViews = std::move(update); }
    // A click on a strip's colour box: the colour of a score's staff instrument while the colours
    // are by part, else message 126.
    void ChooseColour(size_t row);
    // Whether the strip's colour can be chosen; false with message 126.
    bool CanChooseColour(size_t row) const;
    // The staff's template takes the colour, as one undo step; every strip shows it.
    bool SetColour(size_t row, uint32_t colour);
    // The strip's instrument to another channel or output (an index of the output list).
    bool MoveStrip(size_t row, int device, int channel);
    // The name typed or chosen in a strip: a plain file's track takes it in one undo step; a
    // score's track takes a part name.
    bool RenameStrip(size_t row, const std::string& name);
    // The Lock of the console changed: every strip shows its instrument's lock.
    void OnLockChanged() { RefreshStrips(nullptr, playback_console::kColumnLock, playback_console::kColumnLock); }
    // A strip's lock switched off ends the console's Lock.
    void SetClearConsoleLock(std::function<void()> clear) { m_clearConsoleLock = std::move(clear); }
    // The space bar over a strip (but in its name) plays or pauses the document.
    void SetPlayPause(std::function<void()> playPause) { m_playPause = std::move(playPause); }
    // The band of a strip: strips of one track share one, counted from 0 at the top.
    int BandOf(size_t row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Refresh(TRow& row, int first, int last);
    void FillPortList(QComboBox* combo) const;
    // The program list in the names of the instrument's kind (drum kits for percussion).
    void FillPrograms(TRow& row);

    CMidi& m_midi;
    std::vector<TRow> m_rows;
    // Set while the refresh writes into the controls, whose signals then change nothing.
    bool m_refreshing = false;
    std::function<void()> m_updateAllViews;
    std::function<void()> m_clearConsoleLock;
    std::function<void()> m_playPause;
};

// The playback console: one modeless window in the process that shows and drives the playback of
// one document's MIDI model: the transport, the position, the port volume, the general
// transposition, the tempo and the track strips.
class CMidiConsole : public CDialog {
public:
    enum : int {
        kRewind = 20983,
        kStop = 20984,
        kPlay = 20985,
        kRecord = 20986,
        kClose = 20991,
        kDefault = 20994,
        kDefaultTempo = 2109,
        kSetInstrument = 21032,
        kLock = 21033,
        kVolume = 20888,
        kTempo = 20889,
        kPosition = 21103,
        kPortList = 21131,
        kTranspositionList = 21129,
        kVolumeText = 1118,
        kTempoText = 1125,
        kPositionText = 1128,
        kStrips = 181,
    };
    // Settings of the window's place.
    static constexpr int32_t kSettingLeft = 1280;
    static constexpr int32_t kSettingTop = 1281;

    // The console of the process; null when there is none.
    static CMidiConsole* Get();
    // The Playback Console command of a document: opens the console on its model, re-binds an open
    // console to it, or closes the console when it shows it already.
    static void Toggle(CQuavertine4Doc& document);
    // The document goes: a console showing its model closes.
    static void DocumentClosing(const CQuavertine4Doc& document);
    static bool IsShowing(const CQuavertine4Doc& document);
    // Destroys the console at once (the program's exit).
    static void CloseNow();

    ~CMidiConsole() override;

    CQuavertine4Doc* GetDocument() const { return m_document; }
    CMidi* GetMidi() const { return m_midi; }
    void SetDocument(CQuavertine4Doc* document);
    void HandleNotification(int code);
    CTrPlDlg* GetStrips() const { return m_strips; }
    void OnCloseButton();
    QAbstractButton* GetLockButton() const { return m_lock; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnCancel() override;
    void OnTimer(int id) override;
    void OnDestroy() override;

private:
    explicit CMidiConsole(CQuavertine4Doc* document);
    void Rebuild();
    // The strip area as high as its strips (at most half the screen), the window around it.
    void FitToStrips();
    // The strip area down to the window's bottom less the room of the buttons below it.
    void LayOutStrips();
    int BelowStrips() const;
    // The transport buttons at their natural sizes, side by side and centred on their row.
    void LayOutTransport();
    void RefreshTransport();
    void RefreshPosition();
    // The playback goes on (or starts) at the tick.
    void MovePlayback(int32_t tick);
    void ReloadTempo();
    void ShowVolume();
    int SelectedPort() const;
    void SavePlace();

    CQuavertine4Doc* m_document = nullptr;
    CMidi* m_midi = nullptr;
    QScrollArea* m_stripArea = nullptr;
    CTrPlDlg* m_strips = nullptr;
    QSlider* m_position = nullptr;
    QSlider* m_volume = nullptr;
    QSlider* m_tempo = nullptr;
    QComboBox* m_ports = nullptr;
    QComboBox* m_transposition = nullptr;
    QAbstractButton* m_lock = nullptr;
    bool m_dragging = false;
    bool m_refreshing = false;
    bool m_rebuildPosted = false;
    // Set once a rebuild has ended: moves are saved from then on.
    bool m_initialised = false;
};
