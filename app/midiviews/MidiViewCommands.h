#pragma once

class CMidiPart;
class CMidiTrack;
class CMidiView;
class CQuavertine4Doc;

// MIDI view kinds, each opened from its own document template.
namespace qvmidiwindow {
constexpr int kPianoRoll = 0;
constexpr int kEventList = 1;
constexpr int kOverview = 2;
constexpr int kKaraoke = 3;
// Window menu commands of the kinds.
constexpr int kCmdPianoRoll = 33131;
constexpr int kCmdEventList = 33132;
constexpr int kCmdOverview = 33133;
constexpr int kCmdKaraoke = 33134;
// The document's other MIDI and score-wide commands.
constexpr int kCmdNewMidiView = 22411;
constexpr int kCmdPlaybackConsole = 32872;
constexpr int kCmdConvertMidiToEnf = 32890;
constexpr int kCmdDefaultTempo = 32889;
constexpr int kCmdInstrumentTemplates = 32816;
constexpr int kCmdCreateDrumPattern = 22466;
}  // namespace qvmidiwindow

// A new window of the kind on the document's MIDI model: a per-part view shows the part given, else
// the track's part, else part 0; a per-track view shows the track given. Null for a kind without a
// template, or when the window's view is no MIDI view.
CMidiView* OpenMidiView(CQuavertine4Doc& document, int kind, CMidiPart* part, CMidiTrack* track);

// The MIDI Views dialog with the kind preset; on OK the window of the kind and track chosen.
CMidiView* RunNewMidiViewDialog(CQuavertine4Doc& document, int kind);

// An edit of the document's MIDI model is under way (a note dragged in a piano roll holds its undo
// step open until the button is released): undo, redo and the other edits wait for it.
bool IsMidiEditOpen(const CQuavertine4Doc* document);
