// Directions: wedges, dynamics and pedals.
#include <algorithm>
#include <memory>

#include "edit/UndoTransaction.h"
#include "interchange/musicxml/MusicXmlReader.h"
#include "interchange/musicxml/MusicXmlValues.h"
#include "interchange/musicxml/XmlTree.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/spanners/DynamicsChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"

using qvxml::ValueOf;

namespace {

constexpr int32_t kPedalDown = 1;
constexpr int32_t kPedalUp = 0;
// The height of marks placed below the staff.
constexpr int32_t kBelowStaff = CMeasure::kDefaultVertical;

// Looks the element name up in the table; several names share one kind, so "pppp" and "pppppp"
// both give 13 and come out as the same mark. A name that is not listed gives 0, which
// ReadDynamics takes as no mark.
int32_t DynamicsKind(const std::string& name) {
    static const struct {
        const char* name;
        int32_t kind;
    } kKinds[] = {{"ppp", 3},     {"pp", 4},     {"p", 5},       {"mp", 6},    {"mf", 7},     {"f", 8},
                  {"ff", 9},      {"fff", 10},   {"pppp", 13},   {"ppppp", 13}, {"pppppp", 13}, {"ffff", 14},
                  {"fffff", 14},  {"ffffff", 14}, {"fp", 15}};
    for (const auto& entry : kKinds) {
        if (name == entry.name) return entry.kind;
    }
    return 0;
}

}  // namespace

// True means that the direction had children and a measure to go to, not that a mark was made:
// unknown types and incomplete wedges are dropped without changing the result.
bool CMusicXmlReader::ReadDirection(const CQVXmlElement* element, int32_t part, int32_t column, int64_t offset) {
    if (!element->HasChildren()) return false;
    const CQVXmlElement* staffChild = qvxml::LastChild(element, "staff");
    const CQVXmlElement* voiceChild = qvxml::LastChild(element, "voice");
    // Staves count from 1 in MusicXML and from 0 here; a direction that names no staff goes to the
    // part's first one.
    const int32_t staffIndex = staffChild != nullptr ? ValueOf(staffChild) - 1 : 0;
    // A voice that is not a number of at least 1 is taken as no voice, as when absent.
    const int32_t voiceNumber = voiceChild != nullptr ? ValueOf(voiceChild) : 0;
    // Voice numbers are folded onto the four voices of a staff: 1 to 4 give 0 to 3, and 5 gives 0
    // again. -1 stands for no voice.
    const int32_t voice = voiceNumber >= 1 ? (voiceNumber - 1) % 4 : -1;
    // A staff the part cannot hold (or a number below 1) takes no direction.
    TMusicXmlStaff* staff = GetStaffRecord(part, staffIndex);
    CMeasure* measure = staff != nullptr ? staff->staff->GetMeasure(column) : nullptr;
    if (measure == nullptr) return false;
    const bool below = qvxml::Attribute(element, "placement") == "below";
    // An offset places the direction away from where it is written, never before the measure.
    if (const CQVXmlElement* shift = qvxml::LastChild(element, "offset"))
        offset = std::max<int64_t>(offset + ValueOf(shift), 0);
    // A direction may hold several direction-type elements with several marks each; they share the
    // offset worked out above.
    for (const CQVXmlElement* type = element->GetFirstChild(); type != nullptr; type = type->GetNextSibling()) {
        if (!type->IsNamed("direction-type")) continue;
        for (const CQVXmlElement* child = type->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            if (child->IsNamed("wedge")) ReadWedge(child, measure, voice, offset, below);
            else if (child->IsNamed("dynamics")) ReadDynamics(child, measure, DynamicsPosition(offset), below);
            else if (child->IsNamed("pedal")) ReadPedal(child, measure, offset);
        }
    }
    return true;
}

// A hairpin needs two wedge elements, often in different measures: the start is kept in the slot
// of its number, and the stop creates the chunk from that slot and its own place.
void CMusicXmlReader::ReadWedge(const CQVXmlElement* element, CMeasure* measure, int32_t voice, int64_t offset,
                                bool below) {
    if (!element->HasAttributes()) return;
    const std::string type = qvxml::Attribute(element, "type");
    const int32_t kind = type == "crescendo" ? 1 : type == "diminuendo" ? 2 : type == "stop" ? 3 : 0;
    // Numbers 1 to 6 select slots 0 to 5, and a missing number counts as 1. The range test below
    // must come before the slot is touched.
    const int32_t index = qvxml::Atoi(qvxml::Attribute(element, "number", "1")) - 1;
    if (kind == 0 || index < 0 || index > 5) return;
    TWedgeSlot& slot = m_wedgeSlots[size_t(index)];
    const int32_t c = WedgeEndPosition(offset);
    if (kind != 3) {
        // A start whose number is still open replaces the earlier one, which then yields no
        // hairpin.
        slot = {kind, measure, c - 1, below};
        return;
    }
    if (slot.startMeasure == nullptr) return;
    CHairpinChunkData* hairpin = CHairpinChunkData::CreateHairpin(
        m_transaction, slot.startMeasure, slot.startPosition - 1, measure, c,
        slot.kind == 1 ? CDynamicsChunkData::kCrescendo : CDynamicsChunkData::kDecrescendo);
    if (hairpin != nullptr) {
        // The voice comes from the direction that holds the stop, the placement from the one that
        // held the start.
        hairpin->SetVoice(voice);
        if (slot.below) hairpin->SetBasePosition(kBelowStaff);
    }
    // Emptied so that a second stop with this number finds no start measure and is ignored.
    slot = {};
}

void CMusicXmlReader::ReadDynamics(const CQVXmlElement* element, CMeasure* measure, int32_t position, bool below) {
    if (measure == nullptr) return;
    for (const CQVXmlElement* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        const int32_t kind = DynamicsKind(child->GetName());
        if (kind == 0) continue;
        // Made as the insertion atom makes it, without its relinking of the whole staff after every
        // mark (which would cost the staff's length per mark); Finish relinks every staff once.
        auto mark = std::make_unique<CDynaSymbolChunk>(uint32_t(m_transaction->NextObjectId()), kind);
        mark->SetPosition(position);
        if (below) mark->SetVerticalPositionRaw(kBelowStaff);
        // The measure takes the mark over, so its position and height have to be set before this.
        measure->AdoptChunk(std::move(mark));
    }
}

void CMusicXmlReader::ReadPedal(const CQVXmlElement* element, CMeasure* measure, int64_t offset) {
    if (!element->HasAttributes()) return;
    const std::string type = qvxml::Attribute(element, "type");
    // Types other than "stop" make a pedal-down mark, a missing type included if the element has
    // some other attribute.
    const int32_t kind = type == "stop" ? kPedalUp : kPedalDown;
    CPedalChunk::CreatePedal(m_transaction, measure, kind, NotePosition(offset));
}
