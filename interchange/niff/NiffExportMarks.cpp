// The NIFF export of a staff's marks and the spanners written beside its stems: trills, crescendo
// words, octave signs, tempo marks and words, pedal marks, fingerings, jumps, chord symbols with
// their grids, and texts.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "interchange/niff/NiffExport.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/text/TextChunk.h"

namespace {

// Turns the mark and spanner records of the walker's current staff into chunks on m_root, with
// tags for place, width, visibility and identity. The writers measure from m_symbolRef and
// m_height, so both must be set for the current event beforehand. A trill or tempo-change anchor
// that lies nearer to what follows is parked in a pending list and written by the matching flush
// once the export has moved on. m_ids ties the start of a line spanner to its end, by spanner
// pointer. A false result means that a chunk or tag could not be added, or that a crescendo word
// had an unknown kind.
constexpr int kTrillOneNote = 7;
constexpr int kTrillLine = 10;
constexpr int32_t kTrillAbove = 0x8800600;
constexpr int kJumpLogical = 6;

// Kinds 0 to 12 of a jump.
constexpr int kJumpCodes[] = {0, 20, 21, 12, 13, 17, 1, 16, 2, 19, 7, 11, 15};

// Indexed by the kind of a tempo symbol. WriteMark takes its upper bound from the size of this
// table, so a word appended here becomes reachable without another change.
const char* const kTempoWords[] = {"", "Lento", "Largo", "Adagio", "Andante", "Allegro", "Allegretto", "Presto",
                                   "Prestissimo", "a tempo"};

const char* TempoChangeText(int32_t kind) {
    switch (kind) {
    case 3: return "accel.";
    case 4: return "decel.";
    case 9: return "rit.";
    default: return "";
    }
}

// Beam and tuplet records name a stem as their chunk too. Without the test on the kind, one stem
// would be met several times in the searches for the next stem.
bool IsStemRecord(const CFinSymbolRecord& record) {
    return record.kind == CFinSymbolRecord::kChunk && dynamic_cast<const CStemChunk*>(record.chunk) != nullptr;
}

// Grace events are passed over, so a tempo word is measured against the next main event and not
// against a grace note before it.
bool IsEventRecord(const CFinSymbolRecord& record) {
    const auto* event = dynamic_cast<const CVerticalEventChunk*>(record.chunk);
    return record.kind == CFinSymbolRecord::kChunk && event != nullptr && !event->IsGrace();
}

// Keeps the low four bits, which lets callers pass a shifted word without masking it first: 0x51
// gives '1', and 16 gives '0'.
char HexDigit(int value) { return "0123456789ABCDEF"[value & 0x0F]; }

}  // namespace

// ----- the chunks that carry a string, in the short or long form of the file -----

niff::chunk* CEMF_FIN::AddTextChunk(int32_t text) {
    if (m_long) {
        niff::chk_lText* made = m_root->AddlText();
        if (made != nullptr) made->SetText(text);
        return made;
    }
    niff::chk_Text* made = m_root->AddText();
    if (made != nullptr) made->SetText(text);
    return made;
}

niff::chunk* CEMF_FIN::AddChordSymbolChunk(int32_t text) {
    if (m_long) {
        niff::chk_lChordSymbol* made = m_root->AddlChordSymbol();
        if (made != nullptr) made->SetText(text);
        return made;
    }
    niff::chk_ChordSymbol* made = m_root->AddChordSymbol();
    if (made != nullptr) made->SetText(text);
    return made;
}

// Serves metronome marks and words alike: a mark passes -1 as text with its beat fraction and
// rate, while a word passes its string with three zeros.
niff::chunk* CEMF_FIN::AddTempoChunk(int32_t text, int num, int den, int beatsPerMinute) {
    if (m_long) {
        niff::chk_lTempo* made = m_root->AddlTempo();
        if (made != nullptr) made->Set(text, num, den, beatsPerMinute);
        return made;
    }
    niff::chk_Tempo* made = m_root->AddTempo();
    if (made != nullptr) made->Set(text, num, den, beatsPerMinute);
    return made;
}

// ----- trills -----

int32_t CEMF_FIN::SpannerRight(const CLongChunkData* spanner, const CFinLayoutWalker::TRect& start) const {
    // The line's end: its closing barline, the last record but the jumps that follow it.
    const int32_t lineEnd = m_walker.GetRecordPosition(m_walker.GetRecordCount() - 1, kUnits);
    // An end anchor that lies on another line is not among this line's records, so the spanner
    // then runs to the line's end.
    const int end = m_walker.FindRecord(spanner->GetEndAnchor());
    const int32_t right = std::max(start.right, end >= 0 ? m_walker.GetRecordPosition(end, kUnits) : lineEnd);
    // Clamped to the line's end first and to the start's left edge last, so a width taken from the
    // result is not negative. With a start from 100 to 140, an end anchor at 900 and a line end at
    // 800, the result is 800.
    return std::max(std::min(right, lineEnd), start.left);
}

// Decides whether a trill's start or end belongs to the stem just written or to the next one on
// the line, and either writes it now or parks it for FlushTrills. Dropping an anchor that has no
// stem to hang on counts as success.
bool CEMF_FIN::WriteTrillAnchor(int index) {
    const CFinSymbolRecord& record = *m_walker.GetRecord(index);
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    const int next = m_walker.FindNextRecord(IsStemRecord, index);
    const int32_t lastLeft = m_lastStemRecord >= 0 ? m_walker.GetRecordRect(m_lastStemRecord, kUnits).left : 0;
    const int32_t nextLeft = next >= 0 ? m_walker.GetRecordRect(next, kUnits).left : 0;
    TPendingTrill trill{static_cast<const CTrillChunkData*>(record.spanner),
                        record.kind == CFinSymbolRecord::kTrillStart, rect.left, rect.right};
    if (trill.start) {
        // The trill's line reaches its end anchor on this line, or the line's end.
        trill.right = SpannerRight(trill.trill, rect);
    }
    bool waits = false;
    if (trill.start) {
        if (next < 0) {
            // Nothing follows: for the last stem, or dropped when there is none.
            if (m_lastStem == nullptr) return true;
        } else {
            // The nearer stem wins, and a tie goes to the one already written. With the last stem
            // at 100, the trill at 180 and the next stem at 220, 40 is less than 80 and the trill
            // waits.
            waits = m_lastStem == nullptr || nextLeft - rect.left < rect.left - lastLeft;
        }
    } else {
        // A one-note trill has no end to write.
        if (m_ids.find(trill.trill) == m_ids.end()) return true;
        // An end is measured from its right edge, where a start uses its left edge. With no stem
        // on either side, the end is dropped below.
        waits = next >= 0 && (m_lastStem == nullptr || nextLeft - rect.right < rect.right - lastLeft);
        if (!waits && m_lastStem == nullptr) return true;
    }
    if (waits) {
        m_pendingTrills.push_back(trill);
        return true;
    }
    return WriteTrill(trill);
}

// WriteTrill reads m_lastStem and m_lastStemRecord, so these must already name the stem the parked
// trills waited for.
bool CEMF_FIN::FlushTrills() {
    std::vector<TPendingTrill> waiting;
    // The member list is emptied before writing, so a failure midway does not leave trills behind
    // to be written twice.
    waiting.swap(m_pendingTrills);
    for (const TPendingTrill& trill : waiting) {
        if (!WriteTrill(trill)) return false;
    }
    return true;
}

// Writes an end as a line ornament carrying the ID of its start. A start becomes either a one-note
// shape, without ID or width, or a line whose ID is kept in m_ids for the end, followed by an
// accidental if the trill has one.
bool CEMF_FIN::WriteTrill(const TPendingTrill& pending) {
    niff::finscore& root = *m_root;
    const CTrillChunkData* trill = pending.trill;
    niff::chk_Ornament* made = root.AddOrnament();
    if (made == nullptr) return false;
    if (!pending.start) {
        made->SetShape(kTrillLine);
        const auto found = m_ids.find(trill);
        if (found == m_ids.end()) return true;
        const bool ok = root.AddTagID(made, found->second) != nullptr;
        m_ids.erase(found);
        return ok;
    }
    // One note when no stem of a later event of the line starts before the trill's right edge.
    const CVerticalEventChunk* event = m_lastStem != nullptr ? m_lastStem->GetVerticalEvent() : nullptr;
    int later = m_lastStemRecord;
    while ((later = m_walker.FindNextRecord(IsStemRecord, later)) >= 0) {
        const auto* stem = static_cast<const CStemChunk*>(m_walker.GetRecordChunk(later));
        // Further stems of the same event sound together with the trilled one, so they do not
        // count as a later note.
        if (stem->GetVerticalEvent() != event) break;
    }
    // A later stem exactly at the right edge still leaves a one-note trill: with the edge at 500,
    // a stem at 500 gives the single shape and one at 499 gives the line.
    const bool oneNote = later < 0 || m_walker.GetRecordRect(later, kUnits).left >= pending.right;
    if (oneNote) {
        made->SetShape(kTrillOneNote);
    } else {
        made->SetShape(kTrillLine);
        const int16_t id = NewId();
        m_ids[trill] = id;
        if (root.AddTagWidth(made, std::max(pending.right - pending.left, 0)) == nullptr ||
            root.AddTagNumNodes(made, 2) == nullptr || root.AddTagID(made, id) == nullptr) {
            return false;
        }
    }
    if (Hidden(made, trill->IsHidden()) == nullptr) return false;
    // The threshold itself falls on the side of 1; a base position one lower gives 2.
    if (root.AddTagLogPlace(made, 0, trill->GetBasePosition() < kTrillAbove ? 2 : 1, 0) == nullptr) return false;
    // -1 stands for no accidental, because 0 is itself a shape and serves the values not listed
    // below.
    int shape = -1;
    switch (trill->GetAccidental()) {
    case 0: break;
    case 8: shape = 3; break;
    case 32: shape = 2; break;
    case 128: shape = 4; break;
    default: shape = 0; break;
    }
    if (shape < 0) return true;
    niff::chk_Accidental* accidental = root.AddAccidental();
    if (accidental == nullptr) return false;
    accidental->SetShape(shape);
    // The override anchors the accidental to the ornament chunk, so it has to be added after the
    // ornament.
    return root.AddTagSmallSize(accidental) != nullptr &&
           root.AddTagAnchorOvr(accidental, niff::FourCC("ornm")) != nullptr &&
           root.AddTagLogPlace(accidental, 0, 1, 0) != nullptr;
}

// ----- spanners written as marks -----

bool CEMF_FIN::WriteCrescendoWord(int index) {
    const CLongChunkData* word = m_walker.GetRecord(index)->spanner;
    const int32_t kind = word->GetKind();
    // Another kind fails the export here, whereas WriteMark passes over a chunk it does not know.
    if (kind != 1 && kind != 2) return false;
    niff::chk_Dynamic* made = m_root->AddDynamic();
    if (made == nullptr) return false;
    made->SetCode(kind == 1 ? 17 : 19);
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    return Place(made, rect.left - m_symbolRef, rect.bottom - m_height) != nullptr &&
           Hidden(made, word->IsHidden()) != nullptr;
}

bool CEMF_FIN::WriteOctaveSign(int index) {
    niff::finscore& root = *m_root;
    const CFinSymbolRecord& record = *m_walker.GetRecord(index);
    const CLongChunkData* sign = record.spanner;
    const auto add = [&](int octaves, int side, int type, int32_t text) -> niff::chunk* {
        if (m_long) {
            niff::chk_lOctaveSign* made = root.AddlOctaveSign();
            if (made != nullptr) made->Set(octaves, side, type, text);
            return made;
        }
        niff::chk_OctaveSign* made = root.AddOctaveSign();
        if (made != nullptr) made->Set(octaves, side, type, text);
        return made;
    };
    if (record.kind == CFinSymbolRecord::kOctaveEnd) {
        niff::chunk* made = add(0, 0, 0, -1);
        if (made == nullptr) return false;
        const auto found = m_ids.find(sign);
        // An end whose start left no ID is still written, with -1 in the tag.
        const bool ok = root.AddTagID(made, found != m_ids.end() ? found->second : -1) != nullptr;
        if (found != m_ids.end()) m_ids.erase(found);
        return ok;
    }
    const bool above = sign->GetKind() == 5;
    niff::chunk* made = add(1, above ? 1 : 2, 1, AddString(above ? "8va" : "8vb"));
    if (made == nullptr) return false;
    const int16_t id = NewId();
    // Stored until the end record is met, which may be on a later line; the end branch above
    // removes it.
    m_ids[sign] = id;
    CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    rect.right = SpannerRight(sign, rect);
    return root.AddTagID(made, id) != nullptr && Place(made, rect.left - m_symbolRef, rect.bottom - m_height) != nullptr &&
           root.AddTagWidth(made, rect.right - rect.left) != nullptr && root.AddTagNumNodes(made, 2) != nullptr &&
           Hidden(made, sign->IsHidden()) != nullptr;
}

// Compares the distance to the next main event with the distance to m_symbolRef. With the
// reference at 100, the word at 170 and the next event at 200, 30 is less than 70 and the word
// waits; a tie is written at once.
bool CEMF_FIN::WriteTempoChangeAnchor(int index) {
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    const TPendingWord word{m_walker.GetRecord(index)->spanner, rect};
    const int next = m_walker.FindNextRecord(IsEventRecord, index);
    if (next >= 0) {
        const int32_t eventLeft = m_walker.GetRecordRect(next, kUnits).left;
        if (std::abs(eventLeft - rect.left) < std::abs(rect.left - m_symbolRef)) {
            m_pendingTempoChanges.push_back(word);
            return true;
        }
    }
    return WriteTempoChange(word);
}

bool CEMF_FIN::FlushTempoChanges() {
    std::vector<TPendingWord> waiting;
    waiting.swap(m_pendingTempoChanges);
    for (const TPendingWord& word : waiting) {
        if (!WriteTempoChange(word)) return false;
    }
    return true;
}

bool CEMF_FIN::WriteTempoChange(const TPendingWord& word) {
    niff::chunk* made = AddTempoChunk(AddString(TempoChangeText(word.spanner->GetKind())), 0, 0, 0);
    // The offset is taken from m_symbolRef at the time of writing, so a parked word is placed
    // relative to the event at which it is flushed, though its rectangle was measured earlier.
    return Place(made, word.rect.left - m_symbolRef, word.rect.bottom - m_height) != nullptr &&
           Hidden(made, word.spanner->IsHidden()) != nullptr;
}

// ----- marks -----

bool CEMF_FIN::WriteMark(int index) {
    niff::finscore& root = *m_root;
    const CChunk* chunk = m_walker.GetRecordChunk(index);
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    const auto placed = [&](niff::chunk* made) {
        return Place(made, rect.left - m_symbolRef, rect.bottom - m_height) != nullptr &&
               Hidden(made, chunk->IsHidden()) != nullptr;
    };
    if (const auto* mark = dynamic_cast<const CTempoMarkChunk*>(chunk)) {
        int32_t num = 0, den = 1;
        mark->GetBeatFraction(num, den);
        return placed(AddTempoChunk(-1, num, den, mark->GetBeatsPerMinute()));
    }
    if (const auto* word = dynamic_cast<const CTempoSymbolChunk*>(chunk)) {
        // Kinds outside the table take its nearest end: with ten entries, 12 becomes 9, "a tempo",
        // and -3 becomes 0.
        const int32_t kind = std::clamp<int32_t>(word->GetKind(), 0, int32_t(std::size(kTempoWords)) - 1);
        return placed(AddTempoChunk(AddString(kTempoWords[kind]), 0, 0, 0));
    }
    if (const auto* pedal = dynamic_cast<const CPedalChunk*>(chunk)) {
        niff::chk_PedalPiano* made = root.AddPedalPiano();
        if (made != nullptr) made->SetCode(pedal->GetKind() == 1 ? 1 : 2);
        return placed(made);
    }
    if (const auto* fingering = dynamic_cast<const CRehearsalChunk*>(chunk)) {
        niff::chk_Fingering* made = root.AddFingering();
        if (made == nullptr) return false;
        // Chunk kinds count from 0 and the shapes written from 1, so kind 0 gives shape 1.
        made->SetShape(fingering->GetKind() + 1);
        return root.AddTagAnchorOvr(made, niff::kTimeSlice) != nullptr && placed(made);
    }
    if (const auto* jump = dynamic_cast<const CJumpChunk*>(chunk)) {
        const int32_t kind = jump->GetKind();
        niff::chk_RepeatSign* made = root.AddRepeatSign();
        if (made == nullptr) return false;
        made->Set(kind >= 0 && kind < int32_t(std::size(kJumpCodes)) ? kJumpCodes[kind] : 0, kJumpLogical);
        // A jump is placed by its record position and top edge, unlike the other marks here, which
        // use the left and bottom edges.
        return Place(made, m_walker.GetRecordPosition(index, kUnits) - m_symbolRef, rect.top - m_height) != nullptr &&
               Hidden(made, jump->IsHidden()) != nullptr;
    }
    if (const auto* chord = dynamic_cast<const CGuitarChordChunk*>(chunk)) return WriteGuitarChord(index, *chord);
    if (const auto* text = dynamic_cast<const CTextChunk*>(chunk)) return WriteText(index, *text);
    return true;
}

// Without a frame the chord is a symbol anchored to the time slice. With one, the grid takes the
// chord's position and the symbol is anchored to the grid, so the grid must be added first.
bool CEMF_FIN::WriteGuitarChord(int index, const CGuitarChordChunk& chord) {
    niff::finscore& root = *m_root;
    std::string name = chord.FormatName();
    // Replaces each lowercase b in this local copy of the name, so "Bb7" is written as "B@7"; the
    // capital B stays.
    std::replace(name.begin(), name.end(), 'b', '@');
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    const CGuitarChunkData& data = chord.GetChord();
    if (data.frame == 0) {
        niff::chunk* made = AddChordSymbolChunk(AddString(name));
        return made != nullptr && root.AddTagAnchorOvr(made, niff::kTimeSlice) != nullptr &&
               Place(made, rect.left - m_symbolRef, rect.bottom - m_height) != nullptr &&
               Hidden(made, chord.IsHidden()) != nullptr;
    }
    const int frets = data.GetRowCount();
    const int strings = data.GetStringCount();
    std::string grid;
    // One character per string, in string order. With m_ffin set, a muted string, markers in rows
    // 3, 2, 0 and 1, and a bare string give "A32910". Without m_ffin, a muted string is written
    // '0' like a bare one.
    for (int s = 0; s < strings; ++s) {
        const uint16_t w = data.strings[size_t(s)];
        if (m_ffin && (w & CGuitarChunkData::kMuted) != 0) {
            grid += 'A';
        } else if ((w & CGuitarChunkData::kMarker) != 0 && (w & CGuitarChunkData::kMuted) == 0) {
            const int fret = w & CGuitarChunkData::kRowMask;
            grid += fret == 0 ? '9' : HexDigit(fret);
        } else {
            grid += '0';
        }
    }
    if (m_ffin) {
        for (int s = 0; s < strings; ++s) {
            const uint16_t w = data.strings[size_t(s)];
            if ((w & CGuitarChunkData::kBarre) == 0) continue;
            // A barre adds a backslash and three digits: its string index, its end and its row.
            // One from string 0 to 5 in row 1 adds "\051".
            grid += '\\';
            grid += HexDigit(s);
            grid += HexDigit(w >> CGuitarChunkData::kBarreEndShift);
            grid += HexDigit(w >> CGuitarChunkData::kBarreRowShift);
        }
        // A position of 1 or less adds nothing; position 5 adds "/5".
        if (data.GetPositionFret() > 1) {
            grid += '/';
            grid += HexDigit(data.GetPositionFret());
        }
    }
    std::transform(grid.begin(), grid.end(), grid.begin(), [](char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch; });
    niff::chunk* frame = nullptr;
    if (m_long) {
        niff::chk_lGuitarGrid* made = root.AddlGuitarGrid();
        if (made != nullptr) made->Set(frets, strings, AddString(grid));
        frame = made;
    } else {
        niff::chk_GuitarGrid* made = root.AddGuitarGrid();
        if (made != nullptr) made->Set(frets, strings, AddString(grid));
        frame = made;
    }
    if (Place(frame, rect.left - m_symbolRef, rect.bottom - m_height) == nullptr || Hidden(frame, chord.IsHidden()) == nullptr) {
        return false;
    }
    niff::chunk* made = AddChordSymbolChunk(AddString(name));
    return made != nullptr && root.AddTagAnchorOvr(made, niff::FourCC("gtgr")) != nullptr &&
           Hidden(made, chord.IsHidden()) != nullptr;
}

bool CEMF_FIN::WriteText(int index, const CTextChunk& text) {
    niff::finscore& root = *m_root;
    const CTextData& data = text.GetText();
    const int32_t lines = data.GetLineCount();
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    // Spreads the lines evenly inside the rectangle. From top 100 to bottom 400, two lines give a
    // step of 100 and heights of 200 and 300. The added 1 also keeps the divisor from being zero
    // for a text without lines, which writes nothing and succeeds.
    const int32_t step = (rect.bottom - rect.top) / (lines + 1);
    for (int32_t i = 0; i < lines; ++i) {
        niff::chunk* made = AddTextChunk(AddString(data.GetLine(i)));
        if (Hidden(made, text.IsHidden()) == nullptr ||
            Place(made, rect.left - m_symbolRef, rect.top + (i + 1) * step - m_height) == nullptr) {
            return false;
        }
        // A negative style means no font tag for the line.
        if (data.GetStyle() >= 0 && root.AddTagFontID(made, data.GetStyle()) == nullptr) return false;
    }
    return true;
}
