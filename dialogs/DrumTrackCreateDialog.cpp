/*
 * Turns a range of measures from one MIDI track, or from all of them, into a drum style and saves
 * it as a file. OnInitDialog fills the lists, and each change of track, beginning or length goes
 * through ApplyLimits, which fits the range to the measures that exist. Two flags keep the
 * dialog's own changes to its controls from starting that again. OnOK checks the name, captures
 * the pattern, saves it and keeps the style as the result once the save has worked.
 */
#include "dialogs/DrumTrackCreateDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVariant>

#include <algorithm>
#include <utility>

#include "midi/convert/DrumPatternCapture.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"

namespace {

constexpr unsigned kIdsAllTracks = 61478;
constexpr unsigned kIdsEnterName = 61467;
constexpr unsigned kIdsStyleExists = 61468;
constexpr unsigned kIdsNoDrumEvents = 61469;
constexpr unsigned kIdsStyleNotSaved = 63671;
constexpr unsigned kIdsNameNotAFileName = 63672;

}  // namespace

CDrumTrackCreateDialog::CDrumTrackCreateDialog(CMidi* midi, const std::string& name, int genre, int length)
    : CDialog("Generate Automatic Drumtrack Pattern", 220, 150),
      m_midi(midi),
      m_name(name),
      m_genre(std::clamp(genre, 0, kDrumGenreCount - 1)),
      m_length(length > 0 ? length : 1) {}

void CDrumTrackCreateDialog::OnCreateControls() {
    AddStatic(-1, "Name:", {7, 9, 40, 10});
    AddEdit(kIdcName, {50, 7, 163, 13});
    AddStatic(-1, "Style:", {7, 27, 40, 10});
    m_genres = AddDropList(kIdcGenre, {50, 25, 163, 14});
    AddStatic(-1, "Definition source:", {7, 47, 100, 10});
    AddStatic(-1, "Track:", {14, 62, 35, 10});
    m_tracks = AddDropList(kIdcTrack, {50, 60, 163, 14});
    AddStatic(-1, "Begining measure:", {14, 82, 90, 10});
    // The range 1 to 1 is provisional; ApplyLimits widens it when the measures of the chosen track
    // have been counted.
    m_beginningSpin = AddSpinEdit(kIdcBeginning, {150, 80, 63, 13}, 1, 1);
    AddStatic(-1, "Length (in measures):", {14, 100, 90, 10});
    m_lengthSpin = AddSpinEdit(kIdcLength, {150, 98, 63, 13}, 1, 1);
    AddButton(IDOK, "Generate >>>", {93, 129, 60, 14}, true);
    AddButton(IDCANCEL, "Cancel", {158, 129, 55, 14});
    QObject::connect(m_tracks, &QComboBox::currentIndexChanged, [this](int) {
        // m_initialised blocks signals while the lists are filled, and m_updating blocks those
        // that ApplyLimits causes by setting the spin boxes, which would otherwise call it again
        // from within itself.
        if (m_initialised && !m_updating) ApplyLimits();
    });
    for (QSpinBox* spin : {m_beginningSpin, m_lengthSpin}) {
        QObject::connect(spin, &QSpinBox::valueChanged, [this](int) {
            if (m_initialised && !m_updating) ApplyLimits();
        });
    }
}

bool CDrumTrackCreateDialog::OnInitDialog() {
    m_initialised = false;
    SetDlgItemText(kIdcName, m_name);
    // Without a song the lists stay empty and m_initialised stays false, so changes in the
    // controls are ignored and OnOK ends without a result.
    if (m_midi == nullptr) return true;
    m_updating = true;
    // Sorted lists, as the names are read; the item data says what an entry is.
    std::vector<std::pair<std::string, CMidiTrack*>> tracks;
    for (int p = 0; p < m_midi->GetPartCount(); ++p) {
        const CMidiPart* part = m_midi->GetPart(p);
        for (int t = 0; part != nullptr && t < part->GetTrackCount(); ++t) {
            if (CMidiTrack* track = part->GetTrack(t)) tracks.emplace_back(track->GetDisplayName(false), track);
        }
    }
    // Compares names alone and is stable, so tracks with the same name keep their order by part
    // and track.
    std::stable_sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, track] : tracks) {
        m_tracks->addItem(QString::fromStdString(name), QVariant::fromValue(static_cast<void*>(track)));
    }
    // The entry for all tracks carries a null pointer, is added after the sort so that it comes
    // last, and is the initial choice.
    m_tracks->addItem(QString::fromStdString(QvLoadString(kIdsAllTracks)), QVariant::fromValue(static_cast<void*>(nullptr)));
    m_tracks->setCurrentIndex(m_tracks->count() - 1);
    std::vector<std::pair<std::string, int>> genres;
    for (int g = 0; g < kDrumGenreCount; ++g) genres.emplace_back(GetDrumGenreName(g), g);
    std::stable_sort(genres.begin(), genres.end());
    for (const auto& [name, genre] : genres) {
        // After sorting, the row says nothing about the genre, so its number travels as item data.
        // If genre 3 sorts first, row 0 holds 3.
        m_genres->addItem(QString::fromStdString(name), genre);
        if (genre == m_genre) m_genres->setCurrentIndex(m_genres->count() - 1);
    }
    m_updating = false;
    m_beginning = 1;
    // The spin boxes still show 1 here, so they are not read; reading them would overwrite the
    // length given to the constructor.
    ApplyLimits(false);
    m_initialised = true;
    return true;
}

void CDrumTrackCreateDialog::OnDestroy() {
    m_genres = nullptr;
    m_tracks = nullptr;
    m_beginningSpin = nullptr;
    m_lengthSpin = nullptr;
}

std::vector<CMidiTrack*> CDrumTrackCreateDialog::GetTrackEntries() const {
    std::vector<CMidiTrack*> entries;
    for (int i = 0; m_tracks != nullptr && i < m_tracks->count(); ++i) {
        // The pointer was stored as void* and has to be read as void* before the cast back. The
        // result follows the rows of the list, so an index in it is a row number, as SelectTrack
        // relies on.
        entries.push_back(static_cast<CMidiTrack*>(m_tracks->itemData(i).value<void*>()));
    }
    return entries;
}

// Passing null selects the entry for all tracks. A track that is not in the list leaves the
// selection unchanged.
void CDrumTrackCreateDialog::SelectTrack(CMidiTrack* track) {
    const std::vector<CMidiTrack*> entries = GetTrackEntries();
    const auto at = std::find(entries.begin(), entries.end(), track);
    if (at != entries.end()) m_tracks->setCurrentIndex(static_cast<int>(at - entries.begin()));
}

// Null stands for all tracks, and is also returned when there is no list or no selection.
CMidiTrack* CDrumTrackCreateDialog::ChosenTrack() const {
    if (m_tracks == nullptr || m_tracks->currentIndex() < 0) return nullptr;
    return static_cast<CMidiTrack*>(m_tracks->currentData().value<void*>());
}

void CDrumTrackCreateDialog::ApplyLimits(bool readEdits) {
    if (m_midi == nullptr || m_beginningSpin == nullptr || m_lengthSpin == nullptr) return;
    m_updating = true;
    int value = 0;
    // A field that cannot be read as a number leaves the previous value in place.
    if (readEdits && GetDlgItemInt(kIdcBeginning, value)) m_beginning = value;
    if (readEdits && GetDlgItemInt(kIdcLength, value)) m_length = value;
    const int32_t count = qvdrums::CountCaptureMeasures(*m_midi, ChosenTrack());
    qvdrums::ClampCaptureRange(count, m_beginning, m_length);
    // The range goes first because a spin box forces its value into the current range. With no
    // measures the upper limit is still 1, which keeps the range valid.
    m_beginningSpin->setRange(1, std::max(count, 1));
    m_beginningSpin->setValue(m_beginning);
    // The longest length depends on the beginning: with 8 measures and a beginning at 5, it is 8 -
    // 5 + 1 = 4.
    m_lengthSpin->setRange(1, std::max(count - m_beginning + 1, 1));
    m_lengthSpin->setValue(m_length);
    m_updating = false;
}

void CDrumTrackCreateDialog::OnOK() {
    m_name = GetDlgItemText(kIdcName);
    if (m_name.empty()) {
        QvMessageBox(kIdsEnterName, {}, qvmb::kOk | qvmb::kIconError);
        return;
    }
    // The name is the style file's name, read back up to its first dot: a dot would lose the
    // pattern, a path character would put the file elsewhere.
    if (m_name.find_first_of("./\\:*?\"<>|") != std::string::npos) {
        QvMessageBox(kIdsNameNotAFileName, {}, qvmb::kOk | qvmb::kIconError);
        return;
    }
    if (m_midi == nullptr) return;
    // Fits the range to the chosen track once more, so the capture below uses values that agree
    // with the current measure count.
    ApplyLimits();
    CDrumStyle style;
    style.SetName(m_name);
    // Asked before the capture. Answering no returns to the open dialog, and after a yes the
    // existing file is still untouched if the capture finds nothing.
    if (style.StyleFileExists() &&
        QvMessageBox(kIdsStyleExists, {}, qvmb::kYesNo | qvmb::kIconQuestion) == qvmb::kIdNo) {
        return;
    }
    m_genre = m_genres != nullptr && m_genres->currentIndex() >= 0 ? m_genres->currentData().toInt() : m_genre;
    style.SetGenre(static_cast<uint8_t>(m_genre));
    // Either no captured events or a style left without any counts as failure, and the dialog
    // stays open for another track or range.
    if (qvdrums::CaptureDrumPattern(*m_midi, ChosenTrack(), m_beginning, m_length, style) == 0 || !style.HasEvents()) {
        QvMessageBox(kIdsNoDrumEvents, {}, qvmb::kOk | qvmb::kIconError);
        return;
    }
    // A failed write leaves the old file; the user is told and may try another name.
    if (!style.SaveFile()) {
        QvMessageBox(kIdsStyleNotSaved, {}, qvmb::kOk | qvmb::kIconError);
        return;
    }
    // Set after the save has succeeded, so a failed or cancelled attempt leaves the earlier
    // m_style as it was.
    m_style = style;
    EndDialog(IDOK);
}
