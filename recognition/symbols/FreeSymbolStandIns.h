#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"

class CLocContext;
class CStaveParams;
struct TStaveTable;

// The recognizers the free-symbol scanner offers its blobs to that come with later stages: each
// answers "nothing found". Their real classes replace these, keeping the entry points.

// Dynamics marks and pedal signs in a blob.
class CDynamicsChecker {
public:
    explicit CDynamicsChecker(CLocContext* context) : m_context(context) {}
    // True when the blob is a dynamics mark or a pedal sign, which is then stored in the context.
    bool Check(int32_t rect[4], int stave);

private:
    CLocContext* m_context;
};

// Measure-repeat signs.
class CMeasureRepeatRecognizer {
public:
    void Bind(const CRleImage* image, const TStaveTable* table) {
        m_image = image;
        m_table = table;
    }
    // True with the sign's rectangle and value when the blob is a measure-repeat sign.
    bool Recognize(int stave, const int32_t blob[4], int32_t sign[4], int32_t& value);

private:
    const CRleImage* m_image = nullptr;
    const TStaveTable* m_table = nullptr;
};

// Stemless note heads (whole notes, stemless chords) standing in a column of a blob.
class CNoteColumnRecognizer {
public:
    CNoteColumnRecognizer(const CRleImage* image, const TStaveTable* table) : m_image(image), m_table(table) {}
    // True when the blob holds a column of note heads; the recognizer keeps them for the stem sink.
    bool Recognize(int32_t rect[4], int stave, const CStaveParams& params);

private:
    const CRleImage* m_image;
    const TStaveTable* m_table;
};

// The free-note locator: the stem sink of the second scan, which turns note-head columns into
// stemless chords of the stave records.
class CFreeNoteLocator {
public:
    explicit CFreeNoteLocator(CLocContext* context) : m_context(context) {}
    void AddHeadColumn(int stave, CNoteColumnRecognizer& column);

private:
    CLocContext* m_context;
};
