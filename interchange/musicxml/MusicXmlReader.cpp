#include "interchange/musicxml/MusicXmlReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "interchange/musicxml/MusicXmlValues.h"
#include "interchange/musicxml/XmlTree.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PartPages.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "score/containers/LayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Score.h"
#include "score/settings/PreferenceIds.h"
#include "score/containers/Staff.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/events/MetaEvChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "score/symbols/notes/StemChunk.h"

using qvxml::Atoi;

namespace {

constexpr int32_t kMeasureWidth = 0x8000;
// Column 0: the indent of the first line, and where the part names stand from the left margin: at
// it, in the room the indent leaves, not out in the margin.
constexpr int32_t kFirstIndent = 9144;
constexpr int32_t kFirstNameOffset = 0;

// Steps of an optional progress job.
struct TProgressRange {
    TProgressRange(IProgressJob* job, int32_t steps) : job(job) {
        if (job != nullptr) job->OpenRange(steps);
    }
    ~TProgressRange() {
        if (job != nullptr) job->CloseRange();
    }
    void Step() const {
        if (job != nullptr) job->Step();
    }
    IProgressJob* job;
};

uint8_t ClampByte(int32_t value, int32_t high) { return uint8_t(std::clamp(value, 0, high)); }

}  // namespace

CMusicXmlReader::CMusicXmlReader(CScore& score, IProgressJob* progress, IMidiInstrumentHost* host)
    : m_score(score), m_progress(progress), m_host(host) {}

CMusicXmlReader::~CMusicXmlReader() = default;

// ---- time placement

int32_t CMusicXmlReader::Clamp(int64_t position) const {
    // What the score file holds: 32 measures beyond either end.
    constexpr int64_t kLimit = qvrange::kMaxPosition;
    if (position >= -kLimit && position <= kLimit) return int32_t(position);
    m_positionHeld = true;
    return int32_t(std::clamp(position, -kLimit, kLimit));
}

size_t CMusicXmlReader::StoredTextSize(const std::string& text) {
    size_t size = 0;
    for (const char c : text) size += static_cast<unsigned char>(c) < 0x80 ? 1 : 3;
    return size;
}

std::string CMusicXmlReader::FitText(const std::string& text, size_t room) {
    // As StoredTextSize counts.
    size_t used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        used += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : 3;
        if (used > room) {
            m_textCut = true;
            return text.substr(0, i);
        }
    }
    return text;
}

namespace {

// Measure numbers for a note: the first few name the places, the count tells how many there are.
std::string ListMeasures(const std::set<int32_t>& numbers) {
    constexpr size_t kListed = 20;
    std::string list;
    size_t listed = 0;
    for (const int32_t number : numbers) {
        if (listed == kListed) break;
        list += (listed++ == 0 ? "" : ", ") + std::to_string(number);
    }
    if (numbers.size() > kListed) list += " and " + std::to_string(numbers.size() - kListed) + " more";
    return list;
}

}  // namespace

void CMusicXmlReader::CollectNotes() {
    m_notes.clear();
    if (m_textCut) m_notes.push_back("Texts longer than a score can store were shortened.");
    if (m_positionHeld) {
        m_notes.push_back("Notes and marks far beyond the end of their measure were moved to the farthest place a "
                          "score can store.");
    }
    if (m_notesLeftOut) m_notes.push_back("Notes that found no free voice at that place were left out.");
    if (!m_overfullMeasures.empty()) {
        const std::string list = ListMeasures(m_overfullMeasures);
        m_notes.push_back(m_overfullMeasures.size() == 1
                              ? "Measure " + list + " holds more than its time signature: it lasts until its last note ends."
                              : "Measures " + list + " hold more than their time signatures: each lasts until its last note ends.");
    }
}

int64_t CMusicXmlReader::Scaled(int64_t offset) const {
    // Offsets are clamped where they grow, so the products stay far inside 64 bits.
    if (m_divisionUnit > 0) return offset * m_divisionUnit;
    // A measure longer than 32768 divisions: the unit would be 0, so scale by the length itself.
    return m_measureLength > 0 ? offset * kMeasureWidth / m_measureLength : 0;
}

int32_t CMusicXmlReader::NotePosition(int64_t offset) const {
    const int32_t position = Clamp(Scaled(offset + 1) - 1);
    // Scaled by a length of more than 32768 divisions, the first division ends before the measure.
    return m_divisionUnit > 0 ? position : std::max(0, position);
}

int32_t CMusicXmlReader::ClefPosition(int64_t offset) const {
    // Where the offset's span begins: after the note that ends there (at that place - 1), before the
    // graces and the note of the offset, so that a head is placed under the clef it sounds under.
    return std::max(0, Clamp(Scaled(offset)));
}

void CMusicXmlReader::ComputeDivisionUnit() {
    if (m_beatType == 0) {
        m_divisionUnit = 8;
        m_measureLength = 0;
        return;
    }
    // Beats and divisions are 32-bit each: the product needs more than 64 bits before the division.
    const __int128 wide = __int128(m_beats) * m_divisions * 4 / m_beatType;
    const int64_t length = int64_t(std::clamp<__int128>(wide, -std::numeric_limits<int64_t>::max(),
                                                        std::numeric_limits<int64_t>::max()));
    if (length == 0) return;
    m_measureLength = length;
    // A negative length (a negative count of beats) leaves the measure's places negative as well.
    m_divisionUnit = int32_t(kMeasureWidth / length);
}

// ---- driver

bool CMusicXmlReader::Import(CUndoTransaction& transaction, const std::string& path) {
    TXmlTree tree;
    m_transaction = &transaction;
    transaction.Begin(0);
    TProgressRange range(m_progress, 2);
    if (!ParseXmlFile(tree, path) || tree.GetRoot() == nullptr) {
        transaction.Commit();
        return false;
    }
    const bool result = ImportTree(transaction, tree.GetRoot());
    transaction.Commit();
    return result;
}

bool CMusicXmlReader::ImportTree(CUndoTransaction& transaction, const CQVXmlElement* root) {
    m_transaction = &transaction;
    CreatePart();
    bool result = false;
    {
        // Symbols entering a measure leave its voice times to one timing when the batch ends.
        CMeasure::CVoiceTimeBatch batch;
        result = root != nullptr && root->IsNamed("score-partwise") && ReadScorePartwise(root);
    }
    if (m_progress != nullptr) m_progress->Step();
    Finish();
    if (m_progress != nullptr) m_progress->Step();
    CollectNotes();
    return result;
}

void CMusicXmlReader::CreatePart() {
    TPartSkeleton ids;
    for (uint32_t* id : {&ids.part, &ids.staff, &ids.column, &ids.measure, &ids.startBarline, &ids.endBarline})
        *id = uint32_t(m_transaction->NextObjectId());
    m_part = m_score.InsertPart(m_score.GetPartCount(), ids);
    if (m_part == nullptr) return;
    if (CSystem* first = m_part->GetSystemManager()->GetSystem(0); first != nullptr) {
        first->SetParam(CSystem::kParamLeftIndent, kFirstIndent);
        first->SetParam(CSystem::kParamPartNameOffset, kFirstNameOffset);
    }
    m_firstStaffFree = true;
}

CSystem* CMusicXmlReader::GetColumn(int32_t index) {
    if (m_part == nullptr || index < 0) return nullptr;
    CSystemManager* manager = m_part->GetSystemManager();
    if (index < manager->GetSystemCount()) return manager->GetSystem(index);
    // Only the next column after the last is ever asked for.
    if (index > manager->GetSystemCount()) return nullptr;
    return manager->CreateSystem(m_transaction, index, false);
}

TMusicXmlStaff* CMusicXmlReader::GetStaffRecord(int32_t part, int32_t index) {
    if (part < 0 || part >= int32_t(m_parts.size()) || index < 0) return nullptr;
    TMusicXmlPart& record = *m_parts[size_t(part)];
    if (index < int32_t(record.staves.size()) && record.staves[size_t(index)]) return record.staves[size_t(index)].get();
    return AddStaffRecord(record, index);
}

TMusicXmlStaff* CMusicXmlReader::AddStaffRecord(TMusicXmlPart& record, int32_t index) {
    if (m_part == nullptr) return nullptr;
    CSystemManager* manager = m_part->GetSystemManager();
    // The staves this would add must fit the part: a number of thousands makes none.
    const int32_t missing = index + 1 - int32_t(record.staves.size());
    if (missing > 0 && manager->GetStaffCount() + missing - (m_firstStaffFree ? 1 : 0) > kMaxStaves) return nullptr;
    if (index > 0 && (index > int32_t(record.staves.size()) || !record.staves[size_t(index - 1)])) {
        if (AddStaffRecord(record, index - 1) == nullptr) return nullptr;
    }
    auto staff = std::make_unique<TMusicXmlStaff>();
    if (m_firstStaffFree) {
        staff->staff = manager->GetStaff(0);
        m_firstStaffFree = false;
    } else {
        int32_t at = manager->GetStaffCount();
        if (index > 0) at = record.staves[size_t(index - 1)]->staff->GetIndex() + 1;
        staff->staff = manager->CreateStaff(m_transaction, 0, at);
    }
    if (staff->staff == nullptr) return nullptr;
    if (int32_t(record.staves.size()) < index + 1) record.staves.resize(size_t(index + 1));
    record.staves[size_t(index)] = std::move(staff);
    return record.staves[size_t(index)].get();
}

void CMusicXmlReader::ApplyInstrument(CStaff* staff, int32_t slot, const TMusicXmlInstrument& entry) {
    if (staff == nullptr || slot < 0 || slot > 3) return;
    // The staff's record of the voice is what the score keeps.
    TVoiceInstrument voice = staff->GetVoiceInstrument(slot);
    voice.channel = ClampByte(entry.channel, 15);
    voice.program = ClampByte(entry.program, 127);
    voice.volume = ClampByte(entry.volume, 127);
    voice.volumeSet = true;
    voice.pan = ClampByte(entry.pan, 127);
    voice.panSet = true;
    staff->SetVoiceInstrument(slot, voice);
    if (m_host == nullptr) return;
    CMidiInstrumentList* list = m_host->GetInstrumentList();
    if (list == nullptr) return;
    CMidiInstrument* old = m_host->GetVoiceInstrument(*staff, slot);
    CMidiInstrument* instrument = list->CreateInstrument();
    // An instrument the file leaves unnamed keeps the name the voice's had.
    if (!entry.name.empty()) instrument->SetName(entry.name);
    else if (old != nullptr) instrument->SetName(old->GetName());
    instrument->SetChannel(voice.channel);
    instrument->SetProgram(voice.program);
    instrument->SetVolume(voice.volume);
    instrument->SetPan(voice.pan);
    m_host->SetVoiceInstrument(*staff, slot, instrument);
    if (old != nullptr && old != instrument) {
        if (old->GetTransposition() != TVoiceInstrument::kFollowTransposition) instrument->SetTransposition(old->GetTransposition());
        list->DeleteInstrument(old);
    }
}

bool CMusicXmlReader::ReadScorePartwise(const CQVXmlElement* root) {
    if (!root->HasChildren()) return false;
    // The columns the parts will reach, made before the part list makes the staves: a column made
    // later links every staff's measures again.
    std::set<std::string> listed;
    int32_t columns = 0;
    for (const CQVXmlElement* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->IsNamed("part-list")) {
            for (const CQVXmlElement* c = child->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
                if (c->IsNamed("score-part") && c->HasChildren()) listed.insert(qvxml::Attribute(c, "id"));
            }
        } else if (child->IsNamed("part")) {
            std::string id;
            if (!child->FindAttribute("id", id) || listed.count(id) == 0) continue;
            int32_t count = 0;
            for (const CQVXmlElement* c = child->GetFirstChild(); c != nullptr; c = c->GetNextSibling())
                count += c->IsNamed("measure") ? 1 : 0;
            columns = std::max(columns, count);
        }
    }
    for (int32_t i = 0; i < columns; ++i) GetColumn(i);
    ReadHeader(root);
    ReadDefaults(root);
    TProgressRange range(m_progress, root->GetChildCount());
    for (const CQVXmlElement* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->IsNamed("part-list")) {
            ReadPartList(child);
            AssignPartChannels();
        } else if (child->IsNamed("part")) {
            ReadPart(child);
        }
        range.Step();
    }
    return true;
}

void CMusicXmlReader::ReadHeader(const CQVXmlElement* root) {
    // Title: the movement's, else the work's, else the title credit's words. Composer: the
    // identification's, else the composer credit's. The score's header shows them.
    std::string movement, work, creditTitle, creator, creditComposer;
    const auto creditText = [](const CQVXmlElement* credit) {
        std::string text;
        for (const CQVXmlElement* c = credit->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
            if (c->IsNamed("credit-words")) text += c->GetText();
        }
        return text;
    };
    for (const CQVXmlElement* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->IsNamed("movement-title")) {
            movement = child->GetText();
        } else if (child->IsNamed("work")) {
            if (const CQVXmlElement* title = qvxml::LastChild(child, "work-title")) work = title->GetText();
        } else if (child->IsNamed("identification")) {
            for (const CQVXmlElement* c = child->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
                if (c->IsNamed("creator") && qvxml::Attribute(c, "type") == "composer" && creator.empty())
                    creator = c->GetText();
            }
        } else if (child->IsNamed("credit")) {
            const CQVXmlElement* type = qvxml::LastChild(child, "credit-type");
            if (type == nullptr) continue;
            if (type->TextEquals("title") && creditTitle.empty()) creditTitle = creditText(child);
            else if (type->TextEquals("composer") && creditComposer.empty()) creditComposer = creditText(child);
        }
    }
    const std::string& title = !movement.empty() ? movement : !work.empty() ? work : creditTitle;
    const std::string& composer = !creator.empty() ? creator : creditComposer;
    if (m_score.GetTitle().empty() && !title.empty()) m_score.SetTitle(FitText(title, kHeaderTextRoom));
    if (m_score.GetSubtitle().empty() && !composer.empty()) m_score.SetSubtitle(FitText(composer, kHeaderTextRoom));
    // The part's first page makes room for what the header holds.
    constexpr int32_t kParamShowTitle = 0;
    constexpr int32_t kParamShowComposer = 1;
    if (m_part != nullptr) {
        if (!m_score.GetTitle().empty()) m_part->SetParam(kParamShowTitle, 1);
        if (!m_score.GetSubtitle().empty()) m_part->SetParam(kParamShowComposer, 1);
    }
}

bool CMusicXmlReader::ReadPartList(const CQVXmlElement* element) {
    if (!element->HasChildren()) return false;
    // Open part groups by number: the first part they hold, their symbol, whether barlines join.
    std::map<std::string, TMusicXmlGroup> open;
    int32_t started = 0;
    for (const CQVXmlElement* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->IsNamed("score-part")) {
            ReadScorePart(child);
        } else if (child->IsNamed("part-group")) {
            const std::string number = qvxml::Attribute(child, "number", "1");
            const std::string type = qvxml::Attribute(child, "type");
            if (type == "start") {
                TMusicXmlGroup group;
                group.firstPart = int32_t(m_parts.size());
                if (const CQVXmlElement* symbol = qvxml::LastChild(child, "group-symbol")) {
                    group.bracket = symbol->TextEquals("bracket") || symbol->TextEquals("square");
                    group.brace = symbol->TextEquals("brace");
                }
                if (const CQVXmlElement* barline = qvxml::LastChild(child, "group-barline"))
                    group.barlines = barline->TextEquals("yes");
                const auto shownText = [child](const char* name) -> std::string {
                    const CQVXmlElement* found = qvxml::LastChild(child, name);
                    if (found == nullptr || qvxml::Attribute(found, "print-object", "yes") == "no") return {};
                    return found->GetText();
                };
                group.name = shownText("group-name");
                group.abbreviation = shownText("group-abbreviation");
                group.order = started++;
                open[number] = group;
            } else if (type == "stop") {
                const auto found = open.find(number);
                if (found == open.end()) continue;
                found->second.lastPart = int32_t(m_parts.size()) - 1;
                if (found->second.lastPart >= found->second.firstPart) {
                    NameGroupMembers(found->second);
                    m_groups.push_back(found->second);
                }
                open.erase(found);
            }
        }
    }
    // Outer groups first: a group starts no later than the groups it holds.
    std::stable_sort(m_groups.begin(), m_groups.end(),
                     [](const TMusicXmlGroup& a, const TMusicXmlGroup& b) { return a.order < b.order; });
    return true;
}

void CMusicXmlReader::NameGroupMembers(const TMusicXmlGroup& group) {
    const auto joined = [](const std::string& lead, const std::string& own) {
        if (lead.empty()) return own;
        return own.empty() ? lead : lead + " " + own;
    };
    for (int32_t part = std::max(group.firstPart, 0); part <= group.lastPart && part < int32_t(m_parts.size()); ++part) {
        const auto& staves = m_parts[size_t(part)]->staves;
        CStaff* staff = !staves.empty() && staves[0] ? staves[0]->staff : nullptr;
        if (staff == nullptr) continue;
        const std::string name = staff->GetRawName();
        if (!group.name.empty()) staff->SetName(FitText(joined(group.name, name), kRecordTextRoom / 2));
        // A part without an abbreviation of its own is told apart by its name.
        if (!group.abbreviation.empty()) {
            const std::string own = !staff->GetRawAbbreviation().empty() ? staff->GetRawAbbreviation() : name;
            staff->SetAbbreviation(FitText(joined(group.abbreviation, own), kRecordTextRoom / 2));
        }
    }
}

void CMusicXmlReader::ApplyGroups() {
    const auto staffOf = [this](int32_t part, bool last) -> CStaff* {
        if (part < 0 || part >= int32_t(m_parts.size())) return nullptr;
        CStaff* found = nullptr;
        for (const auto& staff : m_parts[size_t(part)]->staves) {
            if (!staff) continue;
            if (found == nullptr || last) found = staff->staff;
        }
        return found;
    };
    CSystemManager* manager = m_part->GetSystemManager();
    for (const TMusicXmlGroup& group : m_groups) {
        const CStaff* first = staffOf(group.firstPart, false);
        const CStaff* last = staffOf(group.lastPart, true);
        if (first == nullptr || last == nullptr || first->GetIndex() > last->GetIndex()) continue;
        const auto mark = [&](int32_t member, int32_t start, int32_t end) {
            // A staff already in a group of that kind keeps it: nested groups of one kind cannot be shown.
            for (int32_t i = first->GetIndex(); i <= last->GetIndex(); ++i) {
                if ((manager->GetStaff(i)->GetBracketing() & uint32_t(member)) != 0) return;
            }
            for (int32_t i = first->GetIndex(); i <= last->GetIndex(); ++i) {
                CStaff* staff = manager->GetStaff(i);
                uint32_t flags = staff->GetBracketing() | uint32_t(member);
                if (i == first->GetIndex()) flags |= uint32_t(start);
                if (i == last->GetIndex()) flags |= uint32_t(end);
                staff->ChangeBracketing(m_transaction, flags);
            }
        };
        if (group.bracket) mark(CLayoutStaffEntry::kBracketGroup, CLayoutStaffEntry::kBracketStart, CLayoutStaffEntry::kBracketEnd);
        if (group.brace) mark(CLayoutStaffEntry::kBraceGroup, CLayoutStaffEntry::kBraceStart, CLayoutStaffEntry::kBraceEnd);
        if (!group.barlines) continue;
        // Every staff draws its own barlines until a group joins them across its staves.
        constexpr uint32_t kBarlineBits =
            CLayoutStaffEntry::kBarlineGroup | CLayoutStaffEntry::kBarlineStart | CLayoutStaffEntry::kBarlineEnd;
        for (int32_t i = first->GetIndex(); i <= last->GetIndex(); ++i) {
            CStaff* staff = manager->GetStaff(i);
            uint32_t flags = (staff->GetBracketing() & ~kBarlineBits) | CLayoutStaffEntry::kBarlineGroup;
            if (i == first->GetIndex()) flags |= CLayoutStaffEntry::kBarlineStart;
            if (i == last->GetIndex()) flags |= CLayoutStaffEntry::kBarlineEnd;
            staff->ChangeBracketing(m_transaction, flags);
        }
    }
}

bool CMusicXmlReader::ReadScorePart(const CQVXmlElement* element) {
    if (!element->HasChildren()) return false;
    auto record = std::make_unique<TMusicXmlPart>();
    record->id = qvxml::Attribute(element, "id");
    TMusicXmlStaff* first = AddStaffRecord(*record, 0);
    // The file names no instrument template: a part without a name of its own is labelled with none.
    if (first != nullptr) first->staff->SetInstrumentIndex(CStaff::kNoInstrument);
    for (const CQVXmlElement* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->IsNamed("part-name")) {
            // The staff record holds the name and the abbreviation; a name the file hides is no label.
            const bool shown = !child->IsTextEmpty() && qvxml::Attribute(child, "print-object", "yes") != "no";
            if (first != nullptr && shown) {
                first->staff->SetName(FitText(child->GetText(), kRecordTextRoom / 2));
            } else if (!child->IsTextEmpty()) {
                record->hiddenName = FitText(child->GetText(), kRecordTextRoom / 2);
            }
        } else if (child->IsNamed("part-abbreviation")) {
            if (first != nullptr && qvxml::Attribute(child, "print-object", "yes") != "no")
                first->staff->SetAbbreviation(FitText(child->GetText(), kRecordTextRoom / 2));
        } else if (child->IsNamed("score-instrument")) {
            ReadScoreInstrument(child, *record);
        } else if (child->IsNamed("midi-instrument")) {
            ReadMidiInstrument(child, *record);
        }
    }
    m_parts.push_back(std::move(record));
    return true;
}

void CMusicXmlReader::ReadScoreInstrument(const CQVXmlElement* element, TMusicXmlPart& record) {
    std::string id;
    if (!element->FindAttribute("id", id) || record.instruments.count(id) != 0) return;
    const CQVXmlElement* first = element->GetFirstChild();
    if (first == nullptr || first->IsTextEmpty()) return;
    TMusicXmlInstrument entry;
    entry.name = FitText(first->GetText(), kRecordTextRoom / 2);
    record.instruments.emplace(id, entry);
}

void CMusicXmlReader::ReadMidiInstrument(const CQVXmlElement* element, TMusicXmlPart& record) {
    std::string id;
    if (!element->FindAttribute("id", id) || !element->HasChildren()) return;
    const auto found = record.instruments.find(id);
    if (found == record.instruments.end()) return;
    TMusicXmlInstrument& entry = found->second;
    for (const CQVXmlElement* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->IsTextEmpty()) continue;
        const int32_t value = qvxml::ValueOf(child);
        if (child->IsNamed("midi-channel")) {
            entry.channel = value - 1;
            entry.channelGiven = true;
        } else if (child->IsNamed("midi-program")) {
            entry.program = value - 1;
        } else if (child->IsNamed("midi-unpitched")) {
            record.unpitchedKeys[id] = value;
            record.instruments.erase(found);
            return;
        } else if (child->IsNamed("volume")) {
            entry.volume = qvxml::ClampToInt(double(value) * 127 / 100, 0, 127);
        } else if (child->IsNamed("pan")) {
            entry.pan = qvxml::ClampToInt(double(value) * 63.5 / 90 + 63.5, 0, 127);
        }
    }
}

void CMusicXmlReader::AssignPartChannels() {
    // The first channels no part names, the drum channel left out; with more parts than those,
    // they are shared in turn.
    constexpr int32_t kDrumChannel = 9;
    std::array<bool, 16> named{};
    for (const auto& part : m_parts) {
        for (const auto& [id, entry] : part->instruments) {
            if (entry.channelGiven && entry.channel >= 0 && entry.channel < 16) named[size_t(entry.channel)] = true;
        }
    }
    std::vector<int32_t> free;
    for (int32_t channel = 0; channel < 16; ++channel) {
        if (channel != kDrumChannel && !named[size_t(channel)]) free.push_back(channel);
    }
    if (free.empty()) return;
    size_t next = 0;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        TMusicXmlPart* part = m_parts[i].get();
        // A part of unpitched instruments only plays on the drum channel.
        bool unnamed = part->instruments.empty() && part->unpitchedKeys.empty();
        for (const auto& [id, entry] : part->instruments) unnamed = unnamed || !entry.channelGiven;
        if (!unnamed) {
            for (const auto& [id, entry] : part->instruments) {
                if (entry.channelGiven) {
                    part->channel = entry.channel;
                    break;
                }
            }
            continue;
        }
        // The parts a brace holds are one instrument's staves: they share the first one's channel.
        int32_t lead = int32_t(i);
        for (const TMusicXmlGroup& group : m_groups) {
            if (group.brace && group.firstPart <= lead && int32_t(i) <= group.lastPart) lead = group.firstPart;
        }
        part->channel = lead < int32_t(i) ? m_parts[size_t(lead)]->channel : free[next++ % free.size()];
        for (auto& [id, entry] : part->instruments) {
            if (!entry.channelGiven) entry.channel = part->channel;
        }
    }
}

int32_t CMusicXmlReader::FindPartIndex(const std::string& id) const {
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (m_parts[i]->id == id) return int32_t(i);
    }
    return -1;
}

bool CMusicXmlReader::ReadPart(const CQVXmlElement* element) {
    std::string id;
    if (!element->FindAttribute("id", id) || !element->HasChildren()) return false;
    const int32_t part = FindPartIndex(id);
    if (part < 0) return false;
    m_stavesShown = true;
    m_staffLines = 5;
    m_staffSpaces.clear();
    m_openBeams.clear();
    m_pendingTies.clear();
    m_voiceChunks.clear();
    m_glissStarts.fill(TGlissStart{});
    m_tremoloStarts.clear();
    m_wavySlots.fill({});
    TProgressRange range(m_progress, element->GetChildCount());
    TMusicXmlPart& record = *m_parts[size_t(part)];
    {
        // The part's staves link keys only up to the measure being read: a key change then costs
        // the measures since the last one. Every measure is linked when the part ends.
        struct THeldKeys {
            TMusicXmlPart& record;
            ~THeldKeys() {
                for (const auto& staff : record.staves) {
                    if (staff) staff->staff->HoldKeyLinksFrom(CStaff::kAllKeyLinks);
                }
            }
        } held{record};
        int32_t column = 0;
        for (const CQVXmlElement* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            if (child->IsNamed("measure")) {
                for (const auto& staff : record.staves) {
                    if (staff) staff->staff->HoldKeyLinksFrom(size_t(column) + 1);
                }
                ReadMeasure(child, column++, part);
            }
            // A two-note tremolo is joined within its measure: a start left open there joins no later
            // note, and its stem is not held past the measure's regrouping.
            m_tremoloStarts.clear();
            range.Step();
        }
    }
    // A percussion staff plays on the drum channel unless the file names another: its part keeps
    // the channels the file gives.
    for (const auto& staff : record.staves) {
        if (!staff || !staff->staff->IsPercussionStaff()) continue;
        record.channel = 0;
        for (auto& [id, entry] : record.instruments) {
            if (!entry.channelGiven) entry.channel = 0;
        }
    }
    if (record.instruments.empty() && record.unpitchedKeys.empty() && (!record.hiddenName.empty() || record.channel != 0)) {
        // A hidden name is kept as the name of the part's instrument, as if the file listed it;
        // a part the file gives no instrument plays on its own channel all the same.
        TMusicXmlInstrument named;
        named.name = record.hiddenName;
        named.channel = record.channel;
        record.instruments.emplace(std::string(), named);
    }
    // The part's name, shown or hidden, names the MIDI track of its first staff.
    if (!record.staves.empty() && record.staves.front()) {
        CStaff* staff = record.staves.front()->staff;
        const std::string name = !staff->GetRawName().empty() ? staff->GetRawName() : record.hiddenName;
        CMeasure* first = staff->GetMeasure(0);
        if (!name.empty() && first != nullptr && staff->FindTrackNameEvent() == nullptr) {
            CMetaEvChunk::InsertTextInMeasure(m_transaction, first, uint32_t(m_transaction->NextObjectId()),
                                              CMetaEvChunk::kTrackName, 0, name);
        }
    }
    if (!record.instruments.empty()) {
        const TMusicXmlInstrument& fallback = record.instruments.begin()->second;
        for (const auto& staff : record.staves) {
            if (!staff) continue;
            for (int32_t slot = 0; slot < 4; ++slot) {
                if (staff->voiceInstrumentSet[size_t(slot)] == 0) ApplyInstrument(staff->staff, slot, fallback);
            }
        }
    }
    return true;
}

void CMusicXmlReader::ApplyStaffDetails(int32_t column, int32_t part) {
    const auto& staves = m_parts[size_t(part)]->staves;
    for (size_t i = 0; i < staves.size(); ++i) {
        if (!staves[i]) continue;
        CMeasure* measure = staves[i]->staff->GetMeasure(column);
        if (measure == nullptr) continue;
        measure->SetLineCount(m_staffLines);
        const auto sized = m_staffSpaces.find(int32_t(i));
        const int32_t space = sized != m_staffSpaces.end() ? sized->second : m_scaledSpace;
        if (space > 0) measure->SetParam(CMeasure::kParamStartMargin, space);
        ApplyLyricLine(*staves[i], measure);
    }
}

void CMusicXmlReader::ApplyLyricLine(const TMusicXmlStaff& staff, CMeasure* measure) const {
    if (!staff.lyricHeight || measure == nullptr) return;
    // Tenths over the top line to staff steps of 256 units; no further than 64 spaces either way.
    const int64_t topLine =
        (int64_t(measure->GetParam(CMeasure::kParamBottomLine)) + 2 * int64_t(measure->GetLineCount()) - 2) * 256;
    const double units =
        *staff.lyricHeight * m_unitsPerTenth * 512.0 / std::max(measure->GetParam(CMeasure::kParamStartMargin), 1);
    const int64_t difference = std::llround(std::clamp(units, -128.0 * 256, 128.0 * 256));
    const int32_t word = int32_t((uint32_t(CMeasure::kDefaultVertical) & 0xFF000000u) |
                                 (uint32_t(topLine + difference) & 0xFFFFFFu));
    measure->SetParam(CMeasure::kParamVertical, word);
}

bool CMusicXmlReader::ReadMeasure(const CQVXmlElement* element, int32_t column, int32_t part) {
    CSystem* system = GetColumn(column);
    if (system == nullptr) return false;
    m_openTuplets.clear();
    m_unmarkedTupletRoom.clear();
    m_measureTuplets.clear();
    m_alterations.clear();
    m_voiceEnds.clear();
    m_longNotes.clear();
    int64_t offset = 0;
    // The farthest place a note or forward reached.
    int64_t reached = 0;
    TChordContext chord;
    chord.column = column;
    if (!element->HasChildren()) return false;
    std::string implicit;
    const bool uncounted = element->FindAttribute("implicit", implicit) && implicit == "yes";
    ApplyStaffDetails(column, part);
    // Offsets stay far inside 32 bits whatever the durations say.
    constexpr int64_t kOffsetLimit = 0x3FFFFFFF;
    // The measures are timed once their content is in, not once for every chunk placed in the column.
    std::optional<CMeasure::CVoiceTimeBatch> timing(std::in_place);
    // A voice that moves to another staff reads the other staff's notes as they are placed.
    std::optional<CMeasure::CEventBatch> events;
    if (m_measureBatching && !ChangesStaffInVoice(element)) events.emplace();
    for (const CQVXmlElement* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        const std::string& name = child->GetName();
        if (name == "note") {
            ReadNote(child, part, column, offset, chord);
            reached = std::max(reached, offset);
        } else if (name == "backup") {
            for (const CQVXmlElement* d = child->GetFirstChild(); d != nullptr; d = d->GetNextSibling()) {
                if (d->IsNamed("duration")) offset -= qvxml::ValueOf(d);
                offset = std::clamp<int64_t>(offset, -kOffsetLimit, kOffsetLimit);
            }
        } else if (name == "forward") {
            ReadForward(child, part, column, offset);
            reached = std::max(reached, offset);
        } else if (name == "attributes") {
            ReadAttributes(child, part, column, offset);
            ApplyStaffDetails(column, part);
        } else if (name == "direction") {
            ReadDirection(child, part, column, offset);
        } else if (name == "barline") {
            ReadBarline(child, column);
        } else if (name == "harmony") {
            ReadHarmony(child, part, column, offset);
        } else if (name == "print") {
            ReadPrint(child, system, part);
        }
        offset = std::clamp<int64_t>(offset, -kOffsetLimit, kOffsetLimit);
    }
    ContinueLongNotes();
    events.reset();
    timing.reset();
    // A measure that does not count (a pickup) or is written shorter than its signature (a measure
    // split at a line's end) plays for as long as it is filled.
    if (uncounted || (reached > 0 && reached < m_measureLength))
        system->ChangeParam(m_transaction, CSystem::kParamMetricLength, 0);
    // A measure holding more than its time signature plays every note and lasts until the last
    // ends: the user is told where the file's measures run long.
    if (m_measureLength > 0 && reached > m_measureLength) m_overfullMeasures.insert(column + 1);
    for (const auto& staff : m_parts[size_t(part)]->staves) {
        if (!staff) continue;
        CMeasure* measure = staff->staff->GetMeasure(column);
        if (measure == nullptr) continue;
        measure->SetVisible(m_stavesShown);
        measure->SetTranspositionShift(staff->shift);
        // A measure of the first voice alone has nothing to arrange, and the arrangement walks back
        // over the staff's earlier events.
        bool used[4] = {};
        measure->GetUsedVoices(used);
        if (used[1] || used[2] || used[3]) {
            measure->RearrangeVoices(m_transaction);
            SeparateRests(*measure);
        }
    }
    // Voices moved to other slots one chunk at a time: each tuplet takes its members anew.
    if (!m_measureTuplets.empty()) {
        for (CTupletChunkData* tuplet : m_measureTuplets) tuplet->RefreshMembers();
        system->ComputeVoiceTimes();
    }
    return true;
}

bool CMusicXmlReader::ChangesStaffInVoice(const CQVXmlElement* measure) {
    std::map<std::string, std::string> staffOfVoice;
    for (const CQVXmlElement* note = measure->GetFirstChild(); note != nullptr; note = note->GetNextSibling()) {
        if (!note->IsNamed("note")) continue;
        std::string voice = "1";
        std::string staff = "1";
        for (const CQVXmlElement* c = note->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
            if (c->IsNamed("voice")) voice = c->GetText();
            if (c->IsNamed("staff")) staff = c->GetText();
        }
        const auto [at, added] = staffOfVoice.emplace(voice, staff);
        if (!added && at->second != staff) return true;
    }
    return false;
}

void CMusicXmlReader::SeparateRests(CMeasure& measure) {
    // Steps a rest of the upper voice moves up, and one of a lower voice down, beside another voice.
    constexpr int32_t kRestShift = 4;
    for (CMeasureChunk* chunk : measure.GetChunks()) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (event == nullptr || event->IsGrace()) continue;
        std::vector<CDurationChunk*> shown;
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            CDurationChunk* voice = event->GetVoiceSlot(slot);
            if (voice != nullptr && !voice->IsHidden()) shown.push_back(voice);
        }
        if (shown.size() < 2) continue;
        for (size_t i = 0; i < shown.size(); ++i) {
            // A rest the file placed keeps its place.
            auto* rest = dynamic_cast<CRestChunk*>(shown[i]);
            if (rest == nullptr || rest->GetBasePitch() != StaffPosition::kMiddleLine) continue;
            rest->SetPosition(StaffPosition::kMiddleLine + (i == 0 ? kRestShift : -kRestShift));
        }
    }
}

void CMusicXmlReader::FitBeams() {
    // Each beam once, in the order of its first member.
    std::vector<CBeamChunkData*> beams;
    std::set<const CBeamChunkData*> seen;
    CSystemManager* manager = m_part->GetSystemManager();
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        CStaff* staff = manager->GetStaff(s);
        for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
            CMeasure* measure = staff->GetMeasure(c);
            if (measure == nullptr) continue;
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
                if (event == nullptr) continue;
                for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
                    CDurationChunk* voice = event->GetVoiceSlot(slot);
                    CBeamChunkData* beam = voice != nullptr ? voice->GetBeam() : nullptr;
                    if (beam != nullptr && seen.insert(beam).second) beams.push_back(beam);
                }
            }
        }
    }
    for (CBeamChunkData* beam : beams) {
        // A beam whose notes reach into another staff keeps the place the file's stems give it.
        const auto own = [](int32_t line) { return (line & StaffPosition::kSelectorMask) == StaffPosition::kOwnStaff; };
        const std::vector<CDurationChunk*>& members = beam->GetStems();
        if (std::all_of(members.begin(), members.end(),
                        [&](const CDurationChunk* m) { return own(m->GetTopLine()) && own(m->GetBottomLine()); }))
            beam->FitToStems(m_transaction);
    }
}

void CMusicXmlReader::TurnStemsByPitch() {
    // Per beam: the sum of its stems' distances from their middle lines, and whether it may turn.
    struct TBeamSum {
        int64_t sum = 0;
        bool fixed = false;
        std::vector<CStemChunk*> stems;
    };
    std::map<const CBeamChunkData*, TBeamSum> beams;
    // Per unbeamed two-note tremolo (by its first stem): the same sum, over the pair's stems.
    std::map<const CStemChunk*, TBeamSum> pairs;
    std::vector<std::pair<CStemChunk*, bool>> loose;  // stem, down
    const auto own = [](int32_t line) { return StaffPosition::Selector(line) == StaffPosition::kOwnStaff; };
    CSystemManager* manager = m_part->GetSystemManager();
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        CStaff* staff = manager->GetStaff(s);
        if (staff->IsPercussionStaff() || staff->IsTablatureStaff()) continue;
        for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
            CMeasure* measure = staff->GetMeasure(c);
            if (measure == nullptr) continue;
            bool used[4] = {};
            measure->GetUsedVoices(used);
            // Voices sharing the staff keep the sides their arrangement gave them.
            const bool alone = int(used[0]) + int(used[1]) + int(used[2]) + int(used[3]) <= 1;
            // The middle line's step (the bottom line's plus one a line above it).
            const int64_t middle = int64_t(measure->GetParam(CMeasure::kParamBottomLine)) +
                                   measure->GetParam(CMeasure::kParamLineCount) - 1;
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
                if (event == nullptr || event->IsGrace()) continue;
                for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
                    auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceSlot(slot));
                    if (stem == nullptr || stem->GetDurationCode() < 3) continue;
                    const int32_t top = stem->GetTopLine();
                    const int32_t bottom = stem->GetBottomLine();
                    const bool free = alone && own(top) && own(bottom) && m_directedStems.count(stem) == 0;
                    const int64_t offset = int64_t(StaffPosition::LineValue(top)) + StaffPosition::LineValue(bottom) - 2 * middle;
                    const auto pair = m_tremoloPairs.find(stem);
                    if (const CBeamChunkData* beam = stem->GetBeam()) {
                        TBeamSum& entry = beams[beam];
                        entry.sum += offset;
                        entry.fixed = entry.fixed || !free;
                    } else if (pair != m_tremoloPairs.end()) {
                        TBeamSum& entry = pairs[pair->second];
                        entry.sum += offset;
                        entry.fixed = entry.fixed || !free;
                        entry.stems.push_back(stem);
                    } else if (free) {
                        loose.emplace_back(stem, offset > 0);
                    }
                }
            }
        }
    }
    const auto turn = [](CStemChunk* stem, bool down) {
        if (stem->GetStemDirection() == down) return;
        const int32_t length = std::abs(stem->GetStemLength());
        stem->SetStemLength(down ? -length : length);
        stem->ArrangeNoteheads();
    };
    for (const auto& [stem, down] : loose) turn(stem, down);
    for (const auto& [first, entry] : pairs) {
        if (entry.fixed) continue;
        for (CStemChunk* stem : entry.stems) turn(stem, entry.sum > 0);
    }
    for (const auto& [beam, entry] : beams) {
        if (entry.fixed) continue;
        for (CDurationChunk* member : beam->GetStems()) {
            if (auto* stem = dynamic_cast<CStemChunk*>(member)) turn(stem, entry.sum > 0);
        }
    }
}

void CMusicXmlReader::Finish() {
    if (m_longQualities >= 0 && m_score.GetDocument() != nullptr)
        m_score.GetDocument()->SetPrefBool(kPrefChordLongNames, m_longQualities == 1);
    TProgressRange range(m_progress, 3);
    for (const auto& record : m_parts) {
        std::vector<CStaff*> staves;
        for (const auto& staff : record->staves) {
            if (staff) staves.push_back(staff->staff);
        }
        if (staves.size() < 2) continue;
        for (size_t i = 0; i < staves.size(); ++i) {
            uint32_t flags = staves[i]->GetBracketing() | CLayoutStaffEntry::kBraceGroup;
            if (i == 0) flags |= CLayoutStaffEntry::kBraceStart;
            if (i + 1 == staves.size()) flags |= CLayoutStaffEntry::kBraceEnd;
            staves[i]->ChangeBracketing(m_transaction, flags);
        }
        // The part's own texts and template reach every staff.
        const std::string name = staves[0]->GetRawName();
        const std::string abbreviation = staves[0]->GetRawAbbreviation();
        for (size_t i = 1; i < staves.size(); ++i) {
            staves[i]->SetName(name);
            staves[i]->SetAbbreviation(abbreviation);
            staves[i]->SetInstrumentIndex(staves[0]->GetInstrumentIndex());
        }
    }
    if (m_part == nullptr) return;
    TurnStemsByPitch();
    ApplyGroups();
    CSystemManager* staves = m_part->GetSystemManager();
    for (int32_t i = 0; i < staves->GetStaffCount(); ++i) staves->GetStaff(i)->RelinkDynamics();
    m_score.UpdatePartLayout(nullptr);
    range.Step();
    CSystemManager* manager = m_part->GetSystemManager();
    // Every column timed and, with a layout, spaced; the part's lines are laid out once at the end.
    ILayoutServices* layout = m_score.GetLayout();
    const auto space = [&]() {
        for (int32_t i = 0; i < manager->GetSystemCount(); ++i) {
            CSystem* column = manager->GetSystem(i);
            column->ComputeVoiceTimes();
            if (layout == nullptr) continue;
            // The spacer moves the column's events one by one: their measures are brought up to date once.
            std::optional<CMeasure::CEventBatch> events;
            if (m_measureBatching) events.emplace();
            layout->SpaceColumn(*column, m_transaction);
        }
    };
    // Spacing moves the notes: each tuplet's and trill's ends follow its first and last notes, so
    // that it keeps them all.
    struct TFollower {
        CLongChunkData* spanner;
        const CVerticalEventChunk* first;
        const CVerticalEventChunk* last;
    };
    std::vector<TFollower> followers;
    for (CTupletChunkData* tuplet : m_createdTuplets) {
        const auto& members = tuplet->GetMembers();
        const CVerticalEventChunk* first = members.empty() ? nullptr : members.front()->GetVerticalEvent();
        const CVerticalEventChunk* last = members.empty() ? nullptr : members.back()->GetVerticalEvent();
        followers.push_back({tuplet, first, last});
    }
    for (CTrillChunkData* trill : m_createdTrills) {
        const CStemMembers& members = trill->GetMembers();
        const CStemChunk* first = members.First();
        const CStemChunk* last = members.Last();
        followers.push_back({trill, first != nullptr ? first->GetVerticalEvent() : nullptr,
                             last != nullptr ? last->GetVerticalEvent() : nullptr});
    }
    const auto followNotes = [&]() {
        for (const TFollower& follower : followers) {
            CLongChunkEnd* start = follower.spanner->GetStartAnchor();
            CLongChunkEnd* end = follower.spanner->GetEndAnchor();
            if (follower.first == nullptr || follower.last == nullptr || start == nullptr || end == nullptr) continue;
            if (start->GetMeasure() != follower.first->GetMeasure() || end->GetMeasure() != follower.last->GetMeasure())
                continue;
            start->MoveTo(m_transaction, follower.first->GetPosition() - 1);
            end->MoveTo(m_transaction, follower.last->GetPosition() + 1);
            follower.spanner->RefreshMembers();
        }
    };
    space();
    followNotes();
    for (int32_t i = 0; i < manager->GetSystemCount(); ++i) {
        CSystem* column = manager->GetSystem(i);
        column->Resize(nullptr, int32_t(int64_t(column->GetNominalWidth()) * 125 / 100));
    }
    space();
    followNotes();
    FitBeams();
    // A bracket stands clear of its notes' heads and stems, wherever they reach.
    for (CTupletChunkData* tuplet : m_createdTuplets) tuplet->PlaceBracket(m_transaction);
    range.Step();
    {
        TProgressRange slurs(m_progress, int32_t(m_createdSlurs.size()));
        for (const TCreatedSlur& created : m_createdSlurs) {
            bool below = created.below;
            if (const CLongChunkEnd* start = created.slur->GetStartAnchor(); created.byStems && start != nullptr &&
                                                                          start->GetMeasure() != nullptr)
                below = SharesStaff(*start->GetMeasure(), created.slur->GetVoice());
            created.slur->PlaceEndsAtNotes(m_transaction, below);
            slurs.Step();
        }
    }
    m_score.UpdatePartLayout(nullptr);
    ApplyLineDistances();
    range.Step();
}

void CMusicXmlReader::ApplyLineDistances() {
    const bool asked = !m_lineDistances.empty() || !m_staffDistances.empty() || m_defaultTopDistance >= 0 ||
                       m_defaultLineDistance >= 0;
    const CPartPages* pages = asked ? CPartPages::Of(m_part) : nullptr;
    if (pages == nullptr) return;
    // The staves' distances first: the room above a line's first staff counts in its distance.
    bool staffChanged = false;
    for (const auto& [key, units] : m_staffDistances) {
        const auto& [column, part, index] = key;
        if (part < 0 || part >= int32_t(m_parts.size())) continue;
        const auto& staves = m_parts[size_t(part)]->staves;
        if (index < 0 || index >= int32_t(staves.size()) || !staves[size_t(index)]) continue;
        CStaff* staff = staves[size_t(index)]->staff;
        const CLayoutLine* line = pages->FindLineOfColumn(column);
        if (line == nullptr || line->GetFirstColumnSystem() != column) continue;
        for (int32_t e = 1; e < line->CountRegularStaves(); ++e) {
            if (line->GetRegularStaffEntry(e)->GetStaff() != staff) continue;
            const int64_t below = line->GetRegularStaffEntry(e - 1)->GetSpaceBelow();
            const int64_t above = std::max<int64_t>(int64_t(units) - below, 0);
            if (CMeasure* measure = staff->GetMeasure(column->GetIndex()); measure != nullptr) {
                staffChanged |= measure->GetParam(CMeasure::kParamLeftPadding) != above;
                measure->ChangeParam(m_transaction, CMeasure::kParamLeftPadding, int32_t(above));
            }
            break;
        }
    }
    // The file's system distance runs from a line's bottom staff line to the next line's top one,
    // and its bottom margin from the last line's: the bottom staff keeps no room of its own below.
    const CLayoutPage* firstPage = pages->GetPage(0);
    const CLayoutLine* firstLine = firstPage != nullptr ? firstPage->GetLine(0) : nullptr;
    const CLayoutStaffEntry* bottomEntry = firstLine != nullptr ? firstLine->GetLastStaffEntry() : nullptr;
    if (m_defaultLineDistance >= 0 && bottomEntry != nullptr && bottomEntry->GetStaff() != nullptr) {
        CStaff* bottom = bottomEntry->GetStaff();
        for (int32_t i = 0; i < bottom->GetMeasureCount(); ++i) {
            CMeasure* measure = bottom->GetMeasure(i);
            if (measure == nullptr || measure->GetParam(CMeasure::kParamRightPadding) == 0) continue;
            measure->ChangeParam(m_transaction, CMeasure::kParamRightPadding, 0);
            staffChanged = true;
        }
    }
    if (staffChanged) m_score.UpdatePartLayout(nullptr);
    bool changed = false;
    for (int32_t p = 0; p < pages->GetPageCount(); ++p) {
        const CLayoutPage* page = pages->GetPage(p);
        for (int32_t n = 0; page != nullptr && n < page->GetLineCount(); ++n) {
            const CLayoutLine* line = page->GetLine(n);
            CSystem* column = line != nullptr ? line->GetFirstColumnSystem() : nullptr;
            const auto found = m_lineDistances.find(column);
            // A distance asked for another place on the page (the line moved) says nothing here;
            // the defaults' then do.
            int32_t distance = n == 0 ? m_defaultTopDistance : m_defaultLineDistance;
            if (found != m_lineDistances.end() && found->second.firstOnPage == (n == 0)) distance = found->second.units;
            if (distance < 0) continue;
            const CLayoutStaffEntry* first = line->CountRegularStaves() > 0 ? line->GetRegularStaffEntry(0) : nullptr;
            // The room the line takes anyway: its margin and its first staff's room above, and the
            // titles over the page's first line or the line above and its room below.
            int64_t base = int64_t(line->GetStaffMargin()) + (first != nullptr ? first->GetSpaceAbove() : 0);
            if (n == 0) {
                base += int64_t(page->GetTitleRoom()) + page->GetSubtitleRoom();
            } else {
                const CLayoutLine* previous = page->GetLine(n - 1);
                const CLayoutStaffEntry* last = previous->GetLastStaffEntry();
                base += int64_t(previous->GetStaffMargin()) + (last != nullptr ? last->GetSpaceBelow() : 0);
            }
            // A distance shorter than that room leaves the line where it stands, clear of the titles.
            const int64_t extra = std::max<int64_t>(int64_t(distance) - base, 0);
            changed |= column->GetParam(CSystem::kParamExtraSpace) != extra;
            column->ChangeParam(m_transaction, CSystem::kParamExtraSpace, int32_t(extra));
        }
    }
    if (changed) m_score.UpdatePartLayout(nullptr);
}
