#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "midi/fromscore/MidiNoteGroup.h"

// A playback style: acts on every measure a styles group realises, before the note groups.
class CMidiStyle : public CMidiNoteGroup {
public:
    CMidiStyle(int32_t id, int32_t code) : CMidiNoteGroup(id, code) {}
    void Apply(CMidiMeasure*) override {}
    virtual void ApplyBeforeGroups(CMidiMeasure* measure) = 0;
    virtual void ApplyAfterGroups(CMidiMeasure*) {}
};

// Beamed eighth pairs play long-short: (d, d) as (4d/3, 2d/3), the second d/3 late.
class CStyleSwing : public CMidiStyle {
public:
    CStyleSwing() : CMidiStyle(0, kSwing) {}
    void ApplyBeforeGroups(CMidiMeasure* measure) override;
};

// Random shifts of note starts (up to T ticks) and velocities (up to 1.27 V), squared towards 0.
class CMidiRandomStyle : public CMidiStyle {
public:
    // Values 0..32767; the default is the runtime's generator, seeded with the time now.
    using TGenerator = std::function<int32_t()>;

    CMidiRandomStyle(uint32_t timeAmount, uint32_t velocityAmount, TGenerator generator = nullptr);
    uint32_t GetTimeAmount() const { return m_time; }
    uint32_t GetVelocityAmount() const { return m_velocity; }
    void SetAmounts(uint32_t timeAmount, uint32_t velocityAmount) {
        m_time = timeAmount;
        m_velocity = velocityAmount;
    }
    void ApplyBeforeGroups(CMidiMeasure* measure) override;

private:
    uint32_t m_time;
    uint32_t m_velocity;
    TGenerator m_generator;
};

// The styles of a root, part or track: the random style last, every other first. A style is shared
// by the groups that list it.
class CMidiStylesGroup : public CMidiNoteGroup {
public:
    CMidiStylesGroup() : CMidiNoteGroup(0, kStyles) {}
    ~CMidiStylesGroup() override;

    const std::vector<std::shared_ptr<CMidiStyle>>& GetStyles() const { return m_styles; }
    CMidiStyle* FindStyle(int32_t code) const;
    void AddStyle(std::shared_ptr<CMidiStyle> style);
    void RemoveStyle(int32_t code);
    void RemoveAllStyles();
    void CopyStyles(const CMidiStylesGroup& other);

    void Apply(CMidiMeasure* measure) override {}
    void ApplyBeforeGroups(CMidiMeasure* measure);
    void ApplyAfterGroups(CMidiMeasure* measure);

private:
    std::vector<std::shared_ptr<CMidiStyle>> m_styles;
};
