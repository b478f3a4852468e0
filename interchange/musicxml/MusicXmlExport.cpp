/*
 * Writes a score part as a partwise MusicXML document. ExportScoreParts uses a new writer for each
 * score part; Write builds the document in a text writer and then saves it. BuildDocument sets the
 * order: one walk over the score part finds the divisions and used voices, BuildParts groups its
 * staves into the MusicXML parts in m_parts, and the part list is written before the parts because
 * it assigns the instrument ids that notes refer to. The element-writing methods share m_xml,
 * which is set only while BuildDocument runs.
 */
#include <algorithm>
#include <ctime>
#include <memory>
#include <tuple>

#include "interchange/musicxml/MusicXmlExportInternal.h"
#include "interchange/musicxml/MusicXmlWriter.h"
#include "interchange/musicxml/XmlTextWriter.h"
#include "layout/LayoutStaffEntry.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Part.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffPosition.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/events/MetaEvChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/tables/InstrumentTemplateTable.h"

namespace {

// The local date as year-month-day with leading zeros; if the time cannot be converted, the result
// is 0000-00-00.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    int year = 0, month = 0, day = 0;
    if (localtime_r(&now, &local) != nullptr) {
        // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 01.
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%04i-%02i-%02i", year, month, day);
    return text;
}

}  // namespace

// ---- number pools and export parts

int TSpannerNumberPool::Acquire(uint32_t id) {
    for (int i = 0; i < kSlots; ++i) {
        // An id of 0 marks a free slot. The lowest free number is handed out, and ids are not
        // compared, so a spanner that already has a number must be looked up with Find instead.
        if (slots[i] == 0) {
            slots[i] = id;
            return i + 1;
        }
    }
    // Numbers start at 1, which leaves 0 to say that the pool is full.
    return 0;
}

int TSpannerNumberPool::Find(uint32_t id) const {
    for (int i = 0; i < kSlots; ++i) {
        // Without the test for 0, an id of 0 would match the first free slot and seem to hold a
        // number.
        if (slots[i] == id && id != 0) return i + 1;
    }
    return 0;
}

// Gives back the number that was held, so that the end of a spanner can still be written with it,
// and frees it for the next Acquire. An id without a number gives 0 and changes nothing.
int TSpannerNumberPool::Release(uint32_t id) {
    const int level = Find(id);
    if (level != 0) slots[level - 1] = 0;
    return level;
}

// Only the part's first staff is asked; the voices come out in ascending order, and a part without
// staves gets none.
void TMusicXmlExportPart::CollectVoices() {
    voices.clear();
    if (staves.empty()) return;
    for (int v = 0; v < 4; ++v) {
        if (IsVoiceUsed(0, v)) voices.push_back(v);
    }
}

namespace {

// Set beside the four voice bits once a staff has been scanned. It tells a staff known to have no
// voices (0x10) from one not yet looked at (0).
constexpr uint8_t kVoicesKnown = 0x10;
constexpr uint8_t kAllVoices = 0x0F;

const CVerticalEventChunk* AsEvent(const CMeasureChunk* chunk) {
    return musicxml::ByTag<CVerticalEventChunk>(chunk);
}

// Each voice of the events of the staff's measure at the index, with its voice number.
template <class TVisit>
void ForEachVoice(const CStaff& staff, int32_t index, TVisit&& visit) {
    const CMeasure* measure = staff.GetMeasure(index);
    // A null measure is expected here: PrefetchStaffAhead asks for indices past the staff's last
    // measure.
    if (measure == nullptr) return;
    for (const CMeasureChunk* chunk : measure->GetChunks()) {
        const CVerticalEventChunk* event = AsEvent(chunk);
        if (event == nullptr) continue;
        for (int v = 0; v < 4; ++v) {
            if (const CDurationChunk* voice = event->GetVoiceSlot(v)) visit(v, *voice);
        }
    }
}

}  // namespace

// Follows the pointers one level per step, so that each level has been requested before it is
// read. At index 4 it requests measure 7 itself, the chunks of measure 6 and the voices of measure
// 5; at index 5 it can then walk the chunk list of measure 7. These are hints to the processor and
// do not affect the result.
void musicxml::PrefetchStaffAhead(const CStaff& staff, int32_t index) {
    if (const CMeasure* later = staff.GetMeasure(index + 3)) __builtin_prefetch(later);
    if (const CMeasure* later = staff.GetMeasure(index + 2)) {
        for (const CMeasureChunk* chunk : later->GetChunks()) __builtin_prefetch(chunk);
    }
    ForEachVoice(staff, index + 1, [](int, const CDurationChunk& voice) { __builtin_prefetch(&voice); });
}

namespace {

// Bit v stands for voice v, so an event with voices 0 and 2 gives 0x05.
uint8_t VoicesOf(const CVerticalEventChunk& event) {
    uint8_t used = 0;
    for (int v = 0; v < 4; ++v) {
        if (event.GetVoiceSlot(v) != nullptr) used |= uint8_t(1u << v);
    }
    return used;
}

// The least common multiple of the duration denominators of the score part's chunks, as
// CPart::GetDurationLcm gives it, and the voices each staff uses, in one walk: a large score does
// not fit in the caches, and every further walk reads it from memory again. The walk runs in the
// order the parts are written: run backwards, its end would serve the first parts from the caches,
// a saving of at most the caches' size that only scores a few times larger than the caches see,
// and that makes the export's time grow faster than the score between those sizes.
int64_t ScanDurationsAndVoices(const CPart& part, std::vector<uint8_t>& staffVoices) {
    int64_t lcm = 1;
    staffVoices.clear();
    const CSystemManager* manager = part.GetSystemManager();
    if (manager == nullptr) return lcm;
    // Entries follow the manager's staff indices, null staves included, because BuildParts looks
    // them up by that index. Starting from kVoicesKnown makes a staff without notes count as
    // scanned.
    staffVoices.assign(size_t(std::max(manager->GetStaffCount(), 0)), kVoicesKnown);
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        const CStaff* staff = manager->GetStaff(s);
        if (staff == nullptr) continue;
        const int32_t count = staff->GetMeasureCount();
        for (int32_t index = 0; index < count; ++index) {
            musicxml::PrefetchStaffAhead(*staff, index);
            // Each measure gathers its own multiple, which is combined with the part's once at the
            // end. Denominators 4, 8 and 3 take it through 4, 8 and 24; a further 6 divides 24 and
            // costs only the remainder test.
            int64_t measureLcm = 1;
            uint8_t used = 0;
            ForEachVoice(*staff, index, [&](int v, const CDurationChunk& c) {
                used |= uint8_t(1u << v);
                // Most denominators divide what the measure has already.
                const int64_t denominator = c.GetDurationDenominator();
                // The test for a positive value comes first, as a denominator of 0 would divide by
                // zero.
                if (denominator > 0 && measureLcm % denominator != 0)
                    measureLcm = CDurationChunk::CombineDenominators(measureLcm, denominator);
            });
            staffVoices[size_t(s)] |= used;
            lcm = CDurationChunk::CombineDenominators(lcm, measureLcm);
        }
    }
    return lcm;
}

}  // namespace

// The staves must be in place first, since they set the size. Masks are matched to them by
// position; a staff beyond the end of the masks keeps 0 and is scanned when IsVoiceUsed first asks
// for it.
void TMusicXmlExportPart::SetUsedVoices(const std::vector<uint8_t>& masks) {
    m_usedVoices.assign(staves.size(), 0);
    for (size_t s = 0; s < masks.size() && s < m_usedVoices.size(); ++s) m_usedVoices[s] = masks[s] | kVoicesKnown;
}

// Answers from the staff's stored mask and walks the measures only if the mask is not yet known.
// The answer is kept, so notes added to the staff afterwards are not noticed.
bool TMusicXmlExportPart::IsVoiceUsed(size_t staff, int32_t voice) {
    if (staff >= staves.size() || voice < 0 || voice > 3) return false;
    // Adds unknown entries for staves without one and leaves the existing masks as they are.
    m_usedVoices.resize(staves.size(), 0);
    uint8_t& used = m_usedVoices[staff];
    if ((used & kVoicesKnown) == 0) {
        for (const CMeasure* measure : staves[staff]->GetMeasures()) {
            if (measure == nullptr) continue;
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                if (const CVerticalEventChunk* event = AsEvent(chunk)) used |= VoicesOf(*event);
            }
            // With four voices found, further measures can add nothing.
            if ((used & kAllVoices) == kAllVoices) break;
        }
        used |= kVoicesKnown;
    }
    return (used & (1u << voice)) != 0;
}

// Sets flags for the keys of notes that stand under a percussion clef, whatever kind of staff they
// are on. The caller supplies 256 entries, cleared beforehand, as this only ever sets them.
void TMusicXmlExportPart::MarkPercussionKeys(uint8_t* flags) const {
    for (const CStaff* staff : staves) {
        for (const CMeasure* measure : staff->GetMeasures()) {
            if (measure == nullptr) continue;
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                const CVerticalEventChunk* event = AsEvent(chunk);
                if (event == nullptr) continue;
                for (int32_t v = 0; v < CVerticalEventChunk::kVoices; ++v) {
                    // The cast gives null for an empty slot and for a duration that is not a stem;
                    // the loop condition below then skips the voice.
                    const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceSlot(v));
                    for (int32_t i = 0; stem != nullptr && i < stem->GetNoteCount(); ++i) {
                        const CNoteChunk* note = stem->GetNoteAt(i);
                        // The clef is looked up for each note, because the note's pitch value also
                        // selects the staff whose clef applies, and notes of one stem may differ
                        // in that.
                        const CClefChunk* clef = event->GetClefForStaff(StaffPosition::Selector(note->GetPitch()));
                        const int32_t key = note->GetMidiKey(false);
                        if (clef != nullptr && clef->GetKind() == CClefChunk::kPercussion && key >= 0 && key < 256) flags[key] = 1;
                    }
                }
            }
        }
    }
}

void TMusicXmlExportPart::MarkUsedDrumKeys(uint8_t* flags) const {
    for (const CStaff* staff : staves) {
        for (const CMeasure* measure : staff->GetMeasures()) {
            if (measure != nullptr) measure->MarkUsedDrumKeys(flags);
        }
    }
}

// ---- the writer

CMusicXmlWriter::CMusicXmlWriter(CScore* score, std::string path) : m_score(score), m_path(std::move(path)) {
    // Print layout values are read from the laid-out lines, which must be current.
    if (m_score != nullptr && m_score->GetLayout() != nullptr) m_score->UpdatePartLayout(nullptr);
}

CMusicXmlWriter::~CMusicXmlWriter() = default;

// Puts the part number, counted from 1, before the extension: "a/b.xml" with index 0 gives
// "a/b_part1.xml". A dot in a folder name is no extension, so "a.b/c" gives "a.b/c_part1", and
// neither is a dot directly after a separator.
std::string CMusicXmlWriter::MakePartFileName(const std::string& path, int32_t index) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string suffix = "_part" + std::to_string(index + 1);
    if (!hasExtension) return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

// A score with a single part keeps the path as given; with two or more, each part needs a name of
// its own or the files would overwrite each other.
std::string CMusicXmlWriter::GetFileName(int32_t partIndex) const {
    if (m_score == nullptr || m_score->GetPartCount() < 2) return m_path;
    return MakePartFileName(m_path, partIndex);
}

// A part that fails to save does not stop the others; the result is true only if none failed. A
// null score or one without parts writes nothing and gives true.
bool CMusicXmlWriter::ExportScoreParts(CScore* score, const std::string& path, IProgressJob* job) {
    const int32_t parts = score != nullptr ? score->GetPartCount() : 0;
    if (job != nullptr) job->OpenRange(parts);
    bool all = true;
    for (int32_t i = 0; i < parts; ++i) {
        auto writer = std::make_unique<CMusicXmlWriter>(score, path);
        // Write stands on the left of the && so that it still runs after an earlier failure.
        all = writer->Write(job, i) && all;
        if (job != nullptr) job->Step();
    }
    if (job != nullptr) job->CloseRange();
    return all;
}

// Its progress range of one step lies inside the step that ExportScoreParts counts for the part.
// The result tells only whether the file was saved.
bool CMusicXmlWriter::Write(IProgressJob* job, int32_t partIndex) {
    if (job != nullptr) job->OpenRange(1);
    CXmlTextWriter xml;
    BuildDocument(partIndex, xml);
    const bool saved = xml.SaveToFile(GetFileName(partIndex));
    if (job != nullptr) {
        job->Step();
        job->CloseRange();
    }
    return saved;
}

void CMusicXmlWriter::BuildDocument(int32_t partIndex, CXmlTextWriter& xml) {
    // Nothing of an earlier document carries over: its beams may have changed or gone since, and a
    // spanner it left open holds no number here.
    m_beamVoices.clear();
    for (TSpannerNumberPool* pool : {&m_tupletNumbers, &m_slurNumbers, &m_tieNumbers, &m_glissandoNumbers,
                                     &m_wavyLineNumbers, &m_octaveShiftNumbers, &m_wedgeNumbers})
        *pool = TSpannerNumberPool();
    // Borrowed from the caller for the length of this call and reset at the end, so the methods
    // that write through it must not be called from elsewhere.
    m_xml = &xml;
    xml.WriteXmlDeclaration(false);
    xml.WriteDoctype(kDoctype);
    xml.OpenElement("score-partwise", false, true);
    xml.WriteAttribute("version", "2.0");
    xml.CloseStartTag();
    WriteMovementTitle();
    WriteIdentification();
    const CPart* part = m_score != nullptr ? m_score->GetPart(partIndex) : nullptr;
    m_parts.clear();
    m_columns.clear();
    if (part != nullptr) {
        WriteDefaults(*part);
        std::vector<uint8_t> staffVoices;
        const int64_t lcm = ScanDurationsAndVoices(*part, staffVoices);
        // The multiple is limited before it is multiplied, so the divisions stay within 10 to
        // kMaxDivisions: 24 gives 240. A multiple above the limit is cut, and some durations are
        // then no whole number of divisions.
        m_divisions = static_cast<int32_t>(std::clamp<int64_t>(lcm, 1, kMaxDivisions / 10) * 10);
        BuildParts(*part, staffVoices);
        SummarizeColumns(*part);
    }
    // Has to run before WritePart, as it fills voiceInstrumentIds. Without a score part, m_parts
    // is empty and the document has an empty part list.
    WritePartList();
    for (TMusicXmlExportPart& each : m_parts) WritePart(each);
    xml.CloseElement();
    m_xml = nullptr;
}

void CMusicXmlWriter::WriteMovementTitle() {
    m_xml->WriteTextElement("movement-title", m_score != nullptr ? m_score->GetTitle() : std::string());
}

// The score's subtitle serves as the composer's name. A date set in m_encodingDate takes the place
// of today's, which makes the output repeatable.
void CMusicXmlWriter::WriteIdentification() {
    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("identification", false, false);
    xml.OpenElement("creator", false, true);
    xml.WriteAttribute("type", "composer");
    xml.CloseStartTag();
    xml.WriteText(m_score != nullptr ? m_score->GetSubtitle() : std::string());
    xml.CloseElement();
    xml.OpenElement("encoding", false, false);
    xml.WriteTextElement("software", "Quavertine");
    xml.WriteTextElement("encoding-date", m_encodingDate.empty() ? Today() : m_encodingDate);
    // These tell a reader that the file states its system and page breaks, so that missing ones
    // mean no break there.
    for (const char* attribute : {"new-system", "new-page"}) {
        xml.OpenElement("supports", true, true);
        xml.WriteAttribute("attribute", attribute);
        xml.WriteAttribute("element", "print");
        xml.WriteAttribute("type", "yes");
        xml.WriteAttribute("value", "yes");
        xml.CloseStartTag();
    }
    xml.CloseElement();
    xml.CloseElement();
}

// The page size comes from one format and each set of margins from its own, so that odd and even
// pages can differ. The margin formats are passed as pointers and must outlive the call.
void CMusicXmlWriter::WritePageLayoutValues(const CPageFormat& size,
                                            const std::vector<std::pair<const char*, const CPageFormat*>>& margins) {
    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("page-layout", false, false);
    xml.WriteRealElement("page-height", double(size.height) / musicxml::kTenth);
    xml.WriteRealElement("page-width", double(size.width) / musicxml::kTenth);
    for (const auto& [type, format] : margins) {
        xml.OpenElement("page-margins", false, true);
        xml.WriteAttribute("type", type);
        xml.CloseStartTag();
        xml.WriteRealElement("left-margin", double(format->leftMargin) / musicxml::kTenth);
        xml.WriteRealElement("right-margin", double(format->rightMargin) / musicxml::kTenth);
        xml.WriteRealElement("top-margin", double(format->topMargin) / musicxml::kTenth);
        xml.WriteRealElement("bottom-margin", double(format->bottomMargin) / musicxml::kTenth);
        xml.CloseElement();
    }
    xml.CloseElement();
}

void CMusicXmlWriter::WriteDefaults(const CPart& part) {
    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("defaults", false, false);
    xml.OpenElement("scaling", false, false);
    // Sets 40 tenths, the height of a five-line staff, to 6 mm. One tenth is therefore 0.15 mm,
    // which gives the page sizes and margins below their real length.
    xml.WriteRealElement("millimeters", 6.0);
    xml.WriteTextElement("tenths", "40");
    xml.CloseElement();
    const CPageTemplates& templates = part.GetPageTemplates();
    // Modes 1 and 2 use one format for both sides, 3 and 4 have separate odd and even margins, and
    // 5 takes the first page's format. Other modes write the scaling alone.
    switch (templates.layoutMode) {
        case 1:
        case 2: {
            const CPageFormat& format = templates.GetDefaultFormat(CPageTemplates::kSlotCentred);
            WritePageLayoutValues(format, {{"both", &format}});
            break;
        }
        case 3:
        case 4: {
            const CPageFormat odd = templates.GetFormatForPage(2);
            const CPageFormat even = templates.GetFormatForPage(1);
            WritePageLayoutValues(templates.GetDefaultFormat(CPageTemplates::kSlotLeft),
                                  {{"odd", &odd}, {"even", &even}});
            break;
        }
        case 5: {
            const CPageFormat first = templates.GetFormatForPage(0);
            WritePageLayoutValues(first, {{"both", &first}});
            break;
        }
        default:
            break;
    }
    xml.CloseElement();
}

// Splits the staves into parts: a staff joins the previous part only inside a brace group and not
// at its start. A single staff followed by a braced pair gives P1 with one staff and P2 with two.
void CMusicXmlWriter::BuildParts(const CPart& part, const std::vector<uint8_t>& staffVoices) {
    m_parts.clear();
    const CSystemManager* manager = part.GetSystemManager();
    if (manager == nullptr) return;
    bool newPart = true;
    std::vector<std::vector<uint8_t>> masks;  // per part, per staff
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        const CStaff* staff = manager->GetStaff(s);
        if (staff == nullptr) continue;
        const uint32_t bracketing = staff->GetBracketing();
        if ((bracketing & CLayoutStaffEntry::kBraceGroup) == 0 || (bracketing & CLayoutStaffEntry::kBraceStart) != 0) newPart = true;
        // Skipped only after newPart is updated: if a brace starts on an ossia staff, the next
        // staff that is written still opens the new part.
        if (staff->IsOssia()) continue;
        if (newPart) {
            m_parts.emplace_back();
            m_parts.back().id = "P" + std::to_string(m_parts.size());
        }
        m_parts.back().staves.push_back(staff);
        if (m_parts.size() > masks.size()) masks.resize(m_parts.size());
        // Pushed in step with the staves, since SetUsedVoices pairs the two by position. The
        // resize above makes the last entry of masks belong to the current part.
        masks.back().push_back(size_t(s) < staffVoices.size() ? staffVoices[size_t(s)] : 0);
        newPart = false;
    }
    // Done after the loop because SetUsedVoices sizes its masks by the finished list of staves.
    for (size_t p = 0; p < m_parts.size(); ++p) m_parts[p].SetUsedVoices(masks[p]);
}

std::vector<CMusicXmlWriter::TPartGroup> CMusicXmlWriter::FindPartGroups() const {
    // Brackets and joined barlines that reach over several parts, from their staves' marks; a
    // brace holds one part's staves (a grand staff) and is no group of parts.
    std::vector<TPartGroup> groups;
    // Keeps one group open at a time: a second start inside it is ignored, as is an end without a
    // start, and a group that is never ended is dropped.
    const auto collect = [&](uint32_t start, uint32_t end, bool bracket) {
        int open = -1;
        for (int p = 0; p < int(m_parts.size()); ++p) {
            for (const CStaff* staff : m_parts[size_t(p)].staves) {
                const uint32_t flags = staff->GetBracketing();
                // The start is tested before the end, so a staff that carries both marks opens and
                // closes a group by itself.
                if ((flags & start) != 0 && open < 0) open = p;
                if ((flags & end) != 0 && open >= 0) {
                    // A bracket within a single part is kept, while joined barlines count only
                    // when they reach another part.
                    if (p > open || bracket) groups.push_back({open, p, bracket, !bracket});
                    open = -1;
                }
            }
        }
    };
    collect(CLayoutStaffEntry::kBracketStart, CLayoutStaffEntry::kBracketEnd, true);
    collect(CLayoutStaffEntry::kBarlineStart, CLayoutStaffEntry::kBarlineEnd, false);
    // A bracket and a barline group over the same parts are one group.
    std::vector<TPartGroup> merged;
    for (const TPartGroup& group : groups) {
        const auto same = std::find_if(merged.begin(), merged.end(), [&](const TPartGroup& g) {
            return g.first == group.first && g.last == group.last;
        });
        if (same == merged.end()) {
            merged.push_back(group);
        } else {
            same->bracket |= group.bracket;
            same->barlines |= group.barlines;
        }
    }
    // Outer groups first.
    std::stable_sort(merged.begin(), merged.end(), [](const TPartGroup& a, const TPartGroup& b) {
        // Among groups with the same first part the longer comes first: 0-1, 2-3 and 0-3 are
        // ordered 0-3, 0-1, 2-3. WritePartList depends on this for nesting and takes the group
        // numbers from it.
        return a.first != b.first ? a.first < b.first : a.last > b.last;
    });
    return merged;
}

void CMusicXmlWriter::WritePartList() {
    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("part-list", false, false);
    const std::vector<TPartGroup> groups = FindPartGroups();
    for (size_t index = 0; index < m_parts.size(); ++index) {
        TMusicXmlExportPart& part = m_parts[index];
        for (size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].first != int(index)) continue;
            xml.OpenElement("part-group", false, true);
            // The position in the sorted list plus 1; the stop element below must carry the same
            // number to close this group.
            xml.WriteAttribute("number", std::to_string(g + 1));
            xml.WriteAttribute("type", "start");
            xml.CloseStartTag();
            xml.WriteTextElement("group-symbol", groups[g].bracket ? "bracket" : "none");
            if (groups[g].barlines) xml.WriteTextElement("group-barline", "yes");
            xml.CloseElement();
        }
        // BuildParts creates a part only when it has a staff to put in it, so front() is valid.
        // This staff gives the name and decides between drum and voice instruments for the whole
        // part.
        const CStaff& first = *part.staves.front();
        xml.OpenElement("score-part", false, true);
        xml.WriteAttribute("id", part.id);
        xml.CloseStartTag();
        std::string name = first.GetName();
        std::string abbreviation = first.GetLabelAbbreviation();
        // The staff names of the two hands would label the whole part, so both are replaced by a
        // common one.
        if (name == "PianoR" || name == "PianoL") {
            name = "Piano";
            abbreviation = "Pno";
        }
        const CMetaEvChunk* trackName = name.empty() ? first.FindTrackNameEvent() : nullptr;
        if (trackName != nullptr && !trackName->GetText().empty()) {
            // A part that shows no name keeps the one its MIDI track bears, hidden.
            xml.OpenElement("part-name", false, true);
            xml.WriteAttribute("print-object", "no");
            xml.CloseStartTag();
            xml.WriteText(trackName->GetText());
            xml.CloseElement();
        } else {
            xml.WriteTextElement("part-name", name);
        }
        xml.WriteTextElement("part-abbreviation", abbreviation);
        if (first.IsPercussionStaff()) {
            WriteDrumInstruments(part);
        } else {
            WriteVoiceInstruments(part);
        }
        xml.CloseElement();
        // Inner groups close first.
        for (size_t g = groups.size(); g-- > 0;) {
            if (groups[g].last != int(index)) continue;
            xml.OpenElement("part-group", true, true);
            xml.WriteAttribute("number", std::to_string(g + 1));
            xml.WriteAttribute("type", "stop");
            xml.CloseStartTag();
        }
    }
    xml.CloseElement();
}


// MusicXML wants the score-instrument elements of a part before its midi-instrument elements. The
// first loop therefore declares the instruments and collects them in the table, from which the
// second writes the MIDI values.
void CMusicXmlWriter::WriteVoiceInstruments(TMusicXmlExportPart& part) {
    CXmlTextWriter& xml = *m_xml;
    std::vector<TInstrumentEntry> table;
    // Four entries per staff: voice 2 of staff 1 is at 1 * 4 + 2 = 6. Unused voices keep an empty
    // id.
    part.voiceInstrumentIds.assign(part.staves.size() * 4, std::string());
    for (size_t s = 0; s < part.staves.size(); ++s) {
        const CStaff& staff = *part.staves[s];
        for (int32_t v = 0; v < 4; ++v) {
            if (!part.IsVoiceUsed(s, v)) continue;
            TInstrumentEntry entry = TInstrumentEntry::Of(staff, v);
            // Voices with the same instrument share one declaration, so the table holds only
            // distinct instruments.
            const auto known = std::find_if(table.begin(), table.end(),
                                            [&](const TInstrumentEntry& e) { return e.SameInstrument(entry); });
            if (known != table.end()) {
                // Notes of this voice name the instrument's declared id.
                part.voiceInstrumentIds[s * 4 + size_t(v)] = known->id;
                continue;
            }
            // Built from the first staff and voice that use the instrument, both counted from 0,
            // as in P2-S1V0.
            entry.id = part.id + "-S" + std::to_string(s) + "V" + std::to_string(v);
            part.voiceInstrumentIds[s * 4 + size_t(v)] = entry.id;
            xml.OpenElement("score-instrument", false, true);
            xml.WriteAttribute("id", entry.id);
            xml.CloseStartTag();
            xml.WriteTextElement("instrument-name", staff.GetVoiceInstrumentName(v));
            xml.CloseElement();
            table.push_back(std::move(entry));
        }
    }
    // Drum notes of a staff that changes to percussion later name the instruments of their keys.
    WriteDrumInstruments(part, kScoreInstruments, true);
    for (const TInstrumentEntry& entry : table) {
        xml.OpenElement("midi-instrument", false, true);
        xml.WriteAttribute("id", entry.id);
        xml.CloseStartTag();
        // MusicXML counts channels and programs from 1: channel 9 is written as 10. The remainders
        // keep them within 1 to 16 and 1 to 128, so program 200 becomes 73.
        xml.WriteIntElement("midi-channel", entry.channel % 16 + 1);
        xml.WriteIntElement("midi-program", (entry.program & 0xFF) % 128 + 1);
        // Rounded up: the reader's truncation of volume × 127 / 100 then gives the value that is
        // written again, so that a round trip keeps it.
        xml.WriteIntElement("volume", (std::clamp(entry.volume, 0, 127) * 100 + 126) / 127);
        // Spreads 0 to 127 over -90 to 90 degrees around the middle, 63.5. The cast drops the
        // fraction, so 63 and 64 both give 0.
        xml.WriteIntElement("pan", static_cast<int32_t>((entry.pan - 63.5) * 90.0 / 63.5));
        xml.CloseElement();
    }
    // The drum keys' MIDI half, held back until now to keep it behind the score-instrument
    // elements.
    WriteDrumInstruments(part, kMidiInstruments, true);
}

// Declares one instrument for each drum key in use. The bits in kinds choose which halves are
// written, so that WriteVoiceInstruments can place its own elements between them; percussionOnly
// limits the keys to notes under a percussion clef.
void CMusicXmlWriter::WriteDrumInstruments(const TMusicXmlExportPart& part, int kinds, bool percussionOnly) {
    CXmlTextWriter& xml = *m_xml;
    uint8_t used[256] = {};
    if (percussionOnly) {
        part.MarkPercussionKeys(used);
    } else {
        part.MarkUsedDrumKeys(used);
    }
    for (int k = 0; k < 256 && (kinds & kScoreInstruments) != 0; ++k) {
        if (used[k] == 0) continue;
        xml.OpenElement("score-instrument", false, true);
        // The id uses the key counted from 0, while the name and midi-unpitched count from 1: key
        // 35 gives P1-M35, MIDI36 and 36. Both loops must form the id alike, as it links the two
        // elements.
        xml.WriteAttribute("id", part.id + "-M" + std::to_string(k));
        xml.CloseStartTag();
        xml.WriteTextElement("instrument-name", "MIDI" + std::to_string(k + 1));
        xml.CloseElement();
    }
    for (int k = 0; k < 256 && (kinds & kMidiInstruments) != 0; ++k) {
        if (used[k] == 0) continue;
        xml.OpenElement("midi-instrument", false, true);
        xml.WriteAttribute("id", part.id + "-M" + std::to_string(k));
        xml.CloseStartTag();
        // Channel 10, counted from 1, is the percussion channel of General MIDI.
        xml.WriteIntElement("midi-channel", 10);
        xml.WriteIntElement("midi-program", 1);
        xml.WriteIntElement("midi-unpitched", k + 1);
        xml.CloseElement();
    }
}
