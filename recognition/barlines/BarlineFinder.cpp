/*
 * Binds the finder to the page's data by reference, copying nothing, so everything passed in must
 * outlive it.
 */
#include "recognition/barlines/BarlineFinder.h"

CBarlineFinder::CBarlineFinder(const TPageMetrics& page, CRleImage& rle, const std::unique_ptr<TStaveTable>& staves,
                               TBarlineStage& stage, IRecognitionMessages* messages)
    : m_page(page), m_rle(rle), m_staves(staves), m_staveRef(&staves), m_barlineStage(stage), m_messages(messages) {}
