#include "score/containers/Score.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "score/containers/Measure.h"
#include "score/containers/MidiPartners.h"
#include "score/containers/Part.h"
#include "platform/core/JobProgress.h"
#include "score/containers/ScoreHost.h"
#include "score/containers/ScoreSettingsBlocks.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpScore.h"
#include "score/ops/StepNames.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/stream/EnfIdCounter.h"
#include "score/stream/LegacyEnfConverter.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"

namespace {

constexpr unsigned kIdsIncorrectVersion = 35;
// Measures a load may make for the rows its columns leave empty: one per so many bytes of data,
// and so many besides.
constexpr int64_t kBytesPerMadeMeasure = 16;
constexpr int64_t kMadeMeasuresBesides = 4096;
// Steps of the load's progress range.
constexpr int32_t kLoadSteps = 8;

// Versions of the score record's later fields.
constexpr uint16_t kVersionAutoDrumPart = 512;   // above: the auto-drum part id
constexpr uint16_t kVersionScoreFlag = 515;      // above: the score flag
constexpr uint16_t kVersionDrumMixer = 524;      // above: pan and volume of the drum track
constexpr uint16_t kVersionDeviceVolumes = 527;  // above: the device volumes
constexpr uint16_t kVersionPalette = 580;        // above: the palette block
constexpr uint32_t kDefaultDrumPan = 64;
constexpr uint32_t kDefaultDrumVolume = 100;

// Offers visit every entry of the objects, in order. A load's objects are far more than the
// cache holds: the object some entries ahead is fetched while the current one is worked on.
template <typename TVisit>
void WalkObjects(TObjectList& objects, TVisit&& visit) {
    constexpr size_t kAhead = 8;
    const size_t count = objects.GetCount();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(objects[i + kAhead]);
        visit(objects[i]);
    }
}

// What the load repaired (values clamped, objects lost, links mended), one a line; empty when there
// was nothing.
std::string RepairWarning(const CEnfReader& reader) {
    if (reader.GetRepairCount() == 0) return {};
    std::string text = "The score's data was repaired while loading:";
    for (const std::string& repair : reader.GetRepairs()) text += "\n" + repair;
    const int more = reader.GetRepairCount() - static_cast<int>(reader.GetRepairs().size());
    if (more > 0) text += "\nand " + std::to_string(more) + " more";
    return text;
}

// What the load lost of a file that names objects it does not hold, by the kind of the objects
// that name them.
std::string DescribeMissingObjects(const std::map<uint32_t, size_t>& missingByTag) {
    struct TName {
        uint32_t tag;
        const char* name;
    };
    static constexpr TName kNames[] = {{enf::Tag("part"), "parts"},    {enf::Tag("syst"), "columns"},
                                       {enf::Tag("staf"), "staves"},   {enf::Tag("meas"), "measures"},
                                       {enf::Tag("vrte"), "chords"},   {enf::Tag("stem"), "stems"}};
    std::string text = "the file ends before objects it names, or lacks them: what they held is lost (";
    size_t others = 0;
    bool first = true;
    for (const auto& [tag, count] : missingByTag) {
        const char* name = nullptr;
        for (const TName& known : kNames) {
            if (known.tag == tag) name = known.name;
        }
        if (name == nullptr) {
            others += count;
            continue;
        }
        text += (first ? "" : ", ") + std::to_string(count) + " named by " + name;
        first = false;
    }
    if (others > 0) text += (first ? "" : ", ") + std::to_string(others) + " named by other objects";
    return text + ")";
}

// The file name of a path: what follows its last backslash or slash.
std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The string-table text with its %s replaced by the argument.
std::string FormatString(unsigned id, const std::string& argument) {
    std::string text = QvLoadString(id);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

void AppendBytes(CEnfWriter& writer, const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) writer.WriteBigEndian(byte, 1);
}

void StepJob(IProgressJob* job) {
    if (job != nullptr) job->Step();
}

bool FailWith(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return false;
}

}  // namespace

CScore::CScore()
    : CScoreObject(enf::Tag("scor"), 0), m_palette(scoreblocks::EmptyPalette()) {
    m_deviceVolumesA.fill(0xFFFF);
    m_deviceVolumesB.fill(0xFFFF);
}

CScore::~CScore() { ClearParts(); }

void CScore::ClearParts() {
    m_pAutoDrumPart = nullptr;
    m_pageList.clear();
    m_parts.clear();
}

void CScore::CollectInto(TObjectList& list) {
    for (auto& part : m_parts) {
        if (part) {
            part->CollectInto(list);
        }
    }
}

void CScore::AttachDocument(IPropertiesOwner* document, CObjectIdCounter* idCounter) {
    m_pDocument = document;
    m_pIdCounter = idCounter;
}

IPageImageLibrary* CScore::GetPageImageLibrary() const {
    return m_pHost != nullptr ? m_pHost->GetPageImageLibrary() : nullptr;
}

void CScore::ReadFields(CEnfReader& reader, TDrumKitMaps* oldDrumKits) {
    const uint16_t version = reader.GetVersion();
    m_title = reader.ReadStdString(1);
    m_subtitle = reader.ReadStdString(1);
    m_tempoNoteValue = reader.ReadU16();
    m_tempoDots = reader.ReadU8();
    m_tempoBeatsPerMinute = reader.ReadU16();
    m_instrumentTemplates.Read(reader);
    if (reader.HasFailed()) return;
    m_textStyles.ReadFromEnf(reader);
    if (reader.HasFailed()) return;
    if (m_pDocument != nullptr) {
        m_pDocument->ReadFromStream(reader);
    } else {
        // Read past with sets that know no property.
        IPropertiesOwner scratch;
        scratch.CreatePreferences(false);
        scratch.CreateInternalSettings(false);
        scratch.ReadFromStream(reader);
    }
    if (version > kVersionPalette) m_palette = scoreblocks::ReadPalette(reader);
    if (reader.HasFailed()) return;
    m_drumStyles.Read(reader);
    if (reader.HasFailed()) return;
    m_autoDrumPartId = version > kVersionAutoDrumPart ? reader.ReadU32() : 0;
    if (version < TDrumKitMaps::kVersionFiveKits) {
        TDrumKitMaps kits;
        kits.Read(reader);
        if (oldDrumKits != nullptr) *oldDrumKits = kits;
    }
    if (version > kVersionDeviceVolumes) {
        for (int device = 0; device < kDeviceCount; ++device) {
            m_deviceVolumesA[device] = reader.ReadU16();
            m_deviceVolumesB[device] = reader.ReadU16();
        }
    }
    if (version > kVersionDrumMixer) {
        // Pan and volume of the drum track belong to the MIDI model; without one they are dropped.
        const uint32_t pan = reader.ReadU32();
        const uint32_t volume = reader.ReadU32();
        if (IMidiScorePartner* midi = GetMidi(); midi != nullptr && m_pDocument != nullptr) {
            midi->SetPercussionMixer(static_cast<int32_t>(pan & 0x7F), static_cast<int32_t>(volume & 0x7F));
        }
    }
    if (version > kVersionScoreFlag) m_scoreFlag = reader.ReadU8() != 0 ? 1 : 0;
}

void CScore::WriteFields(CEnfWriter& writer) const {
    writer.WriteStdString(m_title, 1);
    writer.WriteStdString(m_subtitle, 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_tempoNoteValue), 2);
    writer.WriteBigEndian(static_cast<uint32_t>(m_tempoDots), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_tempoBeatsPerMinute), 2);
    m_instrumentTemplates.Write(writer);
    m_textStyles.WriteToEnf(writer);
    // Without a document both property sets are written empty, so the record keeps its layout.
    if (m_pDocument != nullptr) {
        m_pDocument->WriteToStream(writer);
    } else {
        writer.WriteBigEndian(0, 4);
        writer.WriteBigEndian(0, 4);
    }
    AppendBytes(writer, m_palette);
    m_drumStyles.Write(writer);
    writer.WriteBigEndian(m_pAutoDrumPart != nullptr ? m_pAutoDrumPart->GetId() : 0, 4);
    // Without a MIDI model every device keeps its own volume.
    const IMidiScorePartner* midi = GetMidi();
    for (int device = 0; device < kDeviceCount; ++device) {
        writer.WriteBigEndian(midi != nullptr ? midi->GetDeviceVolume(0, device) : 0xFFFF, 2);
        writer.WriteBigEndian(midi != nullptr ? midi->GetDeviceVolume(1, device) : 0xFFFF, 2);
    }
    int32_t drumPan = kDefaultDrumPan;
    int32_t drumVolume = kDefaultDrumVolume;
    if (midi != nullptr && m_pAutoDrumPart != nullptr) midi->GetDrumTrackMixer(drumPan, drumVolume);
    writer.WriteBigEndian(static_cast<uint32_t>(drumPan & 0x7F), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(drumVolume & 0x7F), 4);
    writer.WriteBigEndian(m_scoreFlag, 1);
}

bool CScore::LoadFromStream(CEnfReader& reader, std::string* error, IProgressJob* job, std::string* warning) {
    if (error != nullptr) error->clear();
    if (warning != nullptr) warning->clear();
    if (!reader.ReadHeader() || (reader.GetMagic() != enf::kMagicEnf && reader.GetMagic() != enf::kMagicEmnf)) {
        return false;
    }
    if (reader.GetVersion() > enf::kVersionCurrent) {
        QvMessageBox(kIdsIncorrectVersion, {}, qvmb::kOk | qvmb::kIconError);
        return false;
    }
    bool loaded = false;
    if (job == nullptr) {
        loaded = ReadObjects(reader, error);
    } else {
        job->SetText(FormatString(kIdsLoadingFile, BaseNameOf(reader.GetPath())));
        loaded = job->Run([&]() { return ReadObjects(reader, error, job); });
    }
    if (loaded && warning != nullptr) *warning = RepairWarning(reader);
    return loaded;
}

void CScore::Save(CEnfWriter& writer, bool selectedOnly) const {
    WriteHead(writer, selectedOnly);
    for (const auto& part : m_parts) {
        if (part && (!selectedOnly || part->IsSelected())) part->Save(writer, selectedOnly);
    }
}

void CScore::WriteHead(CEnfWriter& writer, bool selectedOnly) const {
    writer.WriteHeader();
    writer.BeginRecord(GetTag(), GetId());
    std::vector<uint32_t> ids;
    for (const auto& part : m_parts) {
        if (part && (!selectedOnly || part->IsSelected())) ids.push_back(part->GetId());
    }
    writer.WriteIdList(ids);
    WriteFields(writer);
    writer.EndRecord();
}

void CScore::SetDefaultTempo(int32_t noteValue, int32_t dots, int32_t beatsPerMinute) {
    m_tempoNoteValue = noteValue;
    m_tempoDots = dots;
    m_tempoBeatsPerMinute = beatsPerMinute;
    if (IMidiScorePartner* midi = GetMidi()) midi->SetQuarterTempo(GetQuarterTempo());
}

uint16_t CScore::GetDeviceVolume(int table, int device) const {
    if (device < 0 || device >= kDeviceCount) return 0xFFFF;
    return table == 0 ? m_deviceVolumesA[device] : m_deviceVolumesB[device];
}

bool CScore::ReadObjects(CEnfReader& reader, std::string* error, IProgressJob* job) {
    ClearParts();
    if (job != nullptr) job->OpenRange(kLoadSteps);
    const bool loaded = ReadObjectsInRange(reader, error, job);
    if (job != nullptr) job->CloseRange();
    return loaded;
}

namespace {

// The columns the kept parts hold.
std::unordered_set<const CScoreObject*> HeldColumns(const std::vector<std::unique_ptr<CPart>>& parts) {
    std::unordered_set<const CScoreObject*> held;
    for (const auto& part : parts) {
        const CSystemManager* manager = part->GetSystemManager();
        for (int32_t i = 0; manager != nullptr && i < manager->GetSystemCount(); ++i) {
            if (const CSystem* column = manager->GetSystem(i)) held.insert(column);
        }
    }
    return held;
}

// Notes each measure whose record names a column of a kept part that did not take it (it does not
// list the measure, or holds another in its slot): the measure goes with the load, its symbols with
// it. Run while the objects still carry their file ids.
void NoteMeasuresTheirColumnsRefused(CEnfReader& reader, const std::vector<const CMeasure*>& measures,
                                     const TObjectIdMap& idMap,
                                     const std::unordered_set<const CScoreObject*>& held) {
    for (const CMeasure* measure : measures) {
        const TRefIds& named = measure->GetRefList(CMeasure::kRefColumn);
        if (measure->GetSystem() != nullptr || named.empty()) continue;
        const auto column = idMap.find(named.front());
        if (column == idMap.end() || held.count(column->second) == 0) continue;
        reader.NoteRepair("measure " + std::to_string(measure->GetId()) + " names column " +
                          std::to_string(named.front()) + ", which does not take it: it is dropped with its " +
                          std::to_string(measure->GetChunks().size()) + " symbols");
    }
}

// Notes each measure a kept column holds in a row past the last staff its part holds: the part lets
// go of it once its staves are counted, and it goes with the load, its symbols with it. Run while
// the objects still carry their file ids.
void NoteMeasuresPastTheLastStaff(CEnfReader& reader, const std::vector<std::unique_ptr<CPart>>& parts) {
    for (const auto& part : parts) {
        const CSystemManager* manager = part->GetSystemManager();
        if (manager == nullptr) continue;
        const int32_t staves = manager->CountLoadedStaves();
        for (int32_t i = 0; i < manager->GetSystemCount(); ++i) {
            const CSystem* column = manager->GetSystem(i);
            for (int32_t row = staves; column != nullptr && row < column->GetMeasureCount(); ++row) {
                const CMeasure* measure = column->GetMeasure(row);
                if (measure == nullptr) continue;
                reader.NoteRepair("measure " + std::to_string(measure->GetId()) + " is in row " +
                                  std::to_string(row + 1) + " of column " + std::to_string(column->GetId()) +
                                  ", past its part's last staff (" + std::to_string(staves) +
                                  " in all): it is dropped with its " +
                                  std::to_string(measure->GetChunks().size()) + " symbols");
            }
        }
    }
}

// A signature no holder holds yet is reached when any reached measure or column names it, not only
// its first user: that one may be in a part no one took. The users not reached let go of it, so
// that they go with the load alone. Signatures marked here join the reached list, which clears
// their marks. Shown one object of the load at a time.
void KeepSignatureOfReachedUser(CScoreObject* object, TObjectList& reached) {
    const auto keep = [&reached](CScoreObject* signature, bool reachedUser) {
        if (!reachedUser || signature->HasReachMark()) return;
        signature->SetReachMark(true);
        reached.Append(signature);
    };
    if (object->GetTag() == CMeasure::kTag) {
        auto* measure = static_cast<CMeasure*>(object);
        CKeySignatureChunk* key = measure->GetKeySignature();
        if (key == nullptr || key->GetHolder() != nullptr) return;
        keep(key, measure->HasReachMark());
        if (!measure->HasReachMark()) (void)key->RemoveUser(measure, false, nullptr);
    } else if (object->GetTag() == CSystem::kTag) {
        auto* column = static_cast<CSystem*>(object);
        CTimeSignatureChunk* time = column->GetTimeSignature();
        if (time == nullptr || time->GetHolder() != nullptr) return;
        keep(time, column->HasReachMark());
        if (!column->HasReachMark()) (void)time->RemoveUser(column, false);
    }
}

}  // namespace

bool CScore::ReadObjectsInRange(CEnfReader& reader, std::string* error, IProgressJob* job) {
    // The reference lists of the objects read below live in it.
    CRefListMemory refListMemory;
    std::vector<uint32_t> partIds;
    TObjectList list;
    // The ids of the objects read, taken as they are read; a converted file builds them from the list.
    std::vector<TObjectIdMap::TEntry> readIds;
    TDrumKitMaps oldDrumKits;
    const bool oldVersion = reader.GetVersion() < enf::kVersionOldestCurrent;
    if (oldVersion) {
        if (!CLegacyEnfConverter::Run(reader, *this, list, partIds, error)) return false;
    } else {
        // The score record: its frame, the part ids and the score fields.
        const int recordStart = reader.GetPosition();
        if (reader.BytesLeft() < enf::kRecordHeaderSize + 2) {
            return FailWith(error, "Damaged score data: the score record is cut off.");
        }
        if (reader.ReadU32() != GetTag()) {
            return FailWith(error, "Damaged score data: the data does not start with the score record.");
        }
        const uint16_t recordLength = reader.ReadU16();
        reader.ReadU32();
        const uint16_t partCount = reader.ReadU16();
        if (static_cast<int>(partCount) * 4 > reader.BytesLeft()) {
            return FailWith(error, "Damaged score data: the score record lists more parts than the data holds.");
        }
        partIds.resize(partCount);
        for (uint32_t& id : partIds) id = reader.ReadU32();
        if (reader.HasFailed() || recordLength < reader.GetPosition() - recordStart ||
            recordLength > reader.GetSize() - recordStart) {
            return FailWith(error, "Damaged score data: the score record does not fit its length.");
        }
        reader.BeginRecord(GetTag(), recordStart, recordStart + recordLength);
        ReadFields(reader, &oldDrumKits);
        reader.EndRecord();
        if (reader.HasFailed() || reader.GetPosition() > recordStart + recordLength) {
            std::string reason = reader.GetFailureReason();
            if (reason.empty()) reason = "the score record runs past its length";
            return FailWith(error, "Damaged score data: " + reason + ".");
        }
        reader.SetPosition(recordStart + recordLength);
        if (!ReadObjectStream(list, reader, error, &readIds)) return false;
        // Staves of a file before version 576 all take the kits of the score record.
        if (reader.GetVersion() < TDrumKitMaps::kVersionFiveKits) {
            for (CScoreObject* object : list) {
                if (object->GetTag() == CStaff::kTag) static_cast<CStaff*>(object)->SetDrumKits(oldDrumKits);
            }
        }
    }
    StepJob(job);

    // Parts go into the slots the score record gives them, each into the first slot of its id; of
    // two parts with the same id the later one is taken. Only a part in a slot is attached: a part
    // left out takes none of the objects it names and goes with the load, they with it.
    std::vector<CPart*> slots(partIds.size(), nullptr);
    // Page images missing at their paths are looked for beside the score file.
    const std::string pageFolder = FolderOfPath(reader.GetPath());
    std::unordered_map<uint32_t, size_t> firstSlot;
    for (size_t i = 0; i < partIds.size(); ++i) {
        firstSlot.emplace(partIds[i], i);
    }
    auto place = [&](uint32_t id, CScoreObject* object) {
        auto found = firstSlot.find(id);
        if (found != firstSlot.end() && object->GetTag() == CPart::kTag) {
            slots[found->second] = static_cast<CPart*>(object);
        }
    };
    // The ids taken while reading hold the objects in list order: only an object whose id names a
    // part is looked at.
    if (oldVersion) {
        for (CScoreObject* object : list) place(object->GetId(), object);
    } else {
        for (const TObjectIdMap::TEntry& entry : readIds) place(entry.first, entry.second);
    }
    for (CPart* part : slots) {
        std::unique_ptr<CPart> owned = ClaimLoaded(part);
        if (owned == nullptr) {
            continue;
        }
        part->AttachToScore(this);
        part->GetPageImages().LoadAll(GetPageImageLibrary(), pageFolder);
        m_parts.push_back(std::move(owned));
        if (m_autoDrumPartId != 0 && part->GetId() == m_autoDrumPartId) {
            m_pAutoDrumPart = part;
        }
    }
    StepJob(job);

    TObjectIdMap idMap;
    if (oldVersion) {
        list.BuildIdMap(idMap);
    } else {
        idMap.Assign(readIds);
        std::vector<TObjectIdMap::TEntry>().swap(readIds);
    }
    // Objects named but not in the file: a file cut short, most often at a record boundary, whose
    // parts list columns and whose columns list measures that never came.
    // The columns and measures read are noted on the way, so that no later walk need visit every
    // object to find them.
    std::map<uint32_t, size_t> missingByTag;
    std::vector<CSystem*> readColumns;
    std::vector<const CMeasure*> readMeasures;
    WalkObjects(list, [&](CScoreObject* object) {
        if (const size_t missing = object->ResolveRefLists(idMap)) missingByTag[object->GetTag()] += missing;
        if (object->GetTag() == CSystem::kTag) {
            readColumns.push_back(static_cast<CSystem*>(object));
        } else if (object->GetTag() == CMeasure::kTag) {
            readMeasures.push_back(static_cast<const CMeasure*>(object));
        }
    });
    if (!missingByTag.empty()) reader.NoteRepair(DescribeMissingObjects(missingByTag));
    // The kept parts hold their columns from here on; the load adds and removes none.
    const std::unordered_set<const CScoreObject*> heldColumns = HeldColumns(m_parts);
    NoteMeasuresTheirColumnsRefused(reader, readMeasures, idMap, heldColumns);
    NoteMeasuresPastTheLastStaff(reader, m_parts);
    std::vector<const CMeasure*>().swap(readMeasures);
    StepJob(job);

    // Every column gets a measure in every staff's row; what the records do not hold is made. So
    // much more than the data describes is damage, not a gap to fill.
    int64_t missing = 0;
    for (const auto& part : m_parts) {
        if (part->GetSystemManager() != nullptr) missing += part->GetSystemManager()->CountMissingMeasures();
    }
    if (missing > reader.GetSize() / kBytesPerMadeMeasure + kMadeMeasuresBesides) {
        TObjectList held;
        CollectInto(held);
        list.DeleteUnreached(held);
        ClearParts();
        return FailWith(error, "Damaged score data: the columns lack " + std::to_string(missing) +
                               " measures of their staves, more than the data describes.");
    }

    CEnfIdCounter counter(m_pIdCounter);
    counter.AssignIds(list);

    WalkObjects(list, [](CScoreObject* object) { object->AfterLoad(); });
    WalkObjects(list, [](CScoreObject*& object) {
        if (object->DropAfterLoad(nullptr) != nullptr) object = nullptr;
    });
    StepJob(job);
    // A converted file's stems arrange their noteheads again.
    if (oldVersion) RearrangeConvertedStems(list);
    StepJob(job);
    StepJob(job);

    // Whatever no container took is deleted rather than left without an owner. A column that no
    // part took names barlines it does not own: it lets go of them first, so that no order of
    // deletion leaves it holding a deleted barline.
    TObjectList reached;
    CollectInto(reached);
    for (CSystem* column : readColumns) {
        if (heldColumns.count(column) == 0) {
            column->SetBarlinePointer(true, nullptr);
            column->SetBarlinePointer(false, nullptr);
        }
    }
    // The reached objects carry the reach mark until the walk over them below.
    WalkObjects(reached, [](CScoreObject* object) {
        if (object != nullptr) object->SetReachMark(true);
    });
    // One walk over the load keeps the signatures of reached users and frees what is not reached.
    list.DeleteUnmarked([&reached](CScoreObject* object) { KeepSignatureOfReachedUser(object, reached); });
    // The signatures the load still holds go to their holders only now: until the unreached
    // objects went, a staff or part no one took could chain its signature into kept measures or
    // columns, or be its first user, and take it along when it goes.
    for (const auto& part : m_parts) {
        if (CSystemManager* manager = part->GetSystemManager()) {
            manager->ClaimLoadedKeys();
            manager->ClaimLoadedTimeSignatures();
        }
    }
    // An object can lose what it stood on with the objects just deleted (an anchor its spanner, when
    // no staff took the spanner): it goes now, as it would have gone had that object never loaded.
    // Nothing reads the file ids the objects kept for linking after this: their memory goes.
    bool dropped = false;
    WalkObjects(reached, [&dropped](CScoreObject*& object) {
        if (object == nullptr) return;
        object->SetReachMark(false);
        if (object->DropAfterLoad(nullptr) != nullptr) {
            object = nullptr;
            dropped = true;
        } else {
            object->ReleaseRefLists();
        }
    });
    if (dropped) {
        reached.Clear();
        CollectInto(reached);
        for (CScoreObject* object : reached) {
            if (object != nullptr) object->ReleaseRefLists();
        }
    }

    for (auto& part : m_parts) {
        if (part->GetSystemManager() != nullptr) part->GetSystemManager()->RelinkAndTimeLoadedColumns();
    }
    StepJob(job);
    StepJob(job);
    RenumberParts();
    // A converted file drops the clefs that repeat the clef in force.
    if (oldVersion) RemoveConvertedUselessClefs(*this);
    // Spanner segments are never stored: they are built from the loaded spanners. A spanner that lost
    // an end with an object no container took goes; the objects collected above are not used
    // after this.
    for (auto& part : m_parts) {
        CSystemManager* manager = part->GetSystemManager();
        for (int32_t i = 0; manager != nullptr && i < manager->GetStaffCount(); ++i) {
            if (CStaff* staff = manager->GetStaff(i)) staff->RecomputeLongChunks(nullptr);
        }
    }
    return true;
}

CPart* CScore::GetPart(int32_t index) {
    return index >= 0 && index < GetPartCount() ? m_parts[index].get() : nullptr;
}

const CPart* CScore::GetPart(int32_t index) const {
    return index >= 0 && index < GetPartCount() ? m_parts[index].get() : nullptr;
}

void CScore::AppendPart(std::unique_ptr<CPart> part) {
    if (!part) {
        return;
    }
    part->SetScore(this);
    m_parts.push_back(std::move(part));
    RenumberParts();
    if (IMidiScorePartner* midi = GetMidi(); midi != nullptr && m_parts.back()->GetMidiPartner() != nullptr) {
        midi->InsertPart(*m_parts.back()->GetMidiPartner());
    }
}

CPart* CScore::FindPartById(uint32_t id) const {
    for (const auto& part : m_parts) {
        if (part && part->GetId() == id) {
            return part.get();
        }
    }
    return nullptr;
}

int32_t CScore::IndexOfPart(const CPart* part) const {
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (part != nullptr && m_parts[i].get() == part) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void CScore::RenumberParts() {
    for (size_t i = 0; i < m_parts.size(); ++i) {
        m_parts[i]->SetIndex(static_cast<int32_t>(i));
    }
    RebuildPageList();
}

void CScore::RelinkStaffState() {
    for (auto& part : m_parts) {
        if (part->GetSystemManager() != nullptr) {
            part->GetSystemManager()->RelinkStaffState();
        }
    }
}

void CScore::ComputeVoiceTimes() {
    for (auto& part : m_parts) {
        if (part->GetSystemManager() != nullptr) {
            part->GetSystemManager()->ComputeVoiceTimes();
        }
    }
}

void CScore::GetTempoParams(int32_t& noteValue, int32_t& dots, int32_t& beatsPerMinute) const {
    noteValue = m_tempoNoteValue;
    dots = m_tempoDots;
    beatsPerMinute = m_tempoBeatsPerMinute;
}

int32_t CScore::GetQuarterTempo() const {
    const int64_t quarter = CDurationChunk::WrittenDuration(4, 0);
    if (quarter == 0) return m_tempoBeatsPerMinute;
    // A large stored tempo of a long note value passes 32 bits on the way.
    const int64_t written = CDurationChunk::WrittenDuration(m_tempoNoteValue, m_tempoDots);
    const int64_t tempo = int64_t{m_tempoBeatsPerMinute} * written / quarter;
    return static_cast<int32_t>(std::clamp<int64_t>(tempo, INT32_MIN, INT32_MAX));
}

void CScore::ChangeDefaultTempo(CUndoTransaction* transaction, int32_t noteValue, int32_t dots,
                                int32_t beatsPerMinute) {
    if (transaction == nullptr) {
        SetDefaultTempo(noteValue, dots, beatsPerMinute);
        return;
    }
    transaction->Begin(kStepSetDefaultTempo);
    if (transaction->IsRecording()) {
        transaction->Add(std::make_unique<COpScoreDefaultTempo>(this, noteValue, dots, beatsPerMinute));
    } else {
        SetDefaultTempo(noteValue, dots, beatsPerMinute);
    }
    transaction->Commit();
}

void CScore::ApplyCutTimeTempo(CUndoTransaction* transaction) {
    const CPart* part = GetPart(0);
    const CSystem* first = part != nullptr && part->GetSystemManager() != nullptr
                               ? part->GetSystemManager()->GetFirstSystem()
                               : nullptr;
    const CTimeSignatureChunk* signature = first != nullptr ? first->GetTimeSignature() : nullptr;
    if (signature == nullptr || signature->GetNumerator() != 2) return;
    if (signature->GetBeatValue() != 2 && signature->GetBeatValue() != 0) return;
    ChangeDefaultTempo(transaction, 3, 0, 60);
}

bool CScore::ChangeParam(CUndoTransaction* transaction, int32_t index, int32_t value) {
    if (transaction != nullptr && transaction->IsRecording()) {
        return transaction->Add(std::make_unique<COpScoreParam>(this, index, value));
    }
    SetParam(index, value);
    return true;
}

void CScore::CopySettingsFrom(const CScore& other) {
    m_instrumentTemplates = other.m_instrumentTemplates;
    m_textStyles = other.m_textStyles;
}

CPart* CScore::GetFirstSelectedPart() const {
    for (const auto& part : m_parts) {
        if (part->IsSelected()) return part.get();
    }
    return nullptr;
}

int32_t CScore::CountSelectedParts() {
    int32_t count = 0;
    for (const auto& part : m_parts) {
        if (part->CommitPreselection()) ++count;
    }
    return count;
}

int32_t CScore::GetParam(int32_t index) const { return index == 0 ? m_scoreFlag : 0; }

void CScore::SetParam(int32_t index, int32_t value) {
    if (index == 0) {
        m_scoreFlag = value != 0 ? 1 : 0;
    }
}
