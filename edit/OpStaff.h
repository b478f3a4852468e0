#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "edit/ScoreAtomOperation.h"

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
