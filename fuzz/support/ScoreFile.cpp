#include "fuzz/support/ScoreFile.h"

#include <unordered_map>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/MessageBox.h"
#include "score/stream/EnfIdCounter.h"
#include "score/stream/ObjectList.h"

namespace qvfuzz {

namespace {

QvMessageBoxSink g_formerSink;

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
    return score.LoadFromStream(reader, &error, nullptr, &warning);
}

std::vector<uint8_t> WriteScoreFile(CScore& score) {
    CEnfWriter writer;
    score.Save(writer, false);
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
