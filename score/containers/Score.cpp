#include "score/containers/Score.h"

#include "score/stream/EnfIdCounter.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/containers/Part.h"
#include "score/containers/SystemManager.h"

namespace {

bool Fail(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return false;
}

}  // namespace

CScore::CScore() : CScoreObject(enf::Tag("scor"), 0) {}

CScore::~CScore() { ClearParts(); }

void CScore::ClearParts() {
    m_pAutoDrumPart = nullptr;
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

void CScore::ReadFields(CEnfReader& reader) {
    m_title = reader.ReadStdString(1);
    m_subtitle = reader.ReadStdString(1);
    m_tempoNoteValue = reader.ReadU16();
    m_tempoDots = reader.ReadU8();
    m_tempoBeatsPerMinute = reader.ReadU16();
}

bool CScore::ReadObjects(CEnfReader& reader, std::string* error) {
    ClearParts();
    if (reader.GetVersion() < enf::kVersionOldestCurrent) {
        return Fail(error, "Score files older than version 512 cannot be read yet.");
    }

    // The score record: its frame, the part ids and the score fields.
    const int recordStart = reader.GetPosition();
    if (reader.BytesLeft() < enf::kRecordHeaderSize + 2) {
        return Fail(error, "Damaged score data: the score record is cut off.");
    }
    reader.ReadU32();
    const uint16_t recordLength = reader.ReadU16();
    reader.ReadU32();
    std::vector<uint32_t> partIds;
    reader.ReadIdList(partIds);
    if (reader.HasFailed() || recordLength < reader.GetPosition() - recordStart ||
        recordLength > reader.GetSize() - recordStart) {
        return Fail(error, "Damaged score data: the score record does not fit its length.");
    }
    ReadFields(reader);
    if (reader.HasFailed()) {
        return Fail(error, "Damaged score data: the score record runs past the end of the data.");
    }
    // The fields are not all read yet: continue after the record.
    reader.SetPosition(recordStart + recordLength);

    TObjectList list;
    if (!ReadObjectStream(list, reader, error)) {
        return false;
    }

    // Parts go into the slots the score record gives them, each into the first slot of its id; of
    // two parts with the same id the later one is taken. A part left out stays out of the score.
    m_parts.resize(partIds.size());
    for (CScoreObject* object : list) {
        if (object->GetTag() != enf::Tag("part")) {
            continue;
        }
        CPart* part = static_cast<CPart*>(object);
        part->AttachToScore(this);
        for (size_t i = 0; i < partIds.size(); ++i) {
            if (partIds[i] != part->GetId()) {
                continue;
            }
            if (m_parts[i]) {
                (void)m_parts[i].release();
            }
            m_parts[i].reset(part);
            if (m_autoDrumPartId != 0 && part->GetId() == m_autoDrumPartId) {
                m_pAutoDrumPart = part;
            }
            break;
        }
    }
    std::erase_if(m_parts, [](const std::unique_ptr<CPart>& part) { return !part; });
    for (CScoreObject* object : list) {
        if (object->GetTag() == enf::Tag("part") && IndexOfPart(static_cast<CPart*>(object)) < 0) {
            static_cast<CPart*>(object)->SetScore(nullptr);
        }
    }

    TObjectIdMap idMap;
    list.BuildIdMap(idMap);
    for (CScoreObject* object : list) {
        object->ResolveRefLists(idMap);
    }

    CEnfIdCounter counter(m_pIdCounter);
    counter.AssignIds(list);

    for (CScoreObject* object : list) {
        object->AfterLoad();
    }
    for (CScoreObject*& object : list) {
        if (object->DropAfterLoad(nullptr)) {
            object = nullptr;
        }
    }

    // Whatever no container took is deleted rather than left without an owner.
    TObjectList reached;
    CollectInto(reached);
    list.DeleteUnreached(reached);

    RelinkStaffState();
    ComputeVoiceTimes();
    RenumberParts();
    // The file ids the objects kept for linking are of no use now: their memory goes.
    for (CScoreObject* object : reached) {
        if (object != nullptr) {
            object->ReleaseRefLists();
        }
    }
    return true;
}

CPart* CScore::GetPart(int32_t index) const {
    return index >= 0 && index < GetPartCount() ? m_parts[index].get() : nullptr;
}

void CScore::AppendPart(std::unique_ptr<CPart> part) {
    if (!part) {
        return;
    }
    part->SetScore(this);
    m_parts.push_back(std::move(part));
    RenumberParts();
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

int32_t CScore::GetParam(int32_t index) const { return index == 0 ? m_scoreFlag : 0; }

void CScore::SetParam(int32_t index, int32_t value) {
    if (index == 0) {
        m_scoreFlag = value != 0 ? 1 : 0;
    }
}
