#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/containers/ScoreAtomContext.h"
#include "score/containers/DrumKitMaps.h"
#include "score/containers/ScoreObject.h"

class CEnfReader;
class CEnfWriter;
class IProgressJob;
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

    // Loads a whole score file: the header, then ReadObjects inside the progress job when one is
    // given (its text names the file). A magic other than "ENF " or "EMNF" is refused without a
    // message; a version newer than the one written shows "Incorrect file version" and is refused.
    bool LoadFromStream(CEnfReader& reader, std::string* error = nullptr, IProgressJob* job = nullptr);
    // The file header, the score record and the records of every part (or of the selected ones).
    void Save(CEnfWriter& writer, bool selectedOnly) const;

    // Loads everything after the file header: the score record and the object stream, then places
    // the parts, resolves references, gives every object a new id from the document's counter,
    // runs the after-load steps and removes objects that cannot stand. False, with a description
    // in error when given, when the data is damaged beyond reading; the score then holds no part.
    bool ReadObjects(CEnfReader& reader, std::string* error = nullptr, IProgressJob* job = nullptr);
    // The score record's fields after the part ids. A file before version 576 keeps one drum kit
    // here, which goes into kit 5 of the given kits.
    void ReadFields(CEnfReader& reader, TDrumKitMaps* oldDrumKits = nullptr);
    void WriteFields(CEnfWriter& writer) const;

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
    void SetTitle(const std::string& title) { m_title = title; }
    void SetSubtitle(const std::string& subtitle) { m_subtitle = subtitle; }
    void SetDefaultTempo(int32_t noteValue, int32_t dots, int32_t beatsPerMinute);
    // Right (table A) and left (table B) volume of each MIDI output device.
    static constexpr int kDeviceCount = 32;
    uint16_t GetDeviceVolume(int table, int device) const;
    void GetTempoParams(int32_t& noteValue, int32_t& dots, int32_t& beatsPerMinute) const;
    // Index 0 is the score flag; every other index answers 0 and is ignored.
    int32_t GetParam(int32_t index) const;
    void SetParam(int32_t index, int32_t value);

private:
    void ClearParts();
    bool ReadObjectsInRange(CEnfReader& reader, std::string* error, IProgressJob* job);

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
    std::array<uint16_t, kDeviceCount> m_deviceVolumesA;
    std::array<uint16_t, kDeviceCount> m_deviceVolumesB;
    // Blocks held as the bytes the current version writes until the score holds their classes.
    std::vector<uint8_t> m_instrumentTemplates;
    std::vector<uint8_t> m_textStyles;
    std::vector<uint8_t> m_drumStyles;
    std::vector<uint8_t> m_palette;
};
