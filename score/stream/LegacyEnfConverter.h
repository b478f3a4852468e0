#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "score/stream/LegacyRecord.h"
#include "score/stream/ObjectList.h"

class CArpeggioChunk;
class CBarlineChunk;
class CBeamChunkData;
class CLongChunkEnd;
class CLongChunkData;
class CLongPedalChunkData;
class CEnfReader;
class CMeasure;
class CMeasureChunk;
class CObjectIdCounter;
class CPart;
class CScore;
class CScoreObject;
class CStaff;
class CStemChunk;
class CNoteChunk;
class CSystem;
class CTieChunkData;
class CVerticalEventChunk;

// Turns a score file older than version 512 (parts, pages, lines of music and staff rows with
// symbols in page coordinates) into an object list with reference ids and the part-id table, which
// the loader then links like a freshly read object stream.
class CLegacyEnfConverter {
public:
    static constexpr int kMaxStaffSizes = 16;

    CLegacyEnfConverter(CEnfReader& reader, CScore& score, TObjectList& list, std::vector<uint32_t>& partIds);
    ~CLegacyEnfConverter();
    CLegacyEnfConverter(const CLegacyEnfConverter&) = delete;
    CLegacyEnfConverter& operator=(const CLegacyEnfConverter&) = delete;

    // False, with a description in error when given, when the file is damaged; the objects made so
    // far are deleted then.
    static bool Run(CEnfReader& reader, CScore& score, TObjectList& list, std::vector<uint32_t>& partIds,
                    std::string* error);
    bool Run(std::string* error);

    // Records and text pool.
    void ReadTextStyles();
    void ReadRowBlock(int32_t dpi);
    void GetPoolText(int32_t offset, uint16_t version, std::string& text, int32_t& style) const;
    void GetPoolLyrics(int32_t offset, std::vector<std::string>& syllables, std::vector<char>& separators) const;
    int32_t NumberMeasures();
    void FreeRecords();
    const std::vector<std::unique_ptr<CLegacyRecord>>& GetRecords() const { return m_records; }
    int32_t GetRowTotal() const { return m_rowTotal; }

    // Structure.
    void ConvertPart();
    void ConvertLine(int32_t dpi);
    void BuildColumns(int32_t dpi);
    void ConvertRow(int32_t row, int32_t space, int32_t dpi);
    // Column of the current line holding x, and x's offset in it; -1 when the line has no columns.
    int32_t FindColumn(int32_t x, int32_t& offset) const;
    // The measure of the row in the column holding x (null when there is none) and x's position.
    CMeasure* XToMeasurePosition(int32_t row, int32_t x, int32_t& position) const;
    // A position held to the range the symbols' reader allows, a repair noted when it was not.
    int32_t CheckedPosition(int32_t position) const;
    // Duration codes, dots and accidentals held to what their readers allow.
    int32_t CheckedDurationCode(int32_t code) const;
    int32_t CheckedDots(int32_t dots) const;
    uint8_t CheckedAccidental(int32_t accidental) const;
    CScoreObject* FindObjectById(uint32_t id) const;
    // The current line's column widths, for tests.
    const std::vector<int32_t>& GetColumnWidths() const { return m_widths; }

private:
    struct TLine;
    struct TEvent {
        CVerticalEventChunk* event = nullptr;
        CMeasure* measure = nullptr;
        CSystem* column = nullptr;
        int32_t position = 0;
    };

    uint32_t NextId();
    template <class T, class... Args>
    T* Make(Args&&... args);
    bool Fail(const std::string& reason);
    void SkipBytes(int n);
    void SkipOldTable();
    // Sets position and measure link of a chunk at x; false when x finds no measure.
    bool Place(CMeasureChunk* chunk, int32_t row, int32_t x);
    int32_t& Leading(int32_t row, int32_t column);
    int32_t Height(int32_t y) const;
    void ConvertRecord(int32_t row, const CLegacyRecord& record);
    void ConvertClef(int32_t row, const CLegacyRecord& record);
    void ConvertKeySignature(int32_t row, const CLegacyRecord& record);
    void ConvertTimeSignature(int32_t row, const CLegacyRecord& record);
    void ConvertVerticalEvent(int32_t row, const CLegacyRecord& record);
    void ConvertStem(int32_t row, const CLegacyRecord& record);
    void ConvertNote(const CLegacyRecord& record);
    void ConvertTieBegin(int32_t row, const CLegacyRecord& record);
    void ConvertTieEnd(const CLegacyRecord& record);
    void ConvertBeam(int32_t row, const CLegacyRecord& record);
    void ConvertBeamMember(const CLegacyRecord& record);
    void ConvertTuplet(int32_t row, const CLegacyRecord& record);
    void ConvertTupletEnd(const CLegacyRecord& record);
    void ConvertArpeggio(const CLegacyRecord& record);
    void ConvertLineSpanner(int32_t row, const CLegacyRecord& record);
    void ConvertPedalLine(int32_t row, const CLegacyRecord& record);
    void ConvertPedalStep(int32_t row, const CLegacyRecord& record);
    void AddPedalStep(int32_t row, CLongPedalChunkData* data, int32_t x);
    void CreateAnchors(int32_t row, CLongChunkData* data, int32_t startX, int32_t endX, uint32_t startTag,
                       uint32_t endTag);
    void ConvertPointSymbol(int32_t row, const CLegacyRecord& record);
    void ConvertJump(int32_t row, const CLegacyRecord& record);
    void RaiseLeading(int32_t row, const CLegacyRecord& record);


    CEnfReader& m_reader;
    CScore& m_score;
    TObjectList& m_list;
    std::vector<uint32_t>& m_partIds;
    CObjectIdCounter* m_idCounter = nullptr;
    std::unique_ptr<CObjectIdCounter> m_ownCounter;
    std::string m_failure;

    std::vector<uint8_t> m_pool;
    std::vector<std::unique_ptr<CLegacyRecord>> m_records;
    int32_t m_lineLeft = 0, m_lineTop = 0, m_lineRight = 0, m_lineBottom = 0;
    int32_t m_rowTotal = 0;
    int32_t m_runningX = 0;
    int32_t m_staffSizeCount = 0;
    int32_t m_staffSizes[kMaxStaffSizes][2] = {};
    int32_t m_partCount = 0;
    int32_t m_space = 1;
    int64_t m_measuresMade = 0;

    CPart* m_part = nullptr;
    CBarlineChunk* m_barline = nullptr;
    TEvent m_event;
    CStemChunk* m_stem = nullptr;
    // The free end of the current stem's record (its top when it keeps its direction, else its
    // bottom); records do not outlive their row, the stem may.
    int32_t m_stemEndY = 0;
    CNoteChunk* m_note = nullptr;
    std::vector<CStaff*> m_staves;
    std::vector<CSystem*> m_columns;
    std::vector<int32_t> m_widths;
    std::vector<CBarlineChunk*> m_startBarlines;
    std::vector<CBarlineChunk*> m_endBarlines;
    std::vector<std::vector<CMeasure*>> m_rowMeasures;
    std::vector<std::vector<int32_t>> m_leading;
    std::map<int32_t, CTieChunkData*> m_ties;
    std::map<int32_t, CArpeggioChunk*> m_arpeggios;
    std::map<int32_t, CBeamChunkData*> m_beams;
    struct TTupletEnd {
        CLongChunkEnd* anchor = nullptr;
        CMeasure* measure = nullptr;
    };
    std::map<int32_t, TTupletEnd> m_tupletEnds;
    struct TPedal {
        CLongPedalChunkData* data = nullptr;
        int32_t steps = 0;
        int32_t left = 0;
    };
    std::map<int32_t, TPedal> m_pedals;

};

template <class T, class... Args>
T* CLegacyEnfConverter::Make(Args&&... args) {
    auto object = std::make_unique<T>(NextId(), std::forward<Args>(args)...);
    T* made = object.get();
    m_list.Adopt(std::move(object));
    return made;
}

// After a converted load: every stem of the list arranges its noteheads again.
void RearrangeConvertedStems(TObjectList& list);
// After a converted load: every measure of every part drops its redundant clefs.
void RemoveConvertedUselessClefs(CScore& score);
