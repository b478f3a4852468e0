#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/Dialog.h"
#include "score/tables/DrumStyle.h"

class CMidi;
class CMidiTrack;
class QComboBox;
class QSpinBox;

// Generate Automatic Drumtrack Pattern: captures a new drum style from the percussion notes of a
// range of measures of a MIDI document (one track or all of them) and saves it as a style file in
// the user's "Style" folder.
class CDrumTrackCreateDialog : public CDialog {
public:
    static constexpr int kTemplateId = 274;
    static constexpr int kIdcName = 1172;
    static constexpr int kIdcGenre = 1171;
    static constexpr int kIdcTrack = 20996;
    static constexpr int kIdcBeginning = 1167;
    static constexpr int kIdcLength = 1169;

    // The document, and the name, genre and length (0: none given) of the pattern it holds.
    CDrumTrackCreateDialog(CMidi* midi, const std::string& name, int genre, int length);

    const std::string& GetName() const { return m_name; }
    int GetGenre() const { return m_genre; }
    int GetBeginning() const { return m_beginning; }
    int GetLength() const { return m_length; }
    // The style saved by the last successful Generate.
    const CDrumStyle& GetStyle() const { return m_style; }

    // The track entries offered, in list order (null: "All"); for tests.
    std::vector<CMidiTrack*> GetTrackEntries() const;
    void SelectTrack(CMidiTrack* track);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    CMidiTrack* ChosenTrack() const;
    // Holds beginning and length (read from the edits first when asked) to the measures of the
    // chosen source, and the spins with them.
    void ApplyLimits(bool readEdits = true);

    CMidi* m_midi;
    std::string m_name;
    int m_genre = 0;
    int m_beginning = 1;
    int m_length = 1;
    bool m_initialised = false;
    bool m_updating = false;
    CDrumStyle m_style;
    QComboBox* m_genres = nullptr;
    QComboBox* m_tracks = nullptr;
    QSpinBox* m_beginningSpin = nullptr;
    QSpinBox* m_lengthSpin = nullptr;
};
