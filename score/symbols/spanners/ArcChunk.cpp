/*
 * Supplies the common base of arc segments, forwarding construction to CLongChunk.
 */
#include "score/symbols/spanners/ArcChunk.h"

CArcChunk::CArcChunk(uint32_t tag, uint32_t id, CLongChunkData* data) : CLongChunk(tag, id, data) {}

CArcChunk::~CArcChunk() = default;
