#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "score/structure/ScrStrucModel.h"

class CPart;
class CQuavertine4Doc;
class CScore;
class IProgressJob;

// What a new score is built from: per new document, its score parts, their staves and the voices
// each staff takes. A slot is one stretch of music in time: slot k of a score part and of each of
// its staves comes from the same source.
struct CScrStrucVoice {
    int32_t index = -1;
    int32_t voice = -1;
    int32_t staff = -1;
    int32_t scorePart = -1;
    CQuavertine4Doc* document = nullptr;
    int32_t reserved = -1;
};

struct CScrStrucPart {
    int32_t index = -1;
    // Per slot: the source staff among the regular staves of its part, the part in its score and
    // the document; -1, -1 and null for a slot without a source.
    std::vector<int32_t> staves;
    std::vector<int32_t> scoreParts;
    std::vector<CQuavertine4Doc*> documents;
    std::list<CScrStrucVoice> voices;
    std::string name;

    // The score of the slot's source, with its part and staff; else of the first voice whose
    // document has a score; null (with -1, -1) without either.
    CScore* GetSourceScore(size_t slot, int32_t& scorePart, int32_t& staff) const;
};

struct CScrStrucScorePart {
    int32_t index = -1;
    std::vector<int32_t> scoreParts;
    std::vector<CQuavertine4Doc*> documents;
    std::list<CScrStrucPart> parts;
    std::string name;
};

struct CScrStrucDoc {
    int32_t index = -1;
    CQuavertine4Doc* document = nullptr;
    std::list<CScrStrucScorePart> scoreParts;
    std::string name;
};

// The open score documents read into a structure model, with what each item read stands for; the
// documents must stay open while the context lives.
class CScrStrucContext {
public:
    // Reads the documents into the model and keeps a copy as the reference model.
    CScrStrucContext(CScrStrucModel& model, const std::vector<CQuavertine4Doc*>& documents);

    void ReadDocuments(CScrStrucModel& model, const std::vector<CQuavertine4Doc*>& documents);
    // The description of the new documents of an edited (row-sorted) structure.
    bool BuildStructure(const CScrStrucModel& model, std::list<CScrStrucDoc>& documents) const;
    const CScrStrucModel& GetReference() const { return m_reference; }

private:
    // The source of a voice item of the reference model: its voice, staff, part and document.
    void DescribeVoiceSource(int16_t source, CScrStrucVoice& voice) const;
    template <class T>
    static T Lookup(const std::map<int, T>& map, int key, T none) {
        const auto found = map.find(key);
        return found != map.end() ? found->second : none;
    }

    std::map<int, int> m_voices;
    std::map<int, int> m_parts;
    std::map<int, int> m_scoreParts;
    std::map<int, CQuavertine4Doc*> m_documents;
    CScrStrucModel m_reference;
};

// Builds new score documents from a description, one after another; a document being made finds
// the description through Current().
class CScoreStructure4 {
public:
    CScoreStructure4();
    virtual ~CScoreStructure4();
    CScoreStructure4(const CScoreStructure4&) = delete;
    CScoreStructure4& operator=(const CScoreStructure4&) = delete;

    static CScoreStructure4* Current();

    // Opens one new score document per record, in order.
    void CreateDocuments(const std::list<CScrStrucDoc>& documents);
    // Builds the score of a new document from the record being made (a progress job when the
    // program runs one); false without a document or score.
    bool BuildScore(CQuavertine4Doc* document);
    // The same without a progress job (tests, or inside another job).
    bool BuildScoreParts(IProgressJob* job);

    const CScrStrucDoc& GetRecord() const { return m_record; }
    void SetRecord(const CScrStrucDoc& record) { m_record = record; }

private:
    bool BuildScorePart(CQuavertine4Doc& document, const CScrStrucScorePart& record, IProgressJob* job);
    bool BuildPart(CPart& part, CQuavertine4Doc& document, const CScrStrucPart& record, IProgressJob* job,
                   std::map<int32_t, int32_t>& templates);

    CScrStrucDoc m_record;
    CQuavertine4Doc* m_document = nullptr;
};

// Edit > Score Structure: the open score documents in the Score Structure dialog; on "Apply to New"
// the new documents are made.
void RunScoreStructureCommand();
