#pragma once

#include <cstdint>

// The NIFF file: a big-endian RIFF ("RIFX") form of chunks, lists and tags.
namespace niff {

// A chunk id as the four characters read in order, first in the high byte.
constexpr uint32_t FourCC(const char (&id)[5]) {
    return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 | uint32_t(uint8_t(id[2])) << 8 |
           uint32_t(uint8_t(id[3]));
}

// Chunk and list ids.
constexpr uint32_t kRifx = FourCC("RIFX");
constexpr uint32_t kFormNiff = FourCC("NIFF");
constexpr uint32_t kFormFfin = FourCC("FFIN");
constexpr uint32_t kList = FourCC("LIST");
constexpr uint32_t kSetup = FourCC("setp");
constexpr uint32_t kData = FourCC("data");
constexpr uint32_t kParts = FourCC("prts");
constexpr uint32_t kFonts = FourCC("fnts");
constexpr uint32_t kInfo = FourCC("INFO");
constexpr uint32_t kPageList = FourCC("page");
constexpr uint32_t kSystemList = FourCC("syst");
constexpr uint32_t kStaffList = FourCC("staf");
constexpr uint32_t kGroupList = FourCC("grup");
constexpr uint32_t kNiffInfo = FourCC("nnfo");
constexpr uint32_t kLengthTable = FourCC("clt ");
constexpr uint32_t kStringTable = FourCC("stbl");
constexpr uint32_t kPart = FourCC("part");
constexpr uint32_t kFont = FourCC("fntd");
constexpr uint32_t kSoftware = FourCC("ISFT");
constexpr uint32_t kPageHeader = FourCC("pghd");
constexpr uint32_t kSystemHeader = FourCC("syhd");
constexpr uint32_t kStaffHeader = FourCC("sthd");
constexpr uint32_t kTimeSlice = FourCC("tmsl");
constexpr uint32_t kStem = FourCC("stem");

// Tag ids.
enum ETag : int {
    kTagAbsPlace = 1,
    kTagAlterEnd = 2,
    kTagAnchorOvr = 3,
    kTagBezierIn = 5,
    kTagBezierOut = 6,
    kTagFontId = 13,
    kTagGraceNote = 14,
    kTagHeight = 17,
    kTagId = 18,
    kTagInvisible = 19,
    kTagLogPlace = 22,
    kTagLyricVOff = 23,
    kTagMEndSys = 25,
    kTagMStartSys = 26,
    kTagNumFlags = 27,
    kTagNumNodes = 28,
    kTagStaffLines = 29,
    kTagPartId = 32,
    kTagRefPointOvr = 33,
    kTagRestNumeral = 35,
    kTagSlashed = 37,
    kTagSmallSize = 38,
    kTagStaffName = 41,
    kTagTieDir = 44,
    kTagTupletDes = 45,
    kTagVoiceId = 47,
    kTagWidth = 48,
    kTagMultiSPart = 160,
    kTagSPartId = 161,
};

// Chunk kinds (0: not a kind the reader knows).
enum EChunkKind : int {
    kKindNone = 0,
    kKindPageHeader,
    kKindSystemHeader,
    kKindStaffHeader,
    kKindBarline,
    kKindClef,
    kKindTime,
    kKindKey,
    kKindStem,
    kKindNote,
    kKindTimeSlice,
    kKindRest,
    kKindBeam,
    kKindSlur,
    kKindTie,
    kKindAccidental,
    kKindDot,
    kKindArticulation,
    kKindOrnament,
    kKindRepeat,
    kKindDynamic,
    kKindHairpin,
    kKindTremolo,
    kKindTuplet,
    kKindArpeggio,
    kKindFingering,
    kKindGlissando,
    kKindGuitarTab,
    kKindPortamento,
    kKindChordSymbol,
    kKindFiguredBass,
    kKindParenthesis,
    kKindPedalOrgan,
    kKindText,
    kKindTempo,
    kKindAltGraphic,
    kKindPedalPiano,
    kKindLyric,
    kKindOctave,
    kKindGuitarGrid,
    kKindUser,
};

// The graphical code of a repeat sign's dots, and the rest shape that stands for a breath mark.
constexpr int kRepeatDots = 10;
constexpr int kBreathShape = 14;

// The shape byte of an ending bracket: where an ending starts (its numbers in AlterEnd tags) and
// where one stops.
constexpr int kEndingStartShape = 1;
constexpr int kEndingStopShape = 2;

// Time-slice types.
constexpr int kSliceMeasureStart = 1;
constexpr int kSliceEvent = 2;

// Standard units of the information chunk, and the absolute units each gives when the file leaves
// them 0.
enum EStandardUnits : int { kUnitsNone = 0, kUnitsInches = 1, kUnitsCentimetres = 2, kUnitsPoints = 3 };

// The length-table entry of a part description in each layout of string offsets.
constexpr int32_t kPartLengthShort = 10;
constexpr int32_t kPartLengthLong = 14;

}  // namespace niff
