#pragma once

#include "platform/gdi/RecordingDC.h"
#include "score/symbols/text/TextData.h"

class CDC;

// Measures text blocks at 100 % with the text drawer on a device context, in layout units, under a
// score's text styles.
class CTextBlockMeasurer : public ITextBlockMeasurer {
public:
    explicit CTextBlockMeasurer(CDC* dc) : m_dc(dc) {}
    TTextExtent Measure(const CTextData& block, const CETextStyleMgr& styles) override;

private:
    CDC* m_dc;
};

// The measurer used where no screen is at hand: the recording device context's synthetic metrics
// (every character five eighths of the font's height wide), which never measure a text narrower
// than a usual face draws it.
class CSyntheticTextMeasurer : public ITextBlockMeasurer {
public:
    TTextExtent Measure(const CTextData& block, const CETextStyleMgr& styles) override;

private:
    CRecordingDC m_dc;
};
