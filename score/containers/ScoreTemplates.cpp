// New scores from the system templates.
#include <algorithm>

#include "edit/UndoTransaction.h"
#include "platform/core/DataFiles.h"
#include "platform/core/EnfReader.h"
#include "score/containers/MidiPartners.h"
#include "score/containers/Part.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpPart.h"
#include "score/ops/StepNames.h"
#include "score/tables/SystemTemplates.h"

namespace {

// The closing slash is needed because the file name is appended directly.
constexpr const char* kTemplateFolder = "Templates/";
// Part parameters: whether the pages show the title and the composer.
constexpr int32_t kParamShowTitle = 0;
constexpr int32_t kParamShowComposer = 1;

// Template scores are named by a plain file name: nothing that leaves the template folder.
bool IsPlainFileName(const std::string& name) {
    // Both kinds of slash are refused on each platform: "piano" passes, while "../piano", ".." and
    // an empty name do not.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// The built-in template for a staff count.
const char* BuiltInTemplate(int32_t staves) {
    // Counts outside 1 to 4, 0 included, fall to the orchestra template.
    switch (staves) {
        case 1: return "IDR_ST_SYSTEM_SOLO_PART";
        case 2: return "IDR_ST_SYSTEM_PIANO";
        case 3: return "IDR_ST_SYSTEM_VOCAL_PIANO";
        case 4: return "IDR_ST_SYSTEM_QUARTET";
        default: return "IDR_ST_SYSTEM_ORCHESTRA";
    }
}

}  // namespace

// Takes ownership of the part and returns a plain pointer to it, or null when no part was given.
CPart* CScore::InsertPartAt(int32_t index, std::unique_ptr<CPart> part) {
    if (!part) return nullptr;
    CPart* raw = part.get();
    raw->SetScore(this);
    // An index out of range means the end: with 3 parts, both -1 and 7 become 3.
    if (index < 0 || index > GetPartCount()) index = GetPartCount();
    m_parts.insert(m_parts.begin() + index, std::move(part));
    RenumberParts();
    // The MIDI side is told once the part is in its place and numbered, and only about a part that
    // already has a MIDI partner.
    if (IMidiScorePartner* midi = GetMidi(); midi != nullptr && raw->GetMidiPartner() != nullptr) {
        midi->InsertPart(*raw->GetMidiPartner());
    }
    return raw;
}

// Each file is read into a separate empty table, so a failed read cannot spoil the score's own
// table.
void CScore::LoadDefaultInstrumentTemplates() {
    // The user's table, else the installed one; neither keeps the table the score has.
    CInstrumentTemplateTable user{CInstrumentTemplateTable::TEmpty{}};
    if (user.LoadUserFile()) {
        m_instrumentTemplates = user;
        return;
    }
    CInstrumentTemplateTable factory{CInstrumentTemplateTable::TEmpty{}};
    if (factory.LoadFactoryFile()) m_instrumentTemplates = factory;
}

// Builds the score in one of two ways: from a template file, or, for the custom type, from a part
// made after the description. The custom way also writes into layout and info, so the caller's
// copies change. False can be returned after the title and tables have been set.
bool CScore::CreateFromTemplate(const CPageFormat& format, CNewScoreInfo& info, CStaffLayoutList& layout,
                                const CDocPageSetup& setup, const CSystemTemplateList& library) {
    const bool custom = info.systemType == CNewScoreInfo::kCustomTemplate;
    int32_t index = info.systemType;
    // The last library entry and indexes beyond it are replaced by the built-in template for the
    // staff count. With 10 entries, 0 to 8 stand, while 9 with two staves looks up the piano
    // template.
    if (index >= library.GetCount() - 1) index = library.Find(BuiltInTemplate(layout.staffCount));
    if (index < 0) return false;

    if (!custom) {
        const TSystemTemplate* entry = library.GetTemplate(index);
        // The name is checked before a path is made from it, as it is joined to the template
        // folder.
        if (entry == nullptr || !IsPlainFileName(entry->fileName)) return false;
        const std::string path = qv::FindDataFile(kTemplateFolder + entry->fileName);
        if (path.empty()) return false;
        CEnfReader reader(path);
        if (!reader.LoadFile() || !LoadFromStream(reader)) return false;
    }
    // Runs after the file load, so a user or installed table replaces what the score holds by
    // then.
    LoadDefaultInstrumentTemplates();
    if (custom) {
        layout.FillFromTemplate(library, index, format.paperKind);
        // Defaults go in first: with two staves, the first two entries are overwritten below and
        // the rest keep 1 and 0.
        info.valuesA.fill(1);
        info.valuesB.fill(0);
        // The staff count is capped at the table size, so the copy stays inside the description's
        // arrays.
        const size_t staves = std::min<size_t>(layout.staffCount, CNewScoreInfo::kStaffTables);
        for (size_t i = 0; i < staves; ++i) {
            info.valuesA[i] = layout.entries[i].valueA;
            info.valuesB[i] = layout.entries[i].valueB;
        }
    }
    m_title = info.title;
    m_subtitle = info.composer;
    if (!custom) {
        // The description's title and composer are shown as it asks, whatever the template file
        // held, and its part name, when it gives one, names the first part.
        for (int32_t i = 0; i < GetPartCount(); ++i) {
            CPart* part = GetPart(i);
            part->SetParam(kParamShowTitle, info.titleFlag ? 1 : 0);
            part->SetParam(kParamShowComposer, info.composerFlag ? 1 : 0);
            if (i == 0 && !info.partName.empty()) part->SetName(info.partName);
        }
    }

    if (custom) {
        // This transaction draws on the score's own id counter. CreatePartFromDescription refuses
        // to work without a transaction.
        CUndoTransaction local(nullptr, nullptr, m_pIdCounter);
        local.SetContextOverride(this);
        local.Begin(0);
        const CPart* part = CreatePartFromDescription(0, &local, format, info, layout, setup);
        // Commit comes before the null test, so Begin has its counterpart on the failure path too.
        local.Commit();
        if (part == nullptr) return false;
    }
    SetDefaultTempo(info.tempoNoteValue, info.tempoDots, info.tempoBeatsPerMinute);
    RenumberParts();
    UpdatePartLayout(nullptr);
    // Only the file way needs the page setup here: the custom part got the same formats in
    // CreatePartFromDescription.
    if (!custom) {
        CUndoTransaction local(nullptr, nullptr, m_pIdCounter);
        local.SetContextOverride(this);
        local.Begin(0);
        ApplyPageSetup(&local, setup);
        local.Commit();
        // The layout is updated a second time because the page formats have just been changed.
        UpdatePartLayout(nullptr);
    }
    return true;
}

// Inserts a bare part, then gives it the description's settings within the same Begin and Commit.
// Returns null when refused or when the part is not found afterwards.
CPart* CScore::CreatePartFromDescription(int32_t index, CUndoTransaction* transaction, const CPageFormat& format,
                                         const CNewScoreInfo& info, const CStaffLayoutList& layout,
                                         const CDocPageSetup& setup) {
    // The description's clef and key tables hold one entry per staff.
    if (transaction == nullptr || layout.staffCount > CNewScoreInfo::kStaffTables) return nullptr;
    TPartSkeleton ids;
    ids.part = static_cast<uint32_t>(transaction->NextObjectId());
    transaction->Begin(kStepInsertPart);
    for (uint32_t* id : {&ids.staff, &ids.column, &ids.measure, &ids.startBarline, &ids.endBarline})
        *id = static_cast<uint32_t>(transaction->NextObjectId());
    if (transaction->IsRecording()) {
        transaction->Add(std::make_unique<COpPartIns>(index, ids));
    } else {
        COpPartIns::Execute(this, index, ids);
    }
    // The new part is found again by the id drawn above, since neither branch hands back a
    // pointer.
    CPart* part = FindPartById(ids.part);
    CPageTemplates templates;
    templates.defaultFormats = setup.formats;
    if (part != nullptr) part->ApplyNewScoreSettings(transaction, info, layout, templates);
    transaction->Commit();
    UpdatePartLayout(nullptr);
    return part;
}

// Replaces the default page formats of each part; its other page templates stay as they were.
void CScore::ApplyPageSetup(CUndoTransaction* transaction, const CDocPageSetup& setup, IProgressJob* progress) {
    if (progress != nullptr) progress->OpenRange(GetPartCount());
    for (const auto& part : m_parts) {
        if (part) {
            // A copy is changed and handed to the part, so the change goes through the
            // transaction.
            CPageTemplates templates = part->GetPageTemplates();
            templates.defaultFormats = setup.formats;
            part->ChangePageTemplates(transaction, templates);
        }
        // An empty slot steps as well, because the range was opened with the full part count.
        if (progress != nullptr) progress->Step();
    }
    if (progress != nullptr) progress->CloseRange();
}

