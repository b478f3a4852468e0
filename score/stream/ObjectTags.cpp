/*
 * Ties each four-character tag of the object stream to a function that builds an empty object of
 * the matching class. The makers all have one signature, tag and id, so the table can hold plain
 * function pointers; the templates differ in whether the constructor also needs a kind. A caller
 * walks the span from ObjectTags, finds the row of a tag and calls its maker, which hands back an
 * object owned by the caller. The bracket tags, such as 'slu[' and 'slu]', share one maker, so for
 * them the tag argument has to say which end is meant.
 */
#include "score/stream/ObjectTags.h"

#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/events/ChanPressureChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/events/ControlEvChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/ExpressionChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/events/KeyPressureChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/events/MetaEvChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/events/PitchBendChunk.h"
#include "score/symbols/events/ProgramChangeChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/events/SysExEvChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

// A new object of the class with the id and the class defaults.
template <class T>
std::unique_ptr<CScoreObject> Make(uint32_t, uint32_t id) {
    // The tag is left unnamed because T already settles the class; the parameter is there to fit
    // the table's function type. T must derive from CScoreObject, or the returned pointer does not
    // convert.
    return std::make_unique<T>(id);
}

// A new object of a class whose constructor also takes a kind, with kind 0.
template <class T>
std::unique_ptr<CScoreObject> MakeKind0(uint32_t, uint32_t id) {
    // Make cannot serve these classes, since it passes the id alone and their constructors also
    // want a kind.
    return std::make_unique<T>(id, 0);
}

// Needs its own maker because this class starts from its named first kind and not from a literal
// 0.
std::unique_ptr<CScoreObject> MakeTempoWord(uint32_t, uint32_t id) {
    return std::make_unique<CTempoSymbolChunk>(id, CTempoSymbolChunk::kFirstKind);
}

// A spanner of a kind: the kind comes from its record.
template <class T>
std::unique_ptr<CScoreObject> MakeKind(uint32_t, uint32_t id) {
    // The signature has no room for a kind and the object exists before its record is read, so 0
    // is just a starting value here. In MakeKind0 the same 0 is the default kind.
    return std::make_unique<T>(id, 0);
}

// The score record, drawn segments ('xxx~') and proxies are not in the object stream.
constexpr TObjectTag kObjectTags[] = {
    {"part", &Make<CPart>},
    {"staf", &Make<CStaff>},
    {"syst", &Make<CSystem>},
    {"meas", &Make<CMeasure>},
    {"vert", &Make<CVerticalEventChunk>},
    {"rest", &Make<CRestChunk>},
    {"stem", &Make<CStemChunk>},
    {"tstm", &Make<CTabulatureStemChunk>},
    {"note", &Make<CNoteChunk>},
    {"tnot", &Make<CTabulatureNoteChunk>},
    {"clef", &Make<CClefChunk>},
    {"kysg", &Make<CKeySignatureChunk>},
    {"tmsg", &Make<CTimeSignatureChunk>},
    {"brln", &Make<CBarlineChunk>},
    {"repe", &MakeKind0<CJumpChunk>},
    {"arpg", &MakeKind0<CArpeggioChunk>},
    {"text", &Make<CTextChunk>},
    {"guch", &Make<CGuitarChordChunk>},
    {"temk", &Make<CTempoMarkChunk>},
    {"temp", &MakeTempoWord},
    {"brth", &Make<CBreathChunk>},
    {"dyns", &MakeKind0<CDynaSymbolChunk>},
    {"expr", &Make<CExpressionChunk>},
    {"fing", &MakeKind0<CRehearsalChunk>},
    {"pedl", &MakeKind0<CPedalChunk>},
    {"ped^", &Make<CLongPedalStepChunk>},
    {"acc-", &MakeKind<CAccelerandoChunkData>},
    {"cre-", &MakeKind<CCrescendoChunkData>},
    {"dyn-", &MakeKind<CHairpinChunkData>},
    {"slu-", &Make<CSlurChunkData>},
    {"tie-", &Make<CTieChunkData>},
    {"al8-", &MakeKind<CAll8ChunkData>},
    {"bea-", &Make<CBeamChunkData>},
    {"gli-", &Make<CGlissChunkData>},
    {"tri-", &Make<CTrillChunkData>},
    {"tup-", &Make<CTupletChunkData>},
    {"oss-", &Make<COssiaChunkData>},
    {"tre-", &Make<CLongTremoloChunkData>},
    {"ped-", &MakeKind<CLongPedalChunkData>},
    {"acc[", &CLongChunkEnd::Make},
    {"acc]", &CLongChunkEnd::Make},
    {"cre[", &CLongChunkEnd::Make},
    {"cre]", &CLongChunkEnd::Make},
    {"dyn[", &CLongChunkEnd::Make},
    {"dyn]", &CLongChunkEnd::Make},
    {"slu[", &CLongChunkEnd::Make},
    {"slu]", &CLongChunkEnd::Make},
    {"al8[", &CLongChunkEnd::Make},
    {"al8]", &CLongChunkEnd::Make},
    {"tri[", &CLongChunkEnd::Make},
    {"tri]", &CLongChunkEnd::Make},
    {"tup[", &CLongChunkEnd::Make},
    {"tup]", &CLongChunkEnd::Make},
    {"oss[", &CLongChunkEnd::Make},
    {"oss]", &CLongChunkEnd::Make},
    {"bend", &Make<CPitchBendChunk>},
    {"chpr", &Make<CChanPressureChunk>},
    {"kepr", &Make<CKeyPressureChunk>},
    {"ctrl", &Make<CControlEvChunk>},
    {"meta", &MakeKind0<CMetaEvChunk>},
    {"pchg", &Make<CProgramChangeChunk>},
    {"sysx", &MakeKind0<CSysExEvChunk>},
};
// Adding or dropping a row breaks the build until this number is changed too, so the table cannot
// change size unnoticed. It counts rows only: a tag entered twice in place of another would still
// pass. Each tag is four characters, which with the closing zero fill the five of TObjectTag::tag.
static_assert(std::size(kObjectTags) == 62);

}  // namespace

// The row still holds a real function pointer, so a tag that is skipped can be told from an
// unknown one. Whoever calls a maker has to test the result for null before using it.
std::unique_ptr<CScoreObject> SkipByLength(uint32_t, uint32_t) { return nullptr; }

// The span views a constant array with static storage, so it stays valid for the whole run and
// nothing is copied.
std::span<const TObjectTag> ObjectTags() { return kObjectTags; }
