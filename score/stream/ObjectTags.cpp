#include "score/stream/ObjectTags.h"

#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/BarlineChunk.h"
#include "score/symbols/ClefChunk.h"
#include "score/symbols/GuitarChordChunk.h"
#include "score/symbols/JumpChunk.h"
#include "score/symbols/KeySignatureChunk.h"
#include "score/symbols/NoteChunk.h"
#include "score/symbols/RestChunk.h"
#include "score/symbols/StemChunk.h"
#include "score/symbols/TabulatureNoteChunk.h"
#include "score/symbols/TabulatureStemChunk.h"
#include "score/symbols/TextChunk.h"
#include "score/symbols/TimeSignatureChunk.h"
#include "score/symbols/VerticalEventChunk.h"

namespace {

// A new object of the class with the id and the class defaults.
template <class T>
std::unique_ptr<CScoreObject> Make(uint32_t, uint32_t id) {
    return std::make_unique<T>(id);
}

std::unique_ptr<CScoreObject> MakeJump(uint32_t, uint32_t id) { return std::make_unique<CJumpChunk>(id, 0); }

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
    {"repe", &MakeJump},
    {"arpg", &SkipByLength},
    {"text", &Make<CTextChunk>},
    {"guch", &Make<CGuitarChordChunk>},
    {"temk", &SkipByLength},
    {"temp", &SkipByLength},
    {"brth", &SkipByLength},
    {"dyns", &SkipByLength},
    {"expr", &SkipByLength},
    {"fing", &SkipByLength},
    {"pedl", &SkipByLength},
    {"ped^", &SkipByLength},
    {"acc-", &SkipByLength},
    {"cre-", &SkipByLength},
    {"dyn-", &SkipByLength},
    {"slu-", &SkipByLength},
    {"tie-", &SkipByLength},
    {"al8-", &SkipByLength},
    {"bea-", &SkipByLength},
    {"gli-", &SkipByLength},
    {"tri-", &SkipByLength},
    {"tup-", &SkipByLength},
    {"oss-", &SkipByLength},
    {"tre-", &SkipByLength},
    {"ped-", &SkipByLength},
    {"acc[", &SkipByLength},
    {"acc]", &SkipByLength},
    {"cre[", &SkipByLength},
    {"cre]", &SkipByLength},
    {"dyn[", &SkipByLength},
    {"dyn]", &SkipByLength},
    {"slu[", &SkipByLength},
    {"slu]", &SkipByLength},
    {"al8[", &SkipByLength},
    {"al8]", &SkipByLength},
    {"tri[", &SkipByLength},
    {"tri]", &SkipByLength},
    {"tup[", &SkipByLength},
    {"tup]", &SkipByLength},
    {"oss[", &SkipByLength},
    {"oss]", &SkipByLength},
    {"bend", &SkipByLength},
    {"chpr", &SkipByLength},
    {"kepr", &SkipByLength},
    {"ctrl", &SkipByLength},
    {"meta", &SkipByLength},
    {"pchg", &SkipByLength},
    {"sysx", &SkipByLength},
};
static_assert(std::size(kObjectTags) == 62);

}  // namespace

std::unique_ptr<CScoreObject> SkipByLength(uint32_t, uint32_t) { return nullptr; }

std::span<const TObjectTag> ObjectTags() { return kObjectTags; }
