#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/containers/ScoreAtomContext.h"
#include "score/containers/ScoreObject.h"

class CEnfReader;
class CPart;
class CObjectIdCounter;
class IPropertiesOwner;

// The score of one document: its parts in order and the score-wide settings.
class CScore : public CScoreObject, public IAtomContext, public IScoreAtomContext {
public:
    CScore();
    ~CScore() override;

    // Every part's collection; never the score itself.
    void CollectInto(TObjectList& list) override;

    // Attaches the score to its document's preferences and internal settings and to the
    // object-id counter new objects draw from; either may be null.
    void AttachDocument(IPropertiesOwner* document, CObjectIdCounter* idCounter);
    // The document's preferences and internal settings; null for a score without a document.
    IPropertiesOwner* GetDocument() const { return m_pDocument; }
    CObjectIdCounter* GetIdCounter() const { return m_pIdCounter; }
    // A score is its own context for atoms acting on it.
    CScore* GetAtomScore() override { return this; }

    // Loads a whole score file: the header, then ReadObjects. A magic other than "ENF " or "EMNF" is
    // refused without a message (error stays empty); a version newer than the one written shows
    // "Incorrect file version" and is refused. After a load, warning (when given) lists the values
    // that were out of range and were clamped, one a line; it is empty when there were none.
    bool LoadFromStream(CEnfReader& reader, std::string* error = nullptr, std::string* warning = nullptr);
    // Loads everything after the file header: the score record and the object stream, then places
    // the parts, resolves references, gives every object a new id from the document's counter,
    // runs the after-load steps and removes objects that cannot stand. False, with a description
    // in error when given, when the data is damaged beyond reading; the score then holds no part.
    bool ReadObjects(CEnfReader& reader, std::string* error = nullptr);
    // The score record's fields after the part ids.
    void ReadFields(CEnfReader& reader);

    int32_t GetPartCount() const { return static_cast<int32_t>(m_parts.size()); }
    CPart* GetPart(int32_t index) const;
    void AppendPart(std::unique_ptr<CPart> part);
    CPart* FindPartById(uint32_t id) const;
    int32_t IndexOfPart(const CPart* part) const;
    // Every part stores its index in the part vector.
    void RenumberParts();
    CPart* GetAutoDrumPart() const { return m_pAutoDrumPart; }

    void RelinkStaffState();
    void ComputeVoiceTimes();

    const std::string& GetTitle() const { return m_title; }
    const std::string& GetSubtitle() const { return m_subtitle; }
    void GetTempoParams(int32_t& noteValue, int32_t& dots, int32_t& beatsPerMinute) const;
    // Index 0 is the score flag; every other index answers 0 and is ignored.
    int32_t GetParam(int32_t index) const;
    void SetParam(int32_t index, int32_t value);

private:
    void ClearParts();

    IPropertiesOwner* m_pDocument = nullptr;
    CObjectIdCounter* m_pIdCounter = nullptr;
    CPart* m_pAutoDrumPart = nullptr;
    uint32_t m_autoDrumPartId = 0;
    std::vector<std::unique_ptr<CPart>> m_parts;
    int32_t m_tempoNoteValue = 4;
    int32_t m_tempoDots = 0;
    int32_t m_tempoBeatsPerMinute = 120;
    std::string m_title;
    std::string m_subtitle;
    uint8_t m_scoreFlag = 0;
};
