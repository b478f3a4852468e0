/*
 * Builds a five-staff test score entirely in one constructor, so an instance is ready for export
 * as soon as it exists. Staff setup comes first, then a loop writes the notes column by column,
 * and single symbols and barlines are added on top; spanners come after the notes they cover. The
 * edits that need a transaction share the one held by the score helper. Page layout is attached
 * and run near the end, and the destructor detaches it again.
 */
#pragma once

// A score built in code with every kind of symbol the MusicXML export writes, laid out on pages: the
// schema test exports it, and the MusicXML fuzz targets take its export as a seed.

#include <memory>

#include "layout/PageLayoutServices.h"
#include "score/containers/DrumKitMaps.h"
#include "score/containers/PageTemplates.h"
#include "score/symbols/ArticulationSet.h"
#include "score/symbols/BeamChunkData.h"
#include "score/symbols/ClefChunk.h"
#include "score/symbols/DynaSymbolChunk.h"
#include "score/symbols/GuitarChordChunk.h"
#include "score/symbols/JumpChunk.h"
#include "score/symbols/KeySignatureChunk.h"
#include "score/symbols/LyricSyllable.h"
#include "score/symbols/TabulatureNoteChunk.h"
#include "score/symbols/TabulatureStemChunk.h"
#include "score/symbols/TextChunk.h"
#include "score/symbols/TupletChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "tests/interchange/MusicXmlExportTestSupport.h"

namespace qvtest {

// A grand staff, a flute, a tablature and a percussion staff over twelve measures with every kind of
// symbol the export writes, laid out on pages of a few lines each.
class CRichScore {
public:
    static constexpr int kColumns = 12;
    // Staff indices run from 0 to 4: the grand staff is 0 and 1, the flute 2, the tablature 3 and
    // the percussion 4. Measure, Stem and Rest take the column first and the staff second.
    TExportScore score{5, kColumns};
    CPageLayoutServices services;

    CRichScore() {
        CUndoTransaction& d = score.direct;
        score.GrandStaff(0, 1);
        score.Staff(0)->SetName("PianoR");
        // The ampersand and angle brackets make the export escape them, as XML cannot hold them
        // raw in text.
        score.Staff(2)->SetName("Flute & <Alto>");
        score.Measure(0, 1)->ChangeStartClefKind(&d, CClefChunk::kBass);
        score.Measure(0, 3)->ChangeStartClefKind(&d, CClefChunk::kTablature);
        score.Measure(0, 4)->ChangeStartClefKind(&d, CClefChunk::kPercussion);
        for (int c = 0; c < kColumns; ++c) {
            score.Measure(c, 3)->SetLineCount(6);
            score.Column(c)->SetWidth(12000);
        }
        // Only staves 0 to 2 get a key; the tablature and percussion staves are left without one.
        for (int s = 0; s < 3; ++s) score.Measure(0, s)->SetKeySignature(&d, 2, CKeySignatureChunk::kFlats, false);
        score.Measure(6, 0)->SetKeySignature(&d, 3, CKeySignatureChunk::kSharps, false);
        score.Column(4)->SetTimeSignature(&d, 2, 0);
        // The map is edited in a local variable, so SetDrumKits has to hand it back to the staff.
        TDrumKitMaps kits = score.Staff(4)->GetDrumKits();
        kits.SetKey(5, Step(4), 38);
        score.Staff(4)->SetDrumKits(kits);

        for (int c = 0; c < kColumns; ++c) {
            // Column 8 gets no notes because it becomes the multi-measure rest below.
            if (c == 8) continue;
            // Upper staff: two voices, eighths beamed, a chord, lyrics.
            CStemChunk* a = score.Stem(c, 0, 0x0800, 0, 5, {4, 6});
            // After the position come the voice and the note value: 3 is a half, 4 a quarter and 5
            // an eighth.
            CStemChunk* b = score.Stem(c, 0, 0x1800, 0, 5, {5});
            CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&d, score.Staff(0));
            beam->AddStem(a);
            beam->AddStem(b);
            // Even columns hold a hyphenated first syllable and odd ones its end, so columns 0 and
            // 1 read "Glo-ri". With column 8 skipped, column 9 has a "ri" without its "Glo".
            a->GetVerticalEvent()->SetLyric(CLyricSyllable(c % 2 == 0 ? "Glo" : "ri", c % 2 == 0 ? '-' : ' ', 0), 0);
            score.Stem(c, 0, 0x0800, 1, 3, {0});
            score.Stem(c, 0, 0x3000, 0, 3, {3});
            score.Rest(c, 0, 0x5000, 1, 3);
            // Lower staff: a half note and a rest.
            score.Stem(c, 1, 0x0800, 0, 3, {2});
            score.Rest(c, 1, 0x4000, 0, 3);
            // Flute: a triplet of quarters and a half.
            score.Stem(c, 2, 0x0800, 0, 4, {4});
            score.Stem(c, 2, 0x1800, 0, 4, {5});
            score.Stem(c, 2, 0x2800, 0, 4, {6});
            score.Stem(c, 2, 0x4000, 0, 3, {7});
            // The range 0x0400 to 0x3000 takes in the quarters at 0x0800, 0x1800 and 0x2800 but
            // not the half at 0x4000. The stems must be there before RebuildMembers.
            CTupletChunkData* tuplet = CTupletChunkData::CreateTuplet(&d, score.Measure(c, 2), 0x0400, score.Measure(c, 2), 0x3000);
            tuplet->SetRatio(3, 2, "3");
            tuplet->RebuildMembers();
            // Tablature: two fretted notes.
            CVerticalEventChunk* event = score.Event(c, 3, 0x0800);
            auto* tabStem = static_cast<CTabulatureStemChunk*>(CTabulatureStemChunk::InsertInVoice(&d, event, 0, 2));
            // Fret 3 on one string and fret 0, the open string, on another.
            CTabulatureNoteChunk::InsertOnStem(&d, tabStem, 1)->SetParam(CTabulatureNoteChunk::kParamFret, 3);
            CTabulatureNoteChunk::InsertOnStem(&d, tabStem, 3)->SetParam(CTabulatureNoteChunk::kParamFret, 0);
            // Percussion: quarters on the middle line.
            for (int q = 0; q < 4; ++q) score.Stem(c, 4, 0x0800 + q * 0x1C00, 0, 4, {4});
        }
        score.Column(8)->SetMultiRestCount(3);
        // Grace chord, articulations, fermata, ties, slurs, trill.
        CStemChunk* grace = score.Stem(1, 2, 0x0400, 0, 5, {2, 4});
        // At 0x0400 the chord stands before the triplet's first note at 0x0800. The flag is set on
        // the vertical event, not on a single note.
        grace->GetVerticalEvent()->SetGrace(true);
        CStemChunk* marked = score.Stem(2, 0, 0x6000, 0, 4, {1});
        CArticulationSet set = marked->GetArticulations();
        set.Set(CArticulationSet::kStaccato, -1);
        set.Set(CArticulationSet::kAccent, 1);
        set.Set(CArticulationSet::kTurn, -1);
        set.Set(CArticulationSet::kOrnamentUpper, CNoteChunk::kFlat);
        set.Set(CArticulationSet::kBowing, 0xFE);
        set.Set(CArticulationSet::kTremolo, 2);
        // The Set calls above change only the local set; this puts it on the stem.
        marked->SetArticulations(set);
        marked->SetFermata(1);
        CStemChunk* tied = score.Stem(3, 1, 0x6000, 0, 4, {4});
        CStemChunk* target = score.Stem(4, 1, 0x6000, 0, 4, {4});
        // Both ends have the same step, as a tie needs, and both stems must exist before they are
        // joined.
        tied->GetNoteAt(0)->TieToDefaultCurve(&d, target->GetNoteAt(0), false);
        // The end at 0x4400 lies just past the half at 0x4000, so the slur reaches over the last
        // flute note of column 6.
        CSlurChunkData::CreateSlur(&d, score.Measure(5, 2), 0x0400, score.Measure(6, 2), 0x4400)->RefreshMembers();
        CTrillChunkData::CreateTrill(&d, score.Measure(7, 2), 0x0400, score.Measure(7, 2), 0x3000)->RefreshMembers();
        CAll8ChunkData::CreateOttava(&d, score.Measure(9, 2), 0x0400, score.Measure(10, 2), 0x3000, CAll8ChunkData::kAlta);
        CHairpinChunkData::CreateHairpin(&d, score.Measure(1, 0), 0x0800, score.Measure(2, 0), 0x3000,
                                         CDynamicsChunkData::kDecrescendo);
        CDynaSymbolChunk::CreateDynamics(&d, score.Measure(0, 0), 8, 0x0800);
        CTextChunk* text = CTextChunk::InsertText(&d, score.Measure(3, 0), 0x2000);
        text->SetText(CTextData("dolce\x80", 9));
        // Chord symbols over the grand staff.
        auto* chord = new CGuitarChordChunk(uint32_t(score.doc.GetIdCounter().Next()));
        chord->SetOwner(&score.doc);
        chord->SetChordName(0x82, 0x45, "maj", "9", nullptr);
        // Read after SetChordName, so that writing the data back cannot undo the name.
        CGuitarChunkData data = chord->GetChord();
        data.frame = 0x60;
        data.position = 3;
        chord->SetChord(data);
        chord->SetPosition(0x0900);
        // The measure takes ownership here; until then the chord is a bare pointer.
        score.Measure(5, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(chord));
        // Barlines: a repeat with two endings, a final barline, jump marks.
        score.Column(2)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kStartRepeat);
        score.Column(5)->GetBarline(true)->SetEndings(0b01);
        // GetBarline(true) is the barline that opens a column. The one before column 6 therefore
        // does three jobs: it closes the first ending, ends the repeat begun at column 2 and opens
        // the second ending, which closes before column 7.
        score.Column(6)->GetBarline(true)->SetEndings(0b10);
        score.Column(6)->GetBarline(true)->SetEndingCloses(true);
        score.Column(6)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kEndRepeat);
        score.Column(7)->GetBarline(true)->SetEndingCloses(true);
        // No column follows the last one, so its closing barline is reached with false.
        score.Column(kColumns - 1)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kFinal);
        for (int kind : {1, 6, 8, 12}) {
            score.Column(9)->GetBarline(true)->AddJump(std::make_unique<CJumpChunk>(uint32_t(score.doc.GetIdCounter().Next()), kind));
        }
        // Pages of four lines of three measures.
        CPageTemplates templates;
        CPageFormat format;
        // Columns are 12000 wide, so three take 36000 of this width, while a fourth would need
        // 48000.
        format.width = 40000;
        format.height = 100000;
        templates.SetDefaultFormat(CPageTemplates::kSlotCentred, format);
        templates.layoutMode = 1;
        score.manager->GetPart()->SetPageTemplates(templates);
        // The services must be attached before UpdateLayout, and the page templates set before
        // both.
        score.Score()->AttachLayout(&services);
        score.manager->GetPart()->UpdateLayout();
        for (int c = 0; c < kColumns; ++c) score.Column(c)->GetBarline(true)->SetMeasureNumber(c + 1);
    }
    // Members are destroyed in reverse order, services before score, so the score has to let go of
    // the services first.
    ~CRichScore() { score.Score()->AttachLayout(nullptr); }
};

}  // namespace qvtest
