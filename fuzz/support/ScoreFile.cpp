/*
 * Turns scores into file bytes and back, and stops the process when a round trip fails. The checks
 * first renumber the score's objects in record order, which takes a draft write, so that the ids
 * agree with those a load hands out. The bytes then go through TLoadedScore, which keeps the
 * refusal text and the repair text apart, and a second save can be compared with the first. A
 * failed requirement prints its reason on stderr and aborts.
 */
#include "fuzz/support/ScoreFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/MessageBox.h"
#include "score/stream/EnfIdCounter.h"
#include "score/stream/ObjectList.h"

namespace qvfuzz {

namespace {

// A single slot for the whole process, so one TQuietMessages may live at a time: a nested one
// would store the quiet sink here, and the outer destructor would then put that back.
QvMessageBoxSink g_formerSink;

// Stops early at the end of the bytes, so the tag can be shorter than four characters; 41 00 42 43
// gives "A?BC".
std::string TagAt(const std::vector<uint8_t>& bytes, size_t at) {
    std::string tag;
    for (size_t i = at; i < at + 4 && i < bytes.size(); ++i) tag += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? char(bytes[i]) : '?';
    return tag;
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
    // A file that loads only after repairs still returns true and leaves its text in warning, so
    // callers that want a faultless file must test both.
    if (!score.LoadFromStream(reader, &error, nullptr, &warning)) return false;
    // Whatever a load keeps, its links hold both ways.
    score.CheckInvariants();
    return true;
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
    // The draft below carries the ids the objects have now, so this index has to be built before
    // they are renumbered. Of objects sharing an id the first is kept; the others end up in the
    // last group.
    for (CScoreObject* object : all) byId.emplace(object->GetId(), object);

    // Record order of a draft; objects the draft does not write come last.
    const std::vector<uint8_t> draft = WriteScoreFile(score);
    TObjectList ordered;
    std::unordered_map<const CScoreObject*, bool> placed;
    size_t at = 6;  // after the header
    while (at + enf::kRecordHeaderSize <= draft.size()) {
        // A record starts with a four-byte tag, then its length and its id, both high byte first.
        // The length counts the header too: 00 1C is 28, so a record at 6 is followed by one at
        // 34.
        const size_t length = (size_t(draft[at + 4]) << 8) | draft[at + 5];
        const uint32_t id = (uint32_t(draft[at + 6]) << 24) | (uint32_t(draft[at + 7]) << 16) |
                            (uint32_t(draft[at + 8]) << 8) | draft[at + 9];
        auto found = byId.find(id);
        if (found != byId.end() && !placed[found->second]) {
            ordered.Append(found->second);
            placed[found->second] = true;
        }
        // A length below the header size, zero above all, would keep the walk from reaching a next
        // record.
        if (length < enf::kRecordHeaderSize) break;
        at += length;
    }
    for (CScoreObject* object : all) {
        if (!placed[object]) {
            ordered.Append(object);
            placed[object] = true;
        }
    }
    // A fresh counter makes the numbering start over on each call, whatever the score's own
    // counter has reached.
    CObjectIdCounter counter;
    CEnfIdCounter(&counter).AssignIds(ordered);
}

std::vector<uint8_t> SaveNumbered(CScore& score) {
    NumberInFileOrder(score);
    return WriteScoreFile(score);
}

void ReportDifference(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
    size_t at = 6;
    while (at + 10 <= first.size() && at + 10 <= second.size()) {
        const size_t length = (size_t(first[at + 4]) << 8) | first[at + 5];
        const size_t otherLength = (size_t(second[at + 4]) << 8) | second[at + 5];
        // One offset serves both files because every record before it was equal in length and
        // content. The bounds are tested before std::equal reads, so a record running past either
        // end counts as different.
        const bool same = length == otherLength && at + length <= first.size() && at + length <= second.size() &&
                          std::equal(first.begin() + long(at), first.begin() + long(at + length), second.begin() + long(at));
        if (!same || length < 10) {
            std::fprintf(stderr, "the records at offset %zu differ: '%s' of %zu bytes, then '%s' of %zu bytes\n", at,
                         TagAt(first, at).c_str(), length, TagAt(second, at).c_str(), otherLength);
            for (const std::vector<uint8_t>* bytes : {&first, &second}) {
                // Both dumps use the first file's length, at least 10 bytes, so a longer second
                // record is cut there.
                for (size_t i = at; i < at + std::max<size_t>(length, 10) && i < bytes->size(); ++i)
                    std::fprintf(stderr, "%02x ", (*bytes)[i]);
                std::fprintf(stderr, "\n");
            }
            return;
        }
        at += length;
    }
    std::fprintf(stderr, "the files differ in length: %zu, then %zu bytes\n", first.size(), second.size());
}

void RequireReopened(CScore& score, const char* what) {
    NumberInFileOrder(score);
    // Uses a writer of its own instead of WriteScoreFile, which returns only the buffer and would
    // hide HasFailed.
    CEnfWriter writer;
    score.Save(writer, false);
    if (writer.HasFailed()) {
        std::fprintf(stderr, "the %s score does not save: %s\n", what, writer.GetFailure().c_str());
        std::abort();
    }
    TLoadedScore reopened;
    if (!reopened.Load(writer.GetBuffer())) {
        std::fprintf(stderr, "the %s score's file does not load: %s\n", what, reopened.error.c_str());
        std::abort();
    }
    if (!reopened.warning.empty()) {
        std::fprintf(stderr, "the %s score's file needs repairs: %s\n", what, reopened.warning.c_str());
        std::abort();
    }
}

void RequireIdenticalResave(CScore& score, const char* what) {
    const std::vector<uint8_t> saved = SaveNumbered(score);
    TLoadedScore second;
    if (!second.Load(saved)) {
        std::fprintf(stderr, "the %s score does not load again: %s\n", what, second.error.c_str());
        std::abort();
    }
    if (!second.warning.empty()) {
        std::fprintf(stderr, "the %s score needs repairs: %s\n", what, second.warning.c_str());
        std::abort();
    }
    // The reloaded score is numbered by the same rule as the first, so the comparison covers the
    // ids as well.
    const std::vector<uint8_t> savedAgain = SaveNumbered(second.score);
    if (savedAgain != saved) {
        std::fprintf(stderr, "the second save differs from the first\n");
        ReportDifference(saved, savedAgain);
        std::abort();
    }
}

}  // namespace qvfuzz
