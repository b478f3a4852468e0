#pragma once

#include <functional>

#include "recognition/barlines/BarlineStage.h"
#include "recognition/signatures/SignatureWork.h"
#include "recognition/staves/StaveTable.h"

class CScoreBuilder;

// The symbol stage's walk over a page's staves in the score builder's order (its cursor 0), system
// by system. Each stave visited is made current: the stave table's current, previous and next
// staves (ossia staves skipped as neighbours), the signature searches' table and the barline
// stage's current list. A walk holds no state of its own beyond what it is handed.
class CStaveWalk {
public:
    CStaveWalk(CScoreBuilder* builder, TSignatureWork& signatures, TBarlineStage& barlines);

    // Makes stave k of `table` current.
    void Select(TStaveTable& table, int k) const;
    // Calls f(k, first) for every stave of every system, k counting from 0 and `first` true for
    // the first stave of its system; stops at the table's last stave (at most the localizer's).
    void Run(TStaveTable& table, const std::function<void(int k, bool first)>& f) const;

private:
    CScoreBuilder* m_builder;
    TSignatureWork& m_signatures;
    TBarlineStage& m_barlines;
};
