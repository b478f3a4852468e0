/*
 * Builds small one-staff scores for spanner tests, captures the state of spanners for comparison
 * and logs what is asked of a painter. TSpannerScore supplies the events, stems and notes a
 * spanner can be attached to. RecordOf and PlacesOf reduce a spanner to plain values, so its state
 * before an edit can be compared with its state afterwards. SaveScore and TLoaded carry a score
 * through its file form into a separate document, which is then read with the same column, index
 * and voice accessors.
 */
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/symbols/spanners/SpannerPainter.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "fixtures/support/ByteFixture.h"

namespace qvtest {

// Event positions of every measure of a TSpannerScore.
constexpr int32_t kFirstEvent = 0x1000;
constexpr int32_t kSecondEvent = 0x5000;
// Pitch word of every note: own staff, middle line.
constexpr int32_t kMiddleLine = 0x88004;

// One staff through a number of columns; every measure holds two events with a stem in voices 0
// and 1 (one note each). Built without undo.
struct TSpannerScore {
    // Must stay declared before the transaction below: members are initialised in declaration
    // order, and the transaction is given the address of this score's id counter.
    TColumnScore score;
    CUndoTransaction direct;

    explicit TSpannerScore(int columns = 3, bool withEvents = true)
        : score(1, columns), direct(nullptr, nullptr, &score.doc.GetIdCounter()) {
        // Without events the measures stay as the column score made them, so Event returns null
        // unless the test adds some, and Stem and Note must not be called.
        if (!withEvents) return;
        for (int column = 0; column < columns; ++column) {
            for (int32_t position : {kFirstEvent, kSecondEvent}) {
                auto* event = new CVerticalEventChunk(uint32_t(score.doc.GetIdCounter().Next()));
                event->SetPosition(position);
                // The measure takes ownership here. The raw pointer stays usable because the
                // measure keeps the event alive while the stems are added to it.
                Measure(column)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
                for (int32_t voice : {0, 1}) {
                    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, voice, 4));
                    CNoteChunk::InsertOnStem(&direct, stem, kMiddleLine);
                }
            }
        }
    }

    CStaff* Staff() const { return score.Staff(0); }
    CMeasure* Measure(int column) const { return score.Measure(column, 0); }
    CVerticalEventChunk* Event(int column, int index) const { return EventOf(Measure(column), index); }
    CStemChunk* Stem(int column, int index, int voice) const {
        // The event is dereferenced unchecked, so it must exist. In a score built with events,
        // index and voice may each be 0 or 1.
        return static_cast<CStemChunk*>(Event(column, index)->GetVoiceSlot(voice));
    }
    CNoteChunk* Note(int column, int index, int voice) const { return Stem(column, index, voice)->GetFirstNote(); }
    CUndoTransaction& Recording() { return score.Transaction(); }

    // The index-th vertical event of a measure.
    static CVerticalEventChunk* EventOf(CMeasure* measure, int index) {
        CMeasureChunk* chunk = measure->GetFirstChunk(enf::Tag("vert"));
        // Index 0 returns the first event without entering the loop. With two events in the
        // measure, index 2 steps to the second, then to null, and null is returned.
        for (int i = 0; i < index && chunk != nullptr; ++i) chunk = measure->GetNextChunk(chunk, enf::Tag("vert"));
        return static_cast<CVerticalEventChunk*>(chunk);
    }
};

// A spanner's record as the writer puts it.
inline std::vector<uint8_t> RecordOf(CLongChunkData* data) {
    CEnfWriter writer;
    data->WriteRecord(writer);
    return writer.GetBuffer();
}

// Where a chunk of a spanner stood: id, measure and position.
struct TPlace {
    // Id 0 with no measure marks an absent chunk. Measures compare by address, so places that name
    // a measure match only within the same score object, not between a score and its reloaded
    // copy.
    uint32_t id = 0;
    const CMeasure* measure = nullptr;
    int32_t position = 0;
    bool operator==(const TPlace&) const = default;
};

// The places of a spanner's anchors, of a pedal line's steps and of a glissando's two notes.
inline std::vector<TPlace> PlacesOf(const CLongChunkData* data) {
    std::vector<TPlace> places;
    for (const CLongChunkEnd* anchor : {data->GetStartAnchor(), data->GetEndAnchor()}) {
        // A missing anchor still takes up an entry, which keeps the start anchor at index 0, the
        // end anchor at index 1 and whatever follows from index 2 on.
        places.push_back(anchor != nullptr ? TPlace{anchor->GetId(), anchor->GetMeasure(), anchor->GetPosition()}
                                           : TPlace{});
    }
    if (auto* line = dynamic_cast<const CLongPedalChunkData*>(data)) {
        for (const CLongPedalStepChunk* step : line->GetSteps()) {
            // Steps keep the line's own order, so reordering them changes the result even if none
            // has moved.
            places.push_back({step->GetId(), step->GetMeasure(), step->GetPosition()});
        }
    }
    if (auto* gliss = dynamic_cast<const CGlissChunkData*>(data)) {
        for (const CNoteChunk* note : {gliss->GetStartNote(), gliss->GetEndNote()}) {
            // Notes are recorded by id alone: the comparison shows when a glissando is tied to a
            // different note, but not when the same note has moved.
            places.push_back({note != nullptr ? note->GetId() : 0, nullptr, 0});
        }
    }
    return places;
}

// Records what a segment hands the painter.
class CRecordingSpannerPainter : public ISpannerPainter {
public:
    // The painter methods fill this by position in brace lists, so the order of the fields
    // matters. Fields left out take their defaults, and numbers follow the order of the method's
    // parameters. Seven values are enough for the longest lists, those of the hairpin and the
    // trill; unused ones stay 0.
    struct TCall {
        std::string what;
        std::array<TPoint, 4> points{};
        TExtent extent{};
        int32_t values[7] = {};
        std::string text{};
        std::vector<int32_t> changes{};
    };
    std::vector<TCall> calls;

    void SelectObjectColour(uint32_t flags, int32_t voice) override {
        // Flags are stored as a signed number, so a set top bit reads back negative: 0x80000000
        // becomes -2147483648. Cast back to unsigned before testing bits.
        calls.push_back({"colour", {}, {}, {int32_t(flags), voice}});
    }
    void RestoreObjectColour() override { calls.push_back({"restore"}); }
    void DrawArc(const std::array<TPoint, 4>& points, int32_t clipLeft, int32_t clipRight) override {
        calls.push_back({"arc", points, {}, {clipLeft, clipRight}});
    }
    void DrawHairpin(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd, bool openAtEnd, int32_t top,
                     int32_t bottom) override {
        // The flag is stored as 0 or 1 at index 4, between xEnd at 3 and top at 5.
        calls.push_back({"hairpin", {}, {}, {xStart, clipLeft, clipRight, xEnd, openAtEnd, top, bottom}});
    }
    void DrawTempoWord(int32_t kind, const TExtent& extent) override {
        calls.push_back({"tempo word", {}, extent, {kind}});
    }
    void DrawTempoText(const std::string& text, const TExtent& extent) override {
        calls.push_back({"tempo text", {}, extent, {}, text});
    }
    void DrawDynamicsWord(int32_t kind, const TExtent& extent) override {
        calls.push_back({"dynamics word", {}, extent, {kind}});
    }
    void DrawDynamicsText(const std::string& text, const TExtent& extent) override {
        calls.push_back({"dynamics text", {}, extent, {}, text});
    }
    void DrawOttava(const char* label, bool first, const TExtent& extent) override {
        // The label is copied into a string, so the log doesn't depend on how long the caller's
        // pointer stays valid.
        calls.push_back({"ottava", {}, extent, {first}, label});
    }
    void DrawTrillLine(bool first, int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd,
                       int32_t height, uint8_t accidental) override {
        calls.push_back({"trill", {}, {}, {first, xStart, clipLeft, clipRight, xEnd, height, accidental}});
    }
    void DrawGlissandoLine(TPoint from, TPoint to, int32_t clipLeft, int32_t clipRight) override {
        // The line's ends go into points 0 and 1; the other two keep their default.
        calls.push_back({"glissando", {from, to}, {}, {clipLeft, clipRight}});
    }
    void DrawPedalBracket(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd, int32_t height,
                          int32_t hookTop) override {
        calls.push_back({"pedal bracket", {}, {}, {xStart, clipLeft, clipRight, xEnd, height, hookTop}});
    }
    void DrawPedalLine(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd, int32_t height,
                       int32_t hookTop, const std::vector<int32_t>& changes) override {
        calls.push_back({"pedal line", {}, {}, {xStart, clipLeft, clipRight, xEnd, height, hookTop}});
        // The changes are set on the entry just pushed, since in the brace list they would come
        // after the text, which this call doesn't have.
        calls.back().changes = changes;
    }
    // The calls of one kind.
    std::vector<TCall> Of(const std::string& what) const {
        // Returns copies in the order they were recorded, so the result stays valid when more
        // calls are logged.
        std::vector<TCall> found;
        for (const TCall& call : calls) {
            if (call.what == what) found.push_back(call);
        }
        return found;
    }
};

// The whole score file of a document.
inline Bytes SaveScore(const CScore& score) {
    CEnfWriter writer;
    score.Save(writer, false);
    return writer.GetBuffer();
}

// A document loaded from a whole score file, with the spanner staff of its first part at hand.
struct TLoaded {
    CTestDocument doc;
    bool loaded = false;
    std::string error;

    explicit TLoaded(const Bytes& bytes) {
        // The document must own a score before the load, which fills that score in place.
        doc.SetScore(std::make_unique<CScore>());
        auto reader = std::make_unique<CEnfReader>();
        reader->InitFromBytes(bytes);
        // A failed load doesn't throw here: it leaves loaded false and the message in error. Check
        // loaded before using the accessors below, which follow the part, staff and measures
        // without null checks.
        loaded = doc.GetScore()->LoadFromStream(*reader, &error);
    }
    CSystemManager* Manager() const { return doc.GetScore()->GetPart(0)->GetSystemManager(); }
    CStaff* Staff() const { return Manager()->GetStaff(0); }
    CMeasure* Measure(int column) const { return Manager()->GetSystem(column)->GetMeasure(0); }
    CStemChunk* Stem(int column, int index, int voice) const {
        // The event must exist, as its voice slot is read without a check.
        return static_cast<CStemChunk*>(TSpannerScore::EventOf(Measure(column), index)->GetVoiceSlot(voice));
    }
    CNoteChunk* Note(int column, int index, int voice) const { return Stem(column, index, voice)->GetFirstNote(); }
    template <class T>
    T* Find(uint32_t tag) const {
        for (const auto& data : Staff()->GetLongChunks()) {
            // The first spanner with the tag wins, in the staff's order. The cast is unchecked, so
            // T must be the class that the tag stands for. The staff keeps ownership of the
            // result.
            if (data->GetTag() == tag) return static_cast<T*>(data.get());
        }
        return nullptr;
    }
};

}  // namespace qvtest
