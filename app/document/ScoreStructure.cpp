// The score structure: the open documents read into the diagram's model, the description of the new
// documents an edited structure asks for, and the new scores built by copying the source staves.
#include "app/document/ScoreStructure.h"

#include <algorithm>
#include <memory>

#include "app/Quavertine4Doc.h"
#include "app/jobs/ProgressJob.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/ScrStrucDlg.h"
#include "edit/ObjectIdCounter.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/JobProgress.h"
#include "score/clipboard/ScoreClipboard.h"
#include "score/containers/CopyOptions.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffBracketTable.h"
#include "score/containers/SystemManager.h"
#include "score/tables/InstrumentTemplateTable.h"

namespace scorestructure {

// The voice colours of the program preferences, one per voice.
constexpr int32_t kPrefVoiceColour = 1554;
// Voices are numbered 0 to 3. The same bound serves the usage masks, the colour preferences (1554
// + v, so 1554 to 1557) and the clearing of unwanted voices in a staff copy.
constexpr int kVoices = 4;

// Puts the separator before each name but the first, so {"Flute", "Oboe"} gives "Flute / Oboe", a
// single name stays as it is and an empty list gives an empty string.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i != 0) text += " / ";
        text += names[i];
    }
    return text;
}

// The position in this list is the staff number that the descriptions carry, and it differs from
// CStaff::GetIndex once the part has ossias: with the staves ossia, A, B, staff A is number 0 here
// although its index is 1. A part without a system manager gives an empty list.
std::vector<CStaff*> RegularStaves(CPart& part) {
    std::vector<CStaff*> staves;
    CSystemManager* manager = part.GetSystemManager();
    for (int32_t s = 0; manager != nullptr && s < manager->GetStaffCount(); ++s) {
        CStaff* staff = manager->GetStaff(s);
        if (staff != nullptr && !staff->IsOssia()) staves.push_back(staff);
    }
    return staves;
}

// The descriptions hold -1 and null for a slot without a source, so the document, its score and
// the index range are checked here and callers can pass a slot's values straight in.
CPart* PartOf(CQuavertine4Doc* document, int32_t index) {
    CScore* score = document != nullptr ? document->GetScore() : nullptr;
    return score != nullptr && index >= 0 && index < score->GetPartCount() ? score->GetPart(index) : nullptr;
}

// The index counts regular staves, as the records do; don't pass a CStaff::GetIndex value. A null
// part or an index out of range gives null.
CStaff* RegularStaffOf(CPart* part, int32_t index) {
    if (part == nullptr || index < 0) return nullptr;
    const std::vector<CStaff*> staves = RegularStaves(*part);
    return index < static_cast<int32_t>(staves.size()) ? staves[size_t(index)] : nullptr;
}

// The staff that begins the source staff's group of the kind in its part; null when the staff is
// in no group of the kind.
const CStaff* GroupStartOf(CPart& part, const CStaff& staff, int32_t kind) {
    // Walks upwards from the staff until a staff with the begin flag turns up. The run must be
    // unbroken: with flags begin+grouped, grouped, grouped on staves 0 to 2, staff 2 leads to
    // staff 0, but if staff 1 were not grouped the result would be null. The returned pointer
    // serves as the group's identity.
    const uint32_t grouped = TStaffBracketTable::kGrouped[kind];
    const uint32_t begins = TStaffBracketTable::kBegins[kind];
    if ((staff.GetBracketing() & grouped) == 0) return nullptr;
    CSystemManager* manager = part.GetSystemManager();
    for (int32_t s = staff.GetIndex(); manager != nullptr && s >= 0; --s) {
        const CStaff* above = manager->GetStaff(s);
        if (above == nullptr || (above->GetBracketing() & grouped) == 0) return nullptr;
        if ((above->GetBracketing() & begins) != 0) return above;
    }
    return nullptr;
}

// The new part's regular staves, one per part record in order, keep the groups of their sources:
// neighbours that came from one group of a source part stay one group wherever the structure put
// them, and a staff parted from its group's other members no longer claims their edges.
void RegroupLikeSources(CPart& part, const CScrStrucScorePart& record, CUndoTransaction& transaction) {
    TStaffBracketTable table;
    table.Capture(&part);
    std::vector<size_t> regular;
    for (size_t i = 0; i < table.entries.size(); ++i) {
        if (!table.entries[i].staff->IsOssia()) regular.push_back(i);
    }
    // The pairing below goes purely by position, one regular staff per record. If a staff could
    // not be created the counts differ and the flags would land on the wrong staves, so the part
    // is then left as it is.
    if (regular.size() != record.parts.size()) {
        table.Destroy();
        return;
    }
    // The first source staff of each regular staff.
    std::vector<std::pair<CPart*, const CStaff*>> sources(regular.size(), {nullptr, nullptr});
    // The inner loop ends at the first slot that resolves to a staff, so a staff joined from
    // several sources follows the bracketing of the earliest one. A staff with no source keeps a
    // null pair and is left out of the grouping.
    size_t r = 0;
    for (const CScrStrucPart& staff : record.parts) {
        for (size_t slot = 0; slot < staff.documents.size() && sources[r].second == nullptr; ++slot) {
            CPart* sourcePart = PartOf(staff.documents[slot], staff.scoreParts[slot]);
            if (const CStaff* source = RegularStaffOf(sourcePart, staff.staves[slot])) sources[r] = {sourcePart, source};
        }
        ++r;
    }
    for (int32_t kind = 0; kind < TStaffBracketTable::kKindCount; ++kind) {
        const uint32_t edges = TStaffBracketTable::kBegins[kind] | TStaffBracketTable::kEnds[kind];
        std::vector<const CStaff*> groups(regular.size(), nullptr);
        // Two staves share a group when their sources lead to the same starting staff. Comparing
        // pointers also keeps apart groups from different source parts or documents.
        for (size_t r = 0; r < regular.size(); ++r) {
            if (sources[r].second != nullptr) groups[r] = GroupStartOf(*sources[r].first, *sources[r].second, kind);
        }
        // Only direct neighbours are compared. If A, B and C came from one group and an ungrouped
        // X now stands between B and C, the starts read A, A, null, A: A gets the begin flag, B
        // the end flag, and C both, as a group of its own. X keeps the flags captured for it.
        for (size_t r = 0; r < regular.size(); ++r) {
            if (groups[r] == nullptr) continue;
            uint32_t& flags = table.entries[regular[r]].flags;
            // The old edges are removed before new ones are set, because a staff that began its
            // group in the source may now stand in the middle. Flags of the other kinds are
            // untouched, so the kinds can be handled one after another.
            flags = (flags & ~edges) | TStaffBracketTable::kGrouped[kind];
            if (r == 0 || groups[r - 1] != groups[r]) flags |= TStaffBracketTable::kBegins[kind];
            if (r + 1 == regular.size() || groups[r + 1] != groups[r]) flags |= TStaffBracketTable::kEnds[kind];
        }
    }
    table.Apply(&transaction);
    table.Destroy();
}

// Hands out a reference to the one pointer of the program, so the constructor and destructor of
// CScoreStructure4 can assign through it. It is null until a structure is constructed.
CScoreStructure4*& CurrentStructure() {
    static CScoreStructure4* current = nullptr;
    return current;
}

// The whole of one staff of a part, with only the listed voices, read into a score of its own.
struct TStaffCopy {
    // Declared before the score because the score is attached to it: members are destroyed in
    // reverse order, so the counter outlives the score that uses it.
    CObjectIdCounter counter;
    CScore score;
    TStaffCopy() { score.AttachDocument(nullptr, &counter); }
    CStaff* Staff() {
        CPart* part = score.GetPartCount() == 1 ? score.GetPart(0) : nullptr;
        CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
        return manager != nullptr && manager->GetStaffCount() > 0 ? manager->GetStaff(0) : nullptr;
    }
};

// Gets its copy by a round trip: the staff is written to clipboard bytes and loaded again as a
// separate score, so voices can be removed without touching the source. A failed step gives null,
// which the paste in BuildPart takes as nothing to copy. The staff pointer got from the result is
// valid only while the result lives.
std::unique_ptr<TStaffCopy> CopyStaff(const CPart& source, const CStaff& staff, const std::vector<int32_t>& voices) {
    CScoreClipboard clipboard;
    if (!clipboard.CopyFrom(source, false, staff.GetIndex())) return nullptr;
    auto copy = std::make_unique<TStaffCopy>();
    CEnfReader reader;
    reader.InitFromBytes(clipboard.GetBytes());
    if (!copy->score.LoadFromStream(reader)) return nullptr;
    CStaff* copied = copy->Staff();
    if (copied == nullptr) return nullptr;
    // Removes the voices that are not listed. With voices {0, 2}, voices 1 and 3 are deleted from
    // the measures that use them; with an empty list all four go. No transaction is passed, since
    // the copy is temporary and has nothing to undo.
    for (int32_t v = 0; v < kVoices; ++v) {
        if (std::find(voices.begin(), voices.end(), v) != voices.end()) continue;
        for (CMeasure* measure : copied->GetMeasures())
            if (measure != nullptr && measure->IsVoiceUsed(v)) measure->DeleteVoice(nullptr, v);
    }
    return copy;
}

}  // namespace scorestructure

using namespace scorestructure;

// ---- the description

CScore* CScrStrucPart::GetSourceScore(size_t slot, int32_t& scorePart, int32_t& staff) const {
    // Both outputs are reset first, so they hold -1 whenever null is returned. A slot beyond the
    // end, or one whose document has no score, falls through to the voices.
    scorePart = -1;
    staff = -1;
    if (slot < documents.size() && documents[slot] != nullptr && documents[slot]->GetScore() != nullptr) {
        scorePart = scoreParts[slot];
        staff = staves[slot];
        return documents[slot]->GetScore();
    }
    for (const CScrStrucVoice& voice : voices) {
        if (voice.document == nullptr || voice.document->GetScore() == nullptr) continue;
        scorePart = voice.scorePart;
        staff = voice.staff;
        return voice.document->GetScore();
    }
    return nullptr;
}

CScrStrucContext::CScrStrucContext(CScrStrucModel& model, const std::vector<CQuavertine4Doc*>& documents) {
    // The order matters: the reference takes over the columns after the reading, so it holds the
    // same item ids as the model. The user then edits the model, while the reference keeps the
    // original parents by which an id is traced back to its document.
    ReadDocuments(model, documents);
    m_reference.AssignColumns(model);
    m_reference.SetVisibleColumns(model.GetVisibleColumns());
    m_reference.UpdateRowCount();
}

void CScrStrucContext::ReadDocuments(CScrStrucModel& model, const std::vector<CQuavertine4Doc*>& documents) {
    const IPropertiesOwner* preferences = GetProgramProperties();
    int16_t row = 0;
    for (CQuavertine4Doc* document : documents) {
        CScore* score = document != nullptr ? document->GetScore() : nullptr;
        if (score == nullptr) continue;
        // AppendRead returns a position in the column, while the maps and the parent links go by
        // the item's id, so the id is fetched right after each append. Positions can change when
        // the structure is edited; the source ids stored in the items are what BuildStructure
        // looks up.
        const int d = model.AppendRead(CScrStrucModel::kDocuments, -1, row, document->GetTitle());
        const int16_t documentId = model.Column(CScrStrucModel::kDocuments).items[size_t(d)].id;
        m_documents[documentId] = document;
        for (int32_t k = 0; k < score->GetPartCount(); ++k) {
            CPart* part = score->GetPart(k);
            if (part == nullptr) continue;
            const int p = model.AppendRead(CScrStrucModel::kScoreParts, documentId, row, part->GetName());
            const int16_t scorePartId = model.Column(CScrStrucModel::kScoreParts).items[size_t(p)].id;
            m_scoreParts[scorePartId] = k;
            std::vector<uint16_t> masks;
            part->GetVoiceUsageMasks(masks);
            const std::vector<CStaff*> staves = RegularStaves(*part);
            for (size_t j = 0; j < staves.size(); ++j) {
                const int s = model.AppendRead(CScrStrucModel::kParts, scorePartId, row, staves[j]->GetName());
                const int16_t partId = model.Column(CScrStrucModel::kParts).items[size_t(s)].id;
                m_parts[partId] = static_cast<int>(j);
                // Bit v of the mask stands for voice v: a mask of 5 adds items for voices 0 and 2.
                // A staff without a mask counts as having no voices in use.
                const uint16_t mask = j < masks.size() ? masks[j] : 0;
                for (int v = 0; v < kVoices; ++v) {
                    if ((mask & (1u << v)) == 0) continue;
                    const uint32_t colour = preferences != nullptr ? preferences->GetPrefDword(kPrefVoiceColour + v) : 0;
                    auto& voices = model.Column(CScrStrucModel::kVoices);
                    const int16_t next = static_cast<int16_t>(voices.nextId);
                    const int w = model.AppendRead(CScrStrucModel::kVoices, partId, next,
                                                   staves[j]->GetVoiceInstrumentName(v), colour);
                    m_voices[voices.items[size_t(w)].id] = v;
                }
                // The row is advanced by four per regular staff, and a document and a part take
                // the row of their first staff. With one staff in part 0 and two in part 1, the
                // parts stand at rows 0 and 4, the staves at 0, 4 and 8, and a following document
                // starts at 12.
                row = static_cast<int16_t>(row + 4);
            }
        }
    }
}

void CScrStrucContext::DescribeVoiceSource(int16_t source, CScrStrucVoice& voice) const {
    // Climbs from voice to staff to part to document in the reference model, because in the edited
    // model the item may have been moved under another parent. Each level is stored before the
    // next is looked up, so a broken chain leaves the remaining fields at their defaults.
    const TScrStrucItem* item = m_reference.FindById(CScrStrucModel::kVoices, source);
    if (item == nullptr) return;
    voice.voice = Lookup(m_voices, source, -1);
    const TScrStrucItem* part = m_reference.FindById(CScrStrucModel::kParts, item->parent);
    if (part == nullptr) return;
    voice.staff = Lookup(m_parts, part->id, -1);
    const TScrStrucItem* scorePart = m_reference.FindById(CScrStrucModel::kScoreParts, part->parent);
    if (scorePart == nullptr) return;
    voice.scorePart = Lookup(m_scoreParts, scorePart->id, -1);
    voice.document = Lookup<CQuavertine4Doc*>(m_documents, scorePart->parent, nullptr);
}

bool CScrStrucContext::BuildStructure(const CScrStrucModel& model, std::list<CScrStrucDoc>& documents) const {
    // Items are picked by parent id in the order of their column, so that order decides the order
    // of the new documents, parts and staves; the model must be sorted by row beforehand. The
    // results are appended to the list, which the caller passes in empty.
    const auto& docs = model.Column(CScrStrucModel::kDocuments).items;
    for (size_t i = 0; i < docs.size(); ++i) {
        const TScrStrucItem& d = docs[i];
        // The lists matter here: the references to the document, part and staff being filled stay
        // valid while further records are appended.
        CScrStrucDoc& doc = documents.emplace_back();
        doc.index = static_cast<int32_t>(i);
        if (!d.sources.empty() && d.sources.front() != -1)
            doc.document = Lookup<CQuavertine4Doc*>(m_documents, d.sources.front(), nullptr);
        doc.name = JoinNames(d.names);
        for (const TScrStrucItem& s : model.Column(CScrStrucModel::kScoreParts).items) {
            if (s.parent != d.id) continue;
            CScrStrucScorePart& scorePart = doc.scoreParts.emplace_back();
            scorePart.index = static_cast<int32_t>(doc.scoreParts.size()) - 1;
            scorePart.name = JoinNames(s.names);
            // One entry is pushed per source, even for -1, so that position k means the same slot
            // in both vectors. Skipping the padding would shift later music into an earlier slot.
            for (const int16_t source : s.sources) {
                const TScrStrucItem* from =
                    source != -1 ? m_reference.FindById(CScrStrucModel::kScoreParts, source) : nullptr;
                scorePart.scoreParts.push_back(from != nullptr ? Lookup(m_scoreParts, source, -1) : -1);
                scorePart.documents.push_back(from != nullptr ? Lookup<CQuavertine4Doc*>(m_documents, from->parent, nullptr)
                                                              : nullptr);
            }
            for (const TScrStrucItem& p : model.Column(CScrStrucModel::kParts).items) {
                if (p.parent != s.id) continue;
                CScrStrucPart& part = scorePart.parts.emplace_back();
                part.index = static_cast<int32_t>(scorePart.parts.size()) - 1;
                part.name = JoinNames(p.names);
                // The three vectors grow together for the same reason. If id 7 is staff 1 of part
                // 0, the sources {7, -1} give staves {1, -1}, score parts {0, -1} and documents
                // {that document, null}.
                for (const int16_t source : p.sources) {
                    const TScrStrucItem* from = source != -1 ? m_reference.FindById(CScrStrucModel::kParts, source) : nullptr;
                    const TScrStrucItem* owner =
                        from != nullptr ? m_reference.FindById(CScrStrucModel::kScoreParts, from->parent) : nullptr;
                    part.staves.push_back(from != nullptr ? Lookup(m_parts, source, -1) : -1);
                    part.scoreParts.push_back(owner != nullptr ? Lookup(m_scoreParts, owner->id, -1) : -1);
                    part.documents.push_back(owner != nullptr ? Lookup<CQuavertine4Doc*>(m_documents, owner->parent, nullptr)
                                                              : nullptr);
                }
                for (const TScrStrucItem& v : model.Column(CScrStrucModel::kVoices).items) {
                    if (v.parent != p.id) continue;
                    CScrStrucVoice& voice = part.voices.emplace_back();
                    voice.index = static_cast<int32_t>(part.voices.size()) - 1;
                    // A voice that a join padded in front is described by its first real source.
                    const auto real = std::find_if(v.sources.begin(), v.sources.end(), [](int16_t s) { return s != -1; });
                    if (real != v.sources.end()) DescribeVoiceSource(*real, voice);
                }
            }
        }
    }
    return true;
}

// ---- building the new scores

CScoreStructure4::CScoreStructure4() { CurrentStructure() = this; }

CScoreStructure4::~CScoreStructure4() {
    // Clears the pointer only if it still names this object, so destroying an older structure
    // doesn't withdraw a newer one that has since become current.
    if (CurrentStructure() == this) CurrentStructure() = nullptr;
}

CScoreStructure4* CScoreStructure4::Current() { return CurrentStructure(); }

void CScoreStructure4::CreateDocuments(const std::list<CScrStrucDoc>& documents) {
    CDocTemplate* scores = g_pApp != nullptr ? g_pApp->GetDocTemplateByMask(qvapp::kMaskScore) : nullptr;
    if (scores == nullptr) return;
    for (const CScrStrucDoc& record : documents) {
        // The record must be in place before the document is opened, since the document being made
        // reads it through Current(). The flag is raised just for that call, so documents opened
        // later are not taken for structure documents.
        m_record = record;
        m_document = nullptr;
        g_pApp->SetFlags(qvapp::kStructureNext);
        scores->OpenDocumentFile("", true);
        g_pApp->ClearFlags(qvapp::kStructureNext);
    }
}

bool CScoreStructure4::BuildScore(CQuavertine4Doc* document) {
    if (document == nullptr || document->GetScore() == nullptr) return false;
    // BuildScoreParts works on this member rather than on a parameter, so it must be set before
    // the job runs. A call of BuildScoreParts on a structure that has not been through BuildScore
    // returns false.
    m_document = document;
    CProgressJob job;
    job.SetTextId(268);
    return job.Run([this, &job]() { return BuildScoreParts(&job); });
}

bool CScoreStructure4::BuildScoreParts(IProgressJob* job) {
    if (m_document == nullptr || m_document->GetScore() == nullptr) return false;
    if (job != nullptr) job->OpenRange(static_cast<int32_t>(m_record.scoreParts.size()));
    for (const CScrStrucScorePart& scorePart : m_record.scoreParts) {
        BuildScorePart(*m_document, scorePart, job);
        if (job != nullptr) job->Step();
    }
    if (job != nullptr) job->CloseRange();
    return true;
}

bool CScoreStructure4::BuildScorePart(CQuavertine4Doc& document, const CScrStrucScorePart& record, IProgressJob* job) {
    CScore& score = *document.GetScore();
    auto made = std::make_unique<CPart>(static_cast<uint32_t>(document.GetIdCounter().Next()));
    made->InitEmpty(&score);
    // The raw pointer is taken before AppendPart moves the ownership to the score; made is empty
    // afterwards.
    CPart* part = made.get();
    score.AppendPart(std::move(made));
    if (job != nullptr) job->OpenRange(static_cast<int32_t>(record.parts.size()));
    std::map<int32_t, int32_t> templates;
    for (const CScrStrucPart& staff : record.parts) {
        int32_t scorePart = -1, staffIndex = -1;
        if (const CScore* source = staff.GetSourceScore(0, scorePart, staffIndex)) {
            // The source's templates join the new score's table; the map of the last part with a
            // source stays in force for one without.
            CInstrumentTemplateTable table = score.GetInstrumentTemplates();
            // The keys are template indices of one source's table, so they mean nothing for
            // another source and are dropped before the new ones are entered. The values are
            // indices in the new score's table, which is changed as a copy and then set back.
            templates.clear();
            const CInstrumentTemplateTable& theirs = source->GetInstrumentTemplates();
            for (int i = 0; i < theirs.GetCount(); ++i) templates[i] = table.AddUnique(theirs, i);
            score.SetInstrumentTemplates(table);
        }
        BuildPart(*part, document, staff, job, templates);
        part->SetName(record.name);
        if (job != nullptr) job->Step();
    }
    // Grouping needs the complete part, since edges depend on the neighbours above and below. It
    // therefore runs in its own transaction after the staves have been built and their
    // transactions committed.
    CUndoTransaction transaction(&document, nullptr, &document.GetIdCounter());
    transaction.Begin(0);
    RegroupLikeSources(*part, record, transaction);
    part->ReapplyBracketing(&transaction);
    transaction.Commit();
    if (job != nullptr) job->CloseRange();
    return true;
}

bool CScoreStructure4::BuildPart(CPart& part, CQuavertine4Doc& document, const CScrStrucPart& record, IProgressJob* job,
                                 std::map<int32_t, int32_t>& templates) {
    CSystemManager* manager = part.GetSystemManager();
    if (manager == nullptr) return false;
    // Covers the building of this one staff with its ossias. It is committed on the early return
    // too, so the staves created up to then are not left in an open transaction.
    CUndoTransaction transaction(&document, nullptr, &document.GetIdCounter());
    transaction.Begin(0);

    // As many ossia staves above and below as the most any source staff has.
    int32_t above = 0, below = 0;
    for (size_t slot = 0; slot < record.documents.size(); ++slot) {
        const CStaff* source = RegularStaffOf(PartOf(record.documents[slot], record.scoreParts[slot]), record.staves[slot]);
        if (source == nullptr) continue;
        above = std::max(above, source->CountOssiaAbove());
        below = std::max(below, source->CountOssiaBelow());
    }
    std::vector<CStaff*> ossiaAbove, ossiaBelow;
    for (int32_t k = 0; k < above; ++k)
        ossiaAbove.push_back(manager->CreateStaff(&transaction, 1, manager->GetStaffCount()));
    // Each staff is created at the current end of the part, so the order of the calls is the order
    // on the page: ossias above (type 1), the main staff (type 0), ossias below (type 2).
    CStaff* main = manager->CreateStaff(&transaction, 0, manager->GetStaffCount());
    for (int32_t k = 0; k < below; ++k)
        ossiaBelow.push_back(manager->CreateStaff(&transaction, 2, manager->GetStaffCount()));
    if (main == nullptr) {
        transaction.Commit();
        return false;
    }
    // The same list filters the main staff and its ossias in each slot. A voice whose source was
    // not found carries -1, which matches none of the four voices.
    std::vector<int32_t> voices;
    for (const CScrStrucVoice& voice : record.voices) voices.push_back(voice.voice);

    // Pastes one source staff's music into a new staff from column offset on.
    auto paste = [&](const CPart& sourcePart, const CStaff* source, CStaff* target, int32_t offset) {
        if (source == nullptr || target == nullptr) return;
        std::unique_ptr<TStaffCopy> copy = CopyStaff(sourcePart, *source, voices);
        CStaff* copied = copy != nullptr ? copy->Staff() : nullptr;
        if (copied == nullptr) return;
        // Must be read before the copy, which overwrites the target's template index.
        const int32_t instrument = target->GetInstrumentIndex();
        const std::string name = target->GetName();
        CPasteAssociationsMap map;
        // A whole copy: the key signatures, the time signatures and hidden measures come along.
        TCopyOptions options;
        options.wholeCopy = true;
        // The receiver is the source here: the temporary staff is written into target, starting at
        // column offset.
        copied->CopyFrom(target, &transaction, &map, &options, nullptr, offset, 0, false);
        // The copy brings the source's template index and name: the staff keeps its own.
        target->ApplyTemplate(&transaction, instrument);
        target->ChangeNameAndAbbreviation(&transaction, "", "");
    };

    // The column at which the current slot starts. With sources of 8 and 12 systems, the first is
    // pasted at column 0, the second at 8, and offset ends at 20.
    int32_t offset = 0;
    bool first = true;
    for (size_t slot = 0; slot < record.documents.size(); ++slot) {
        CPart* sourcePart = PartOf(record.documents[slot], record.scoreParts[slot]);
        const CStaff* source = RegularStaffOf(sourcePart, record.staves[slot]);
        const int32_t start = offset;
        if (source != nullptr) {
            if (job != nullptr) job->OpenRange(5);
            if (first) {
                // The first slot with a source decides the instrument of the main staff. This
                // comes before the paste, which saves the target's template and applies it again
                // after copying. Without a mapped index of 0 or more the staff keeps the template
                // it was created with.
                const auto mapped = templates.find(source->GetInstrumentIndex());
                if (mapped != templates.end() && mapped->second >= 0) main->ApplyTemplate(&transaction, mapped->second);
                first = false;
            }
            paste(*sourcePart, source, main, offset);
            // Ossias are placed next to the main staff. If the most above is 2 and this source has
            // 1, it goes to index 2 - 1 + 0 = 1, the staff directly over the main one. Those below
            // fill up from index 0, which is likewise the nearest.
            for (int32_t k = 0; k < source->CountOssiaAbove(); ++k)
                paste(*sourcePart, source->GetOssiaAbove(k), ossiaAbove[size_t(above - source->CountOssiaAbove() + k)], offset);
            for (int32_t k = 0; k < source->CountOssiaBelow(); ++k)
                paste(*sourcePart, source->GetOssiaBelow(k), ossiaBelow[size_t(k)], offset);
            // Advanced after the ossias, so that they start at the same column as their main
            // staff.
            offset += sourcePart->GetSystemManager()->GetSystemCount();
            if (job != nullptr) {
                job->Step();
                job->CloseRange();
            }
        } else if (sourcePart != nullptr) {
            // The part is known but has no such staff: its length still counts, so the following
            // slots keep their place in time.
            offset += sourcePart->GetSystemManager()->GetSystemCount();
        } else if (offset == 0) {
            // A leading slot with neither staff nor part takes column 0, so a staff record whose
            // slots all lack a source still gives the part one column.
            offset = 1;
        }
        while (manager->GetSystemCount() < offset) manager->CreateSystem(&transaction, manager->GetSystemCount(), false);
        // Columns with nothing copied into them are shown on the main staff; copied ones keep the
        // source's hidden measures.
        if (source == nullptr) {
            // Covers the columns this slot added, from start up to offset, and runs after the
            // missing systems have been created so that their measures can be found. A slot that
            // added no column has start equal to offset and is passed over.
            for (int32_t c = start; c < offset && c < manager->GetSystemCount(); ++c) {
                if (CMeasure* measure = main->GetMeasure(c)) measure->Hide(&transaction, true);
            }
        }
    }
    // An ossia staff shows the measures that carry an ossia: the pasted ossias are given their
    // segments first, which the visibility reads (without them their music would be cleared).
    for (const std::vector<CStaff*>* staves : {&ossiaAbove, &ossiaBelow}) {
        for (CStaff* staff : *staves) {
            // The results of CreateStaff were stored unchecked, so an entry can be null; the paste
            // skips such a target as well.
            if (staff == nullptr) continue;
            staff->RebuildLongChunks();
            staff->UpdateOssiaVisibility(&transaction);
        }
    }
    transaction.Commit();
    return true;
}

// ---- the command

void RunScoreStructureCommand() {
    if (g_pApp == nullptr) return;
    // Collected before new documents are made, so the list holds just the sources. The cast leaves
    // out documents of other classes.
    std::vector<CQuavertine4Doc*> documents;
    if (CDocTemplate* scores = g_pApp->GetDocTemplateByMask(qvapp::kMaskScore)) {
        for (const auto& document : scores->GetDocuments()) {
            auto* score = dynamic_cast<CQuavertine4Doc*>(document.get());
            if (score != nullptr && score->GetScore() != nullptr) documents.push_back(score);
        }
    }
    CScrStrucDlg dialog;
    // Fills the dialog's own model, so it must come before DoModal. The context is kept past the
    // dialog because its reference model and maps turn the edited ids back into documents.
    CScrStrucContext context(dialog.GetStructure(), documents);
    if (dialog.DoModal() != IDOK) return;
    std::list<CScrStrucDoc> description;
    context.BuildStructure(dialog.GetStructure(), description);
    // The sources are busy while the new scores are copied out of them.
    std::vector<std::unique_ptr<CDocumentBusyScope>> busy;
    for (CQuavertine4Doc* document : documents) busy.push_back(std::make_unique<CDocumentBusyScope>(document));
    // Constructing it makes it the current structure, which the documents opened by
    // CreateDocuments rely on. Being declared after the busy scopes, it is destroyed before they
    // end.
    CScoreStructure4 structure;
    structure.CreateDocuments(description);
}
