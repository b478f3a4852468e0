/*
 * Exchanges the whole text block of a chunk, lines and style together. The old block is taken from
 * the chunk at construction, which therefore needs a non-null chunk.
 */
#include "score/ops/OpText.h"

#include "score/symbols/text/TextChunk.h"

COpTextChangeData::COpTextChangeData(CTextChunk* chunk, const CTextData& text)
    : TSwapAtom(chunk->GetText(), text, {}) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, chunk);
    SetPathFromMeasure(chunk->GetMeasure(), Ids(), Objects());
}

bool COpTextChangeData::Execute(CTextChunk* chunk, const CTextData& text) {
    if (chunk == nullptr) return false;
    chunk->SetText(text);
    return true;
}

bool COpTextChangeData::Apply() {
    if (!ResolveTargets()) return false;
    // An object of another type becomes null in the cast, and Execute refuses it.
    return Execute(dynamic_cast<CTextChunk*>(GetPathObject<CScoreObject>(kLevelChunk)), m_new);
}
