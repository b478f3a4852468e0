#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "score/ops/ScoreAtomOperation.h"
#include "score/containers/DrumKitMaps.h"

class CPart;
class CStaff;

// Sets the bracketing flags of a staff.
class COpStaffBracketing : public CScoreAtomOperation {
public:
    COpStaffBracketing(CStaff* staff, uint32_t flags);
    static bool Execute(CStaff* staff, uint32_t flags);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpStaffBracketing(uint32_t oldFlags, uint32_t newFlags, int) : m_old(oldFlags), m_new(newFlags) {}
    uint32_t m_old = 0;
    uint32_t m_new = 0;
};

// Inserts a new empty staff with a given id at an index of a part.
class COpStaffIns : public CScoreAtomOperation {
public:
    COpStaffIns(CPart* part, int32_t index, uint32_t staffId, int32_t ossiaPosition);
    static bool Execute(CPart* part, int32_t index, uint32_t staffId, int32_t ossiaPosition);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpStaffIns(int32_t index, uint32_t staffId, int32_t ossiaPosition, int)
        : m_index(index), m_staffId(staffId), m_ossiaPosition(ossiaPosition) {}
    friend class COpStaffDel;
    int32_t m_index = 0;
    uint32_t m_staffId = 0;
    int32_t m_ossiaPosition = 0;
};

// Takes a staff out of its part and deletes it, keeping its index and ossia position.
class COpStaffDel : public CScoreAtomOperation {
public:
    explicit COpStaffDel(CStaff* staff);
    static bool Execute(CStaff* staff);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpStaffDel(int32_t index, int32_t ossiaPosition) : m_index(index), m_ossiaPosition(ossiaPosition) {}
    friend class COpStaffIns;
    int32_t m_index = 0;
    int32_t m_ossiaPosition = 0;
};

// Sets a staff's own name and abbreviation.
class COpStaffNameAbbr : public CScoreAtomOperation {
public:
    COpStaffNameAbbr(CStaff* staff, const std::string& name, const std::string& abbreviation);
    static bool Execute(CStaff* staff, const std::string& name, const std::string& abbreviation);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpStaffNameAbbr() = default;
    std::string m_newName;
    std::string m_newAbbreviation;
    std::string m_oldName;
    std::string m_oldAbbreviation;
};

// Sets the instrument template index of a staff.
class COpStaffTemplate : public CScoreAtomOperation {
public:
    COpStaffTemplate(CStaff* staff, int32_t templateIndex);
    static bool Execute(CStaff* staff, int32_t templateIndex);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpStaffTemplate(int32_t oldIndex, int32_t newIndex, int) : m_old(oldIndex), m_new(newIndex) {}
    int32_t m_old = 0;
    int32_t m_new = 0;
};

// Replaces the five drum kits of a staff.
class COpStaffDrumSet : public CScoreAtomOperation {
public:
    COpStaffDrumSet(CStaff* staff, const TDrumKitMaps& kits);
    static bool Execute(CStaff* staff, const TDrumKitMaps& kits);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpStaffDrumSet(const TDrumKitMaps& oldKits, const TDrumKitMaps& newKits)
        : m_old(oldKits), m_new(newKits) {}
    TDrumKitMaps m_old;
    TDrumKitMaps m_new;
};

// Sets the MIDI program of one voice of a staff (255: the staff's own program).
class COpStaffVoiceInstr : public CScoreAtomOperation {
public:
    COpStaffVoiceInstr(CStaff* staff, int32_t voice, uint8_t program);
    static bool Execute(CStaff* staff, int32_t voice, uint8_t program);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpStaffVoiceInstr(int32_t voice, uint8_t oldProgram, uint8_t newProgram)
        : m_voice(voice), m_old(oldProgram), m_new(newProgram) {}
    int32_t m_voice = 0;
    uint8_t m_old = 0;
    uint8_t m_new = 0;
};
