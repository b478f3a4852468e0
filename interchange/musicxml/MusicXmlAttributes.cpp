// Measure attributes, barlines and layout breaks.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "edit/UndoTransaction.h"
#include "interchange/musicxml/MusicXmlReader.h"
#include "interchange/musicxml/MusicXmlValues.h"
#include "interchange/musicxml/XmlTree.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "score/containers/Measure.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/StaffPosition.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

using qvxml::ValueOf;

namespace {

constexpr uint8_t kSharps = 0x80;
constexpr uint8_t kFlats = 0x20;
// The line counts a staff can show.
constexpr int32_t kMinStaffLines = 1;
constexpr int32_t kMaxStaffLines = 6;

void InsertKey(CUndoTransaction* transaction, CMeasure* measure, uint8_t count, uint8_t kind) {
    if (measure == nullptr) return;
    CKeySignatureChunk* key =
        CKeySignatureChunk::InsertKeySignature(transaction, uint32_t(transaction->NextObjectId()), measure);
    if (key != nullptr) key->SetKey(count, kind, 1);
}

int32_t ClefKind(const std::string& sign, int32_t line) {
    if (sign == "G" && line == 2) return CClefChunk::kTreble;
    if (sign == "C" && line == 3) return CClefChunk::kAlto;
    if (sign == "C" && line == 4) return CClefChunk::kTenor;
    if (sign == "C" && line == 2) return CClefChunk::kMezzoSoprano;
    if (sign == "F" && line == 4) return CClefChunk::kBass;
    if (sign == "TAB") return CClefChunk::kTablature;
    if (sign == "percussion") return CClefChunk::kPercussion;
    return 0;
}

// Whether heads under the clef stand for pitches by staff steps (not drums, not tablature).
bool HasPitchSteps(int32_t kind) {
    return kind != CClefChunk::kPercussion && kind != CClefChunk::kTablature && CClefChunk::HasPitchMapping(kind);
}

// Calls visit(head, event position) for every head of the measure's staff, also those of stems of
// the staves beside it that are drawn on it.
template <class F>
void ForEachHeadOnStaff(CMeasure* measure, F&& visit) {
    const struct {
        CMeasure* holder;
        int32_t selector;
    } holders[] = {{measure, StaffPosition::kOwnStaff},
                   {measure->GetMeasureAbove(false), StaffPosition::kStaffBelow},
                   {measure->GetMeasureBelow(false), StaffPosition::kStaffAbove}};
    for (const auto& [holder, selector] : holders) {
        if (holder == nullptr) continue;
        for (CMeasureChunk* chunk : holder->GetChunks()) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            if (event == nullptr) continue;
            for (int32_t slot = 0; slot < 4; ++slot) {
                auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceSlot(slot));
                if (stem == nullptr) continue;
                for (int32_t i = 0; i < stem->GetNoteCount(); ++i) {
                    CNoteChunk* head = stem->GetNoteAt(i);
                    if (head != nullptr && StaffPosition::Selector(head->GetParam(CNoteChunk::kParamPitch)) == selector)
                        visit(head, event->GetPosition());
                }
            }
        }
    }
}

// The beats of a beats text: "3+2" is 5.
int64_t SumOfBeats(const std::string& text) {
    int64_t sum = 0;
    for (size_t start = 0;;) {
        const size_t plus = text.find('+', start);
        sum += qvxml::Atoi(std::string_view(text).substr(start, plus == std::string::npos ? plus : plus - start));
        if (plus == std::string::npos) return sum;
        start = plus + 1;
    }
}

// The signature a time element sums to: its beats and beat types in pairs, each beats text itself a
// sum ("3+2"), several pairs brought to their common beat type (2/4 + 3/8 = 7/8). A pair that cannot
// be added (a beat type of 0 or less, a sum too large) leaves the last pair as it is written.
void CompositeTime(const CQVXmlElement* element, int32_t& beats, int32_t& beatType) {
    constexpr int64_t kMostTerm = 1 << 20;
    int64_t numerator = 0;
    int64_t denominator = 1;
    bool summed = true;
    int32_t pairs = 0;
    int64_t pending = 0;
    bool beatsSeen = false;
    for (const CQVXmlElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        if (c->IsNamed("beats")) {
            pending = SumOfBeats(c->GetText());
            beats = int32_t(std::clamp<int64_t>(pending, INT32_MIN, INT32_MAX));
            beatsSeen = true;
        } else if (c->IsNamed("beat-type")) {
            beatType = ValueOf(c);
            if (!beatsSeen) continue;
            beatsSeen = false;
            ++pairs;
            if (beatType <= 0 || pending < 0 || pending > kMostTerm) {
                summed = false;
                continue;
            }
            const int64_t common = std::lcm(denominator, int64_t(beatType));
            if (common > kMostTerm) {
                summed = false;
                continue;
            }
            numerator = numerator * (common / denominator) + pending * (common / beatType);
            denominator = common;
            if (numerator > kMostTerm) summed = false;
        }
    }
    if (pairs > 1 && summed) {
        beats = int32_t(numerator);
        beatType = int32_t(denominator);
    }
}

// The endings an ending's numbers name ("1", "1, 2", "1 2"): bit i for ending i + 1, from 1 to 32;
// other numbers and words are left out.
uint32_t EndingMask(const std::string& numbers) {
    uint32_t mask = 0;
    for (size_t i = 0; i < numbers.size();) {
        if (numbers[i] < '0' || numbers[i] > '9') {
            ++i;
            continue;
        }
        int64_t value = 0;
        for (; i < numbers.size() && numbers[i] >= '0' && numbers[i] <= '9'; ++i) value = std::min<int64_t>(value * 10 + (numbers[i] - '0'), 1000);
        if (value >= 1 && value <= 32) mask |= uint32_t(1) << (value - 1);
    }
    return mask;
}

int32_t ReadBarStyle(const CQVXmlElement* element) {
    static const char* const kStyles[] = {"regular",     "dotted",      "dashed",      "heavy", "light-light",
                                          "light-heavy", "heavy-light", "heavy-heavy", "none"};
    for (int32_t i = 0; i < 9; ++i) {
        if (element->TextEquals(kStyles[i])) return i;
    }
    return 0;
}

}  // namespace

bool CMusicXmlReader::ReadAttributes(const CQVXmlElement* element, int32_t part, int32_t column, int64_t offset) {
    if (!element->HasChildren()) return false;
    m_keyForAllStaves = true;
    for (const CQVXmlElement* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        const std::string& name = child->GetName();
        if (name == "divisions") {
            const int32_t value = ValueOf(child);
            if (value < 1) return false;
            m_divisions = value;
            ComputeDivisionUnit();
        } else if (name == "key") {
            ReadKey(child, part, column);
        } else if (name == "time") {
            ReadTime(child, part, column);
        } else if (name == "staves") {
            ReadStaves(child, part, column);
        } else if (name == "clef") {
            ReadClef(child, part, column, offset);
        } else if (name == "staff-details") {
            ReadStaffDetails(child, part, column);
        } else if (name == "transpose") {
            ReadTranspose(child, part);
        }
    }
    return true;
}

bool CMusicXmlReader::ReadKey(const CQVXmlElement* element, int32_t part, int32_t column) {
    if (!element->HasChildren()) return false;
    const CQVXmlElement* fifthsChild = qvxml::LastChild(element, "fifths");
    const int32_t fifths = fifthsChild != nullptr ? ValueOf(fifthsChild) : 0;
    // Seven accidentals at most; a larger count would spill over the key's table.
    const auto count = uint8_t(std::min<int64_t>(std::llabs(int64_t(fifths)), 7));
    const uint8_t kind = fifths >= 1 ? kSharps : kFlats;
    // A numbered key is its staff's alone; without a number it is every staff's of the part.
    std::string number;
    m_keyForAllStaves = !element->FindAttribute("number", number);
    if (!m_keyForAllStaves) {
        const int32_t index = qvxml::Atoi(number) - 1;
        if (index < 0 || index >= kMaxStaves) return false;
        TMusicXmlStaff* staff = GetStaffRecord(part, index);
        if (staff == nullptr) return false;
        InsertKey(m_transaction, staff->staff->GetMeasure(column), count, kind);
        return true;
    }
    for (const auto& staff : m_parts[size_t(part)]->staves) {
        if (staff) InsertKey(m_transaction, staff->staff->GetMeasure(column), count, kind);
    }
    return true;
}

bool CMusicXmlReader::ReadTime(const CQVXmlElement* element, int32_t part, int32_t column) {
    if (!element->HasChildren()) return false;
    int32_t beats = 4;
    int32_t beatType = 4;
    CompositeTime(element, beats, beatType);
    TMusicXmlStaff* first = GetStaffRecord(part, 0);
    CMeasure* measure = first != nullptr ? first->staff->GetMeasure(column) : nullptr;
    CSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
    if (system != nullptr) {
        CTimeSignatureChunk* current = system->GetTimeSignature();
        if (current == nullptr || !current->IsFirstUser(system)) {
            CTimeSignatureChunk* signature = CTimeSignatureChunk::InsertTimeSignature(
                m_transaction, system, uint32_t(m_transaction->NextObjectId()));
            // The signature shows what it can: counts outside a byte's range are cut. A common or
            // cut symbol over 4/4 or 2/2 is the signature's symbol form (beat value 0): C or alla breve.
            std::string symbol;
            const bool symbolForm = element->FindAttribute("symbol", symbol) && (symbol == "common" || symbol == "cut") &&
                                    beats == beatType && (beats == 2 || beats == 4);
            if (signature != nullptr)
                signature->SetSignature(std::clamp(beats, 0, 255), symbolForm ? 0 : std::clamp(beatType, 0, 255), 1);
        }
    }
    m_beats = beats;
    m_beatType = beatType;
    ComputeDivisionUnit();
    return true;
}

void CMusicXmlReader::ReadStaves(const CQVXmlElement* element, int32_t part, int32_t column) {
    const int32_t n = ValueOf(element);
    // A count the part cannot hold makes no staff at all.
    if (n > kMaxStaves) return;
    for (int32_t i = 0; i < std::max(n, 1); ++i) {
        TMusicXmlStaff* staff = GetStaffRecord(part, i);
        if (staff == nullptr) return;
        if (CMeasure* measure = staff->staff->GetMeasure(column); measure != nullptr) measure->SetVisible(true);
    }
    // The staves made here take the key the part's staves share, not a numbered staff's own.
    if (!m_keyForAllStaves) return;
    TMusicXmlPart& record = *m_parts[size_t(part)];
    CMeasure* first = record.staves[0]->staff->GetMeasure(column);
    CKeySignatureChunk* key = first != nullptr ? first->GetKeySignature() : nullptr;
    if (key == nullptr || !key->IsFirstUser(first)) return;
    const uint8_t count = key->GetCount();
    const uint8_t kind = key->GetKind();
    for (size_t i = 1; i < record.staves.size(); ++i) {
        CMeasure* measure = record.staves[i] ? record.staves[i]->staff->GetMeasure(column) : nullptr;
        if (measure == nullptr) continue;
        if (const CKeySignatureChunk* own = measure->GetKeySignature(); own != nullptr && own->IsFirstUser(measure)) continue;
        if (record.staves[i]) InsertKey(m_transaction, record.staves[i]->staff->GetMeasure(column), count, kind);
    }
}

bool CMusicXmlReader::ReadClef(const CQVXmlElement* element, int32_t part, int32_t column, int64_t offset) {
    if (!element->HasChildren()) return false;
    const int32_t number = std::max(1, qvxml::Atoi(qvxml::Attribute(element, "number", "1")));
    const CQVXmlElement* signChild = qvxml::LastChild(element, "sign");
    const CQVXmlElement* lineChild = qvxml::LastChild(element, "line");
    const std::string sign = signChild != nullptr ? signChild->GetText() : std::string("G");
    const int32_t line = lineChild != nullptr ? ValueOf(lineChild) : 2;
    const int32_t kind = ClefKind(sign, line);
    if (kind == 0) return false;
    TMusicXmlStaff* staff = GetStaffRecord(part, number - 1);
    if (staff == nullptr) return false;
    CMeasure* measure = staff->staff->GetMeasure(column);
    if (measure == nullptr) return false;
    // A staff is tablature from its start or not at all: its heads under a later tablature clef
    // would have no pitch, so they stay under the clef before.
    if (kind == CClefChunk::kTablature && column > 0 && !staff->staff->IsTablatureStaff()) return false;
    const int32_t position = ClefPosition(offset);
    // Heads read before the clef (a clef after a backup) at or after its place keep their pitch:
    // each moves by the steps between the clef it was placed under and the one now in force.
    struct TPlaced {
        CNoteChunk* head;
        int32_t at;
        int32_t kind;
    };
    const auto kindAt = [measure](int32_t at) {
        const CClefChunk* clef = measure->GetClefAt(at);
        return clef != nullptr ? clef->GetKind() : int32_t(CClefChunk::kTreble);
    };
    std::vector<TPlaced> placed;
    ForEachHeadOnStaff(measure, [&](CNoteChunk* head, int32_t at) {
        if (at >= position) placed.push_back({head, at, kindAt(at)});
    });
    CClefChunk* clef = CClefChunk::InsertClef(m_transaction, measure, position, uint32_t(m_transaction->NextObjectId()));
    if (clef == nullptr) return false;
    clef->SetKind(kind);
    for (const auto& [head, at, oldKind] : placed) {
        const int32_t newKind = kindAt(at);
        if (newKind == oldKind || !HasPitchSteps(oldKind) || !HasPitchSteps(newKind)) continue;
        const int32_t steps = CClefChunk::MiddleCPosition(newKind) - CClefChunk::MiddleCPosition(oldKind);
        head->SetParamUndoable(m_transaction, CNoteChunk::kParamPitch, head->GetParam(CNoteChunk::kParamPitch) + steps);
    }
    return true;
}

void CMusicXmlReader::ReadStaffDetails(const CQVXmlElement* element, int32_t part, int32_t column) {
    std::string shown;
    if (element->FindAttribute("print-object", shown)) {
        if (shown == "no") m_stavesShown = false;
        else if (shown == "yes") m_stavesShown = true;
    }
    if (const CQVXmlElement* lines = qvxml::LastChild(element, "staff-lines"); lines != nullptr) {
        const int32_t count = ValueOf(lines);
        if (count >= kMinStaffLines && count <= kMaxStaffLines) m_staffLines = count;
    }
    const int32_t number = std::max(1, qvxml::Atoi(qvxml::Attribute(element, "number", "1")));
    // The staff size is a percentage of the scaling's staff space.
    if (const CQVXmlElement* size = qvxml::LastChild(element, "staff-size"); size != nullptr && number <= kMaxStaves) {
        const double percent = qvxml::RealOf(size, 100);
        const double base = m_scaledSpace > 0 ? m_scaledSpace : 10 * m_unitsPerTenth;
        if (percent > 0) m_staffSpaces[number - 1] = StaffSpaceOf(base * percent / 100);
    }
    // The open strings of a tablature staff, line 1 the lowest, each as the key it sounds.
    TMusicXmlStaff* staff = qvxml::FirstChild(element, "staff-tuning") != nullptr ? GetStaffRecord(part, number - 1) : nullptr;
    CMeasure* measure = staff != nullptr ? staff->staff->GetMeasure(column) : nullptr;
    CClefChunk* clef = measure != nullptr ? measure->GetClefAt(0) : nullptr;
    if (clef == nullptr || clef->GetKind() != CClefChunk::kTablature) return;
    static constexpr int32_t kStepKeys[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr std::string_view kSteps = "CDEFGAB";
    for (const CQVXmlElement* tuning = element->GetFirstChild(); tuning != nullptr; tuning = tuning->GetNextSibling()) {
        if (!tuning->IsNamed("staff-tuning")) continue;
        const int32_t line = qvxml::Atoi(qvxml::Attribute(tuning, "line"));
        const CQVXmlElement* step = qvxml::LastChild(tuning, "tuning-step");
        const CQVXmlElement* octave = qvxml::LastChild(tuning, "tuning-octave");
        const CQVXmlElement* alter = qvxml::LastChild(tuning, "tuning-alter");
        const size_t letter = step != nullptr && step->GetText().size() == 1 ? kSteps.find(step->GetText()[0]) : std::string_view::npos;
        if (line < 1 || line > kMaxStaffLines || letter == std::string_view::npos || octave == nullptr) continue;
        const int64_t key = int64_t{12} * (int64_t{ValueOf(octave)} + 1) + kStepKeys[letter] + (alter != nullptr ? ValueOf(alter) : 0);
        if (key < 1 || key > 127) continue;
        clef->SetStringPitchUndoable(m_transaction, line - 1, int32_t(key));
    }
}

void CMusicXmlReader::ReadTranspose(const CQVXmlElement* element, int32_t part) {
    const CQVXmlElement* chromatic = qvxml::FirstChild(element, "chromatic");
    if (chromatic == nullptr || chromatic->IsTextEmpty()) return;
    // Sounding = written + chromatic + 12 per octave of change. A transposition of more than a few
    // octaves is no instrument's.
    int64_t sum = ValueOf(chromatic);
    if (const CQVXmlElement* octaves = qvxml::FirstChild(element, "octave-change"); octaves != nullptr && !octaves->IsTextEmpty())
        sum += int64_t{12} * ValueOf(octaves);
    const int32_t semitones = static_cast<int32_t>(std::clamp<int64_t>(sum, -96, 96));
    // Without a number it is every staff's of the part.
    int32_t first = 0;
    int32_t last = part >= 0 && part < int32_t(m_parts.size()) ? int32_t(m_parts[size_t(part)]->staves.size()) - 1 : 0;
    if (std::string number; element->FindAttribute("number", number)) {
        const int32_t staff = qvxml::Atoi(number) - 1;
        if (staff < 0 || staff >= kMaxStaves) return;
        first = last = staff;
    }
    for (int32_t index = first; index <= std::max(first, last); ++index) {
        TMusicXmlStaff* record = GetStaffRecord(part, index);
        if (record == nullptr || record->transposition + record->shift == semitones) continue;
        // The staff's instruments keep the transposition its first notes are written in; the
        // measures from a later change on hold the difference.
        if (record->sounded) {
            record->shift = semitones - record->transposition;
            continue;
        }
        record->transposition = semitones;
        for (int32_t slot = 0; slot < 4; ++slot) {
            TVoiceInstrument voice = record->staff->GetVoiceInstrument(slot);
            voice.transposition = semitones;
            record->staff->SetVoiceInstrument(slot, voice);
            if (m_host == nullptr) continue;
            if (CMidiInstrument* instrument = m_host->GetVoiceInstrument(*record->staff, slot); instrument != nullptr)
                instrument->SetTransposition(semitones);
        }
    }
}

bool CMusicXmlReader::ReadBarline(const CQVXmlElement* element, int32_t column) {
    const std::string location = qvxml::Attribute(element, "location", "right");
    if (location != "right" && location != "left") return false;
    CSystem* system = m_part != nullptr ? m_part->GetSystemManager()->GetSystem(column) : nullptr;
    if (system == nullptr || !element->HasChildren()) return false;
    CBarlineChunk* barline = system->GetBarline(location == "left");
    int32_t style = 0;
    int32_t direction = 0;  // 1 backward, 2 forward
    int32_t times = 2;
    // Endings: the numbers a left barline starts, and whether a right barline closes one.
    uint32_t endingStarts = 0;
    bool endingStarted = false;
    bool endingCloses = false;
    for (const CQVXmlElement* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->IsNamed("bar-style")) {
            style = ReadBarStyle(child);
        } else if (child->IsNamed("ending")) {
            const std::string type = qvxml::Attribute(child, "type");
            if (type == "start" && location == "left") {
                endingStarted = true;
                endingStarts |= EndingMask(qvxml::Attribute(child, "number"));
            } else if ((type == "stop" || type == "discontinue") && location == "right") endingCloses = true;
        } else if (child->IsNamed("repeat")) {
            const std::string value = qvxml::Attribute(child, "direction");
            if (value == "backward") direction = 1;
            else if (value == "forward") direction = 2;
            std::string count;
            // A repeat count is a byte's worth at most.
            if (child->FindAttribute("times", count) && qvxml::Atoi(count) > 0) times = std::min(qvxml::Atoi(count), 255);
        }
    }
    // A repeat is drawn with its own bar style, whatever style the file names or leaves out.
    if (direction == 1) style = 5;
    if (direction == 2) style = 6;
    if (barline == nullptr) return true;
    if (endingStarted && endingStarts == 0) {
        // An ending without a number follows the one this barline closes, or is the first.
        const uint32_t closed = barline->GetEndingCloses() ? uint32_t(barline->FindEndingStart(nullptr)) : 0;
        int32_t highest = -1;
        for (int32_t bit = 0; bit < 32; ++bit) {
            if ((closed >> bit & 1) != 0) highest = bit;
        }
        endingStarts = uint32_t(1) << std::min(highest + 1, 31);
    }
    if (endingStarts != 0) barline->SetEndings(int32_t(endingStarts));
    // A stop closes only an ending that is open.
    if (endingCloses && !barline->GetEndingCloses()) {
        barline->SetEndingCloses(true);
        if (barline->FindEndingStart(nullptr) == 0) barline->SetEndingCloses(false);
    }
    const int32_t kind = barline->GetKind();
    int32_t next = kind;
    switch (style) {
        case 4:  // light-light
        case 7:  // heavy-heavy
            if (kind == CBarlineChunk::kSingle) next = CBarlineChunk::kDouble;
            break;
        case 5:  // light-heavy
            if (direction == 1) {
                if (kind == CBarlineChunk::kSingle) next = CBarlineChunk::kEndRepeat;
                else if (kind == CBarlineChunk::kStartRepeat) next = CBarlineChunk::kEndStartRepeat;
            } else if (kind == CBarlineChunk::kSingle) {
                next = CBarlineChunk::kFinal;
            }
            break;
        case 6:  // heavy-light
            if (direction != 2) break;
            if (kind == CBarlineChunk::kSingle) next = CBarlineChunk::kStartRepeat;
            else if (kind == CBarlineChunk::kDouble) next = CBarlineChunk::kStartRepeatDoubleAtEnd;
            else if (kind == CBarlineChunk::kFinal) next = CBarlineChunk::kStartRepeatFinalAtEnd;
            else if (kind == CBarlineChunk::kEndRepeat) next = CBarlineChunk::kEndStartRepeat;
            barline->SetParam(CBarlineChunk::kParamKind, next);
            barline->SetParams(m_transaction, CBarlineChunk::kParamRepeatCount, times);
            return true;
        default:
            break;
    }
    if (next != kind) barline->SetParam(CBarlineChunk::kParamKind, next);
    return true;
}

bool CMusicXmlReader::ReadPrint(const CQVXmlElement* element, CSystem* column, int32_t part) {
    std::string value;
    const bool pageBreak = element->FindAttribute("new-page", value) && value != "no";
    value.clear();
    const bool noBreak = element->FindAttribute("new-system", value) && value == "no";
    CBarlineChunk* barline = column->GetBarline(true);
    if (barline == nullptr) return false;
    barline->SetParams(m_transaction, CBarlineChunk::kParamPageLayout, pageBreak ? 1 : noBreak ? 2 : 0);
    // The first part's print places the line.
    for (const CQVXmlElement* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->IsNamed("staff-layout")) {
            const int32_t number = qvxml::Atoi(qvxml::Attribute(child, "number", "1"));
            for (const CQVXmlElement* d = child->GetFirstChild(); d != nullptr; d = d->GetNextSibling()) {
                if (d->IsNamed("staff-distance") && number > 1)
                    m_staffDistances[{column, part, number - 1}] = TenthsToUnits(qvxml::RealOf(d, 0));
            }
        }
        if (!child->IsNamed("system-layout")) continue;
        if (part == 0) ReadSystemMargins(child, column);
        for (const CQVXmlElement* d = child->GetFirstChild(); d != nullptr; d = d->GetNextSibling()) {
            const bool top = d->IsNamed("top-system-distance");
            if (!top && !d->IsNamed("system-distance")) continue;
            m_lineDistances.emplace(column, TLineDistance{top, TenthsToUnits(qvxml::RealOf(d, 0))});
        }
    }
    return true;
}

int32_t CMusicXmlReader::TenthsToUnits(double tenths) const {
    // Beyond a page's reach a length says nothing more.
    constexpr double kMostUnits = 100.0 * CPageFormat::kUnitsPerInch;
    // Rounded: a length written to a hundredth of a tenth comes back to its unit.
    return int32_t(std::lround(std::clamp(tenths * m_unitsPerTenth, 0.0, kMostUnits)));
}

int32_t CMusicXmlReader::StaffSpaceOf(double units) {
    // From a tenth of the usual space to eight times it: beyond, the staff is unreadable or
    // larger than a page.
    return int32_t(std::lround(std::clamp(units, CMeasure::kDefaultStartMargin / 10.0, CMeasure::kDefaultStartMargin * 8.0)));
}

bool CMusicXmlReader::ReadSystemMargins(const CQVXmlElement* layout, CSystem* column) {
    const CQVXmlElement* margins = qvxml::LastChild(layout, "system-margins");
    if (margins == nullptr || column == nullptr) return false;
    if (const CQVXmlElement* left = qvxml::LastChild(margins, "left-margin"))
        column->SetParam(CSystem::kParamLeftIndent, TenthsToUnits(qvxml::RealOf(left, 0)));
    if (const CQVXmlElement* right = qvxml::LastChild(margins, "right-margin"))
        column->SetParam(CSystem::kParamRightIndent, TenthsToUnits(qvxml::RealOf(right, 0)));
    return true;
}

void CMusicXmlReader::ReadDefaults(const CQVXmlElement* root) {
    const CQVXmlElement* defaults = qvxml::LastChild(root, "defaults");
    if (defaults == nullptr || m_part == nullptr) return;
    if (const CQVXmlElement* scaling = qvxml::LastChild(defaults, "scaling")) {
        const double millimetres = qvxml::RealOf(qvxml::LastChild(scaling, "millimeters"), 0);
        const double tenths = qvxml::RealOf(qvxml::LastChild(scaling, "tenths"), 0);
        // A staff space from a hundredth of a millimetre to ten centimetres.
        const double unitsPerTenth = tenths > 0 ? millimetres * CPageFormat::kUnitsPerMillimetre / tenths : 0;
        if (unitsPerTenth * 10 >= 3.6 && unitsPerTenth * 10 <= 36000) m_unitsPerTenth = unitsPerTenth;
        // Ten tenths are a staff space.
        if (unitsPerTenth > 0) m_scaledSpace = StaffSpaceOf(10 * m_unitsPerTenth);
    }
    if (const CQVXmlElement* page = qvxml::LastChild(defaults, "page-layout")) {
        CPageTemplates templates = m_part->GetPageTemplates();
        CPageFormat format = templates.GetDefaultFormat(CPageTemplates::kSlotCentred);
        if (const CQVXmlElement* height = qvxml::LastChild(page, "page-height"))
            format.height = TenthsToUnits(qvxml::RealOf(height, 0));
        if (const CQVXmlElement* width = qvxml::LastChild(page, "page-width"))
            format.width = TenthsToUnits(qvxml::RealOf(width, 0));
        // Margins that leave an inch of the page each way; others leave the format's.
        const auto withMargins = [this, &format](const CQVXmlElement* margins) {
            CPageFormat made = format;
            if (margins == nullptr) return made;
            const auto read = [this, margins](const char* name, int32_t kept) {
                const CQVXmlElement* value = qvxml::LastChild(margins, name);
                return value != nullptr ? TenthsToUnits(qvxml::RealOf(value, 0)) : kept;
            };
            made.leftMargin = read("left-margin", made.leftMargin);
            made.rightMargin = read("right-margin", made.rightMargin);
            made.topMargin = read("top-margin", made.topMargin);
            made.bottomMargin = read("bottom-margin", made.bottomMargin);
            constexpr int32_t kInch = CPageFormat::kUnitsPerInch;
            if (int64_t(made.leftMargin) + made.rightMargin > int64_t(made.width) - kInch ||
                int64_t(made.topMargin) + made.bottomMargin > int64_t(made.height) - kInch) {
                made.leftMargin = format.leftMargin;
                made.rightMargin = format.rightMargin;
                made.topMargin = format.topMargin;
                made.bottomMargin = format.bottomMargin;
            }
            return made;
        };
        const CQVXmlElement* odd = nullptr;
        const CQVXmlElement* even = nullptr;
        for (const CQVXmlElement* c = page->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
            if (!c->IsNamed("page-margins")) continue;
            const std::string type = qvxml::Attribute(c, "type", "both");
            if (type == "odd" || type == "both") odd = c;
            if (type == "even" || type == "both") even = c;
        }
        // A page smaller than two inches either way is no page: the program's stays.
        if (format.width >= 2 * CPageFormat::kUnitsPerInch && format.height >= 2 * CPageFormat::kUnitsPerInch) {
            format.paperKind = CPageFormat::kPaperNone;
            format.orientation = CPageFormat::kOrientationNone;
            const CPageFormat right = odd != nullptr ? withMargins(odd) : withMargins(nullptr);
            const CPageFormat left = even != nullptr ? withMargins(even) : right;
            // Odd pages are the right-hand ones, the first page among them.
            for (const int32_t slot : {CPageTemplates::kSlotCentred, CPageTemplates::kSlotHeader, CPageTemplates::kSlotLeft})
                templates.SetDefaultFormat(slot, right);
            templates.SetDefaultFormat(CPageTemplates::kSlotRight, left);
            templates.layoutMode = right == left ? 1 : 3;
            m_part->SetPageTemplates(templates);
        }
    }
    if (const CQVXmlElement* layout = qvxml::LastChild(defaults, "system-layout")) {
        // Every line's margins; the first line keeps its own room for the names unless its print
        // gives one.
        const int32_t firstIndent = GetColumn(0) != nullptr ? GetColumn(0)->GetParam(CSystem::kParamLeftIndent) : 0;
        CSystemManager* manager = m_part->GetSystemManager();
        for (int32_t i = 0; i < manager->GetSystemCount(); ++i) ReadSystemMargins(layout, manager->GetSystem(i));
        if (CSystem* first = GetColumn(0)) first->SetParam(CSystem::kParamLeftIndent, firstIndent);
        if (const CQVXmlElement* top = qvxml::LastChild(layout, "top-system-distance"))
            m_defaultTopDistance = TenthsToUnits(qvxml::RealOf(top, 0));
        if (const CQVXmlElement* line = qvxml::LastChild(layout, "system-distance"))
            m_defaultLineDistance = TenthsToUnits(qvxml::RealOf(line, 0));
    }
}
