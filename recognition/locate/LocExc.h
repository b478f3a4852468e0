#pragma once

#include <cstdint>
#include <string>

// Exceptions of the recognition engine: a broken invariant (an index out of range, a full store, a
// missing parameter block). Thrown by value; every handler catches `const CLocExc&`, logs the text
// and goes on with the next item, so one failure ends only the work on one chord, stave or item.
class CLocExc {
public:
    virtual ~CLocExc() = default;
    virtual std::string GetText() const { return "CLocExc - unknown"; }
};

// Carries a number (an index or a count).
class CLocExc_BadNum : public CLocExc {
public:
    explicit CLocExc_BadNum(int32_t number) : m_number(number) {}
    int32_t GetNumber() const { return m_number; }
    std::string GetText() const override { return Numbered("CLocExc_BadNum"); }

protected:
    std::string Numbered(const char* name) const { return std::string(name) + "(" + std::to_string(m_number) + ")"; }
    int32_t m_number;
};

#define QV_LOC_EXC(name)                                                   \
    class name : public CLocExc {                                          \
    public:                                                                \
        std::string GetText() const override { return #name; }            \
    };
#define QV_LOC_EXC_NUM(name)                                               \
    class name : public CLocExc_BadNum {                                   \
    public:                                                                \
        explicit name(int32_t number) : CLocExc_BadNum(number) {}         \
        std::string GetText() const override { return Numbered(#name); }  \
    };

QV_LOC_EXC_NUM(CLocExc_BadNumStem)
QV_LOC_EXC(CLocExc_NoEmptyStem)
QV_LOC_EXC(CLocExc_BadStaveParams)
QV_LOC_EXC_NUM(CLocExc_BadStaveParamsTrBufNum)
QV_LOC_EXC(CLocExc_BadStaveParamsTrBuf)
QV_LOC_EXC(CLocExc_BadStaveParamsCut)
QV_LOC_EXC(CLocExc_NoStemsInBeam)
QV_LOC_EXC_NUM(CLocExc_BadNumStave)
QV_LOC_EXC(CLocExc_NoMemory)
QV_LOC_EXC_NUM(CLocExc_BadNumNote)
QV_LOC_EXC(CLocExc_NoEmptyNote)
QV_LOC_EXC(CLocExc_NoTakenNote)
QV_LOC_EXC(CLocExc_NoEmptyNoteTry)
QV_LOC_EXC(CLocExc_NotRecognizedBeam)

#undef QV_LOC_EXC
#undef QV_LOC_EXC_NUM

// Carries a rectangle (left, top, right, bottom).
class CLocExc_BadRect : public CLocExc {
public:
    CLocExc_BadRect(int32_t left, int32_t top, int32_t right, int32_t bottom) : m_rect{left, top, right, bottom} {}
    std::string GetText() const override {
        return "CLocExc_BadRect(" + std::to_string(m_rect[0]) + "," + std::to_string(m_rect[1]) + "," +
               std::to_string(m_rect[2]) + "," + std::to_string(m_rect[3]) + ")";
    }

private:
    int32_t m_rect[4];
};
