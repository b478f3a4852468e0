#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"
#include "score/containers/DrumKitMaps.h"

class CPart;
class CStaff;

// Sets the bracketing flags of a staff.
class COpStaffBracketing : public TSwapAtom<COpStaffBracketing, uint32_t> {
public:
    COpStaffBracketing(CStaff* staff, uint32_t flags);
    explicit COpStaffBracketing(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CStaff* staff, uint32_t flags);

    bool Apply() override;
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
    // Done when the staff has a manager; the manager's hold on the staff goes to the caller.
    static TDeletion Execute(CStaff* staff);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpStaffDel(int32_t index, int32_t ossiaPosition) : m_index(index), m_ossiaPosition(ossiaPosition) {}
    friend class COpStaffIns;
    int32_t m_index = 0;
    int32_t m_ossiaPosition = 0;
};

// A staff's own name and abbreviation.
struct TStaffNames {
    std::string name;
    std::string abbreviation;
    bool operator==(const TStaffNames&) const = default;
};

// Sets a staff's own name and abbreviation.
class COpStaffNameAbbr : public TSwapAtom<COpStaffNameAbbr, TStaffNames> {
public:
    COpStaffNameAbbr(CStaff* staff, const std::string& name, const std::string& abbreviation);
    explicit COpStaffNameAbbr(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CStaff* staff, const std::string& name, const std::string& abbreviation);

    bool Apply() override;
};

// Sets the instrument template index of a staff.
class COpStaffTemplate : public TSwapAtom<COpStaffTemplate, int32_t> {
public:
    COpStaffTemplate(CStaff* staff, int32_t templateIndex);
    explicit COpStaffTemplate(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CStaff* staff, int32_t templateIndex);

    bool Apply() override;
};

// Replaces the five drum kits of a staff.
class COpStaffDrumSet : public TSwapAtom<COpStaffDrumSet, TDrumKitMaps> {
public:
    COpStaffDrumSet(CStaff* staff, const TDrumKitMaps& kits);
    explicit COpStaffDrumSet(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CStaff* staff, const TDrumKitMaps& kits);

    bool Apply() override;
};

// Sets the MIDI program of one voice of a staff (255: the staff's own program); the key is the voice.
class COpStaffVoiceInstr : public TSwapAtom<COpStaffVoiceInstr, uint8_t, int32_t> {
public:
    COpStaffVoiceInstr(CStaff* staff, int32_t voice, uint8_t program);
    explicit COpStaffVoiceInstr(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CStaff* staff, int32_t voice, uint8_t program);

    bool Apply() override;
};
