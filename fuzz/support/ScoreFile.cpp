#include "fuzz/support/ScoreFile.h"

#include <unordered_map>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/MessageBox.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/stream/EnfIdCounter.h"
#include "score/stream/ObjectList.h"

namespace qvfuzz {

namespace {

QvMessageBoxSink g_formerSink;

void WritePageFormat(CEnfWriter& writer) {
    for (int i = 0; i < 6; ++i) writer.WriteBigEndian(0, 4);  // size and margins
    writer.WriteBigEndian(0, 1);
    writer.WriteBigEndian(0, 1);
    writer.WriteStdString("", 1);
    writer.WriteBigEndian(0, 1);
    for (int i = 0; i < 4; ++i) writer.WriteBigEndian(0, 4);
}

void WritePartRecord(CEnfWriter& writer, CPart& part) {
    writer.BeginRecord(part.GetTag(), part.GetId());
    writer.WriteStdString(part.GetName(), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(part.GetParam(0)), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(part.GetParam(1)), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(part.GetParam(2)), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(part.GetParam(3)), 4);
    // Page templates: three values, four page formats, no further formats.
    for (int i = 0; i < 3; ++i) writer.WriteBigEndian(0, 2);
    for (int i = 0; i < 4; ++i) WritePageFormat(writer);
    writer.WriteBigEndian(0, 4);
    CSystemManager* manager = part.GetSystemManager();
    if (manager != nullptr) {
        manager->WriteStaffIds(writer);
        manager->WriteColumnIds(writer);
    } else {
        writer.WriteIdList({});
        writer.WriteIdList({});
    }
    writer.EndRecord();
    if (manager == nullptr) return;
    for (int32_t i = 0; i < manager->GetStaffCount(); ++i) {
        if (CStaff* staff = manager->GetStaff(i)) {
            writer.BeginRecord(staff->GetTag(), staff->GetId());
            writer.EndRecord();
        }
    }
    manager->WriteColumnRecords(writer, false);
}

}  // namespace

TQuietMessages::TQuietMessages() {
    g_formerSink = QvSetMessageBoxSink([](unsigned, const std::string&, unsigned flags) {
        return QvDefaultMessageBoxAnswer(flags);
    });
}

TQuietMessages::~TQuietMessages() { QvSetMessageBoxSink(g_formerSink); }

bool TLoadedScore::Load(const uint8_t* data, size_t size) {
    CEnfReader reader;
    reader.InitFromBytes(std::vector<uint8_t>(data, data + size));
    return score.LoadFromStream(reader, &error, &warning);
}

std::vector<uint8_t> WriteScoreFile(CScore& score) {
    CEnfWriter writer;
    writer.WriteHeader();
    writer.BeginRecord(score.GetTag(), score.GetId());
    std::vector<uint32_t> partIds;
    for (int32_t i = 0; i < score.GetPartCount(); ++i) partIds.push_back(score.GetPart(i)->GetId());
    writer.WriteIdList(partIds);
    writer.WriteStdString(score.GetTitle(), 1);
    writer.WriteStdString(score.GetSubtitle(), 1);
    int32_t noteValue = 0, dots = 0, beatsPerMinute = 0;
    score.GetTempoParams(noteValue, dots, beatsPerMinute);
    writer.WriteBigEndian(static_cast<uint32_t>(noteValue), 2);
    writer.WriteBigEndian(static_cast<uint32_t>(dots), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(beatsPerMinute), 2);
    writer.EndRecord();
    for (int32_t i = 0; i < score.GetPartCount(); ++i) WritePartRecord(writer, *score.GetPart(i));
    return writer.GetBuffer();
}

void NumberInFileOrder(CScore& score) {
    TObjectList all;
    score.CollectInto(all);
    std::unordered_map<uint32_t, CScoreObject*> byId;
    for (CScoreObject* object : all) byId.emplace(object->GetId(), object);

    // Record order of a draft; objects the draft does not write come last.
    const std::vector<uint8_t> draft = WriteScoreFile(score);
    TObjectList ordered;
    std::unordered_map<const CScoreObject*, bool> placed;
    size_t at = 6;  // after the header
    while (at + enf::kRecordHeaderSize <= draft.size()) {
        const size_t length = (size_t(draft[at + 4]) << 8) | draft[at + 5];
        const uint32_t id = (uint32_t(draft[at + 6]) << 24) | (uint32_t(draft[at + 7]) << 16) |
                            (uint32_t(draft[at + 8]) << 8) | draft[at + 9];
        auto found = byId.find(id);
        if (found != byId.end() && !placed[found->second]) {
            ordered.Append(found->second);
            placed[found->second] = true;
        }
        if (length < enf::kRecordHeaderSize) break;
        at += length;
    }
    for (CScoreObject* object : all) {
        if (!placed[object]) {
            ordered.Append(object);
            placed[object] = true;
        }
    }
    CObjectIdCounter counter;
    CEnfIdCounter(&counter).AssignIds(ordered);
}

std::vector<uint8_t> SaveNumbered(CScore& score) {
    NumberInFileOrder(score);
    return WriteScoreFile(score);
}

}  // namespace qvfuzz
