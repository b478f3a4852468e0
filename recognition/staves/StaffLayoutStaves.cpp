// The staff layout analyzer's staves: candidates built from the lines, completed, merged, ranked,
// grouped and trimmed, then written into the stave table.
#include "recognition/staves/StaffLayoutAnalyzer.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/staves/StaffLayoutRects.h"

using staff_layout::DropNulls;
using staff_layout::Union;

// Takes the unowned lines from top to bottom and gives each to the first candidate whose left and
// right edges it matches. If only one edge matches, a second unowned line is sought that reaches
// the other edge, and the two are joined. A line that finds no place starts a candidate of its
// own.
void CStaffLayoutAnalyzer::BuildCandidates() {
    UpdateLineCentres();
    std::stable_sort(m_lines.begin(), m_lines.end(), [](const auto& a, const auto& b) { return a->centre < b->centre; });
    for (size_t li = 0; li < m_lines.size(); ++li) {
        CStaffLineCluster* c = m_lines[li].get();
        if (!c || c->owner) continue;
        const int tolC = c->Width() / 20 + 1;
        bool done = false;
        for (auto& kp : m_candidates) {
            if (done) break;
            CStaffCandidate& k = *kp;
            const TLayoutRect& cb = c->Bounds();
            const int a1 = k.rect.top - cb.bottom, a2 = k.rect.bottom - cb.top;
            const int a = std::abs(a1) < std::abs(a2) ? a1 : a2;
            if (100 * cb.Height() < std::abs(a)) continue;
            // The narrower of line and candidate sets the tolerance, a twentieth of its width plus
            // one: 51 for a width of 1000.
            const int tol = std::min(tolC, k.rect.Width() / 20 + 1);
            const bool leftOk = std::abs(cb.left - k.rect.left) <= tol, rightOk = std::abs(cb.right - k.rect.right) <= tol;
            if (leftOk && rightOk) {
                k.AddLine(c);
                done = true;
                break;
            }
            if (!leftOk && !rightOk) continue;
            int cTop = 0, cBottom = 0, cMean = 0;
            c->GetStats(cTop, cBottom, cMean);
            for (auto& dp : m_lines) {
                CStaffLineCluster* d = dp.get();
                if (!d || d == c || d->owner) continue;
                int dTop = 0, dBottom = 0, dMean = 0;
                d->GetStats(dTop, dBottom, dMean);
                // The row ranges may lie up to two rows apart.
                const bool touch = cBottom + 1 >= dTop - 1 && dBottom + 1 >= cTop - 1;
                if (!touch) continue;
                // Here `c` holds the left edge, so `d` must reach the right edge without also
                // reaching the left one, and must start no later than `c` ends.
                if (leftOk && std::abs(d->GetRight() - k.rect.right) <= tol && std::abs(d->GetLeft() - k.rect.left) > tol &&
                    c->GetRight() >= d->GetLeft()) {
                    MergeLines(*c, *d);
                    k.AddLine(c);
                    DeleteLine(d);
                    done = true;
                    break;
                }
                if (!leftOk && std::abs(d->GetLeft() - k.rect.left) <= tol &&
                    std::abs(d->GetRight() - k.rect.right) > tol && d->GetRight() >= c->GetLeft()) {
                    // In the mirrored case `d` is the left piece and becomes the target, because
                    // MergeLines extends to the right. Afterwards `c` is deleted; `done` ends the
                    // search before it can be used again.
                    MergeLines(*d, *c);
                    k.AddLine(d);
                    DeleteLine(c);
                    done = true;
                    break;
                }
            }
        }
        if (!done) {
            auto k = std::make_unique<CStaffCandidate>();
            k->AddLine(c);
            m_candidates.push_back(std::move(k));
        }
    }
    // Joined lines left null slots, which kept the loops' positions valid until now.
    DropNulls(m_lines);
}

// Cuts a candidate at its largest gap if it has more than six lines or if that gap is at least
// three times the smallest. Ten lines at 10 to 50 and 150 to 190 become two staves of five.
void CStaffLayoutAnalyzer::SplitAtGaps() {
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        CStaffCandidate* k = m_candidates[i].get();
        if (!k || k->lines.size() < 3) continue;
        k->SortLines();
        int min = 32767, max = -1;
        size_t at = 0;
        for (size_t j = 1; j < k->lines.size(); ++j) {
            const int d = k->lines[j]->centre - k->lines[j - 1]->centre;
            min = std::min(min, d);
            if (d > max) max = d, at = j;
        }
        if (k->lines.size() <= 6 && max < 3 * min) continue;
        auto upper = std::make_unique<CStaffCandidate>(), lower = std::make_unique<CStaffCandidate>();
        // ReleaseLines empties the candidate's list, so the lines are copied first and then handed
        // out as unowned.
        const std::vector<CStaffLineCluster*> lines = k->lines;
        k->ReleaseLines();
        for (size_t j = 0; j < lines.size(); ++j) (j < at ? upper : lower)->AddLine(lines[j]);
        m_candidates[i].reset();
        // The parts go to the end of the list, where this same loop reaches them and may split
        // them again. Each part has at least one line and fewer than the whole, so the splitting
        // comes to an end.
        m_candidates.push_back(std::move(upper));
        m_candidates.push_back(std::move(lower));
    }
    DropNulls(m_candidates);
}

// Trusts candidates of five or more lines and measures the smaller ones against them, first by
// their edges, then by spacing. Without such a candidate it reports failure and changes nothing.
bool CStaffLayoutAnalyzer::FilterCandidates() {
    int left = 32767, right = -1;
    for (auto& k : m_candidates)
        if (k->lines.size() >= 5) left = std::min(left, k->rect.left), right = std::max(right, k->rect.right);
    if (right < 0) return false;
    const int tol = (right - left) / 20 + 1;
    for (auto& k : m_candidates) {
        if (k->lines.size() >= 5) continue;
        // A small candidate stays if both its edges are near the outermost edges of the large ones
        // or near those of a single large one; the second test serves pages with staves side by
        // side.
        bool keep = std::abs(k->rect.left - left) < tol && std::abs(k->rect.right - right) < tol;
        for (auto& f : m_candidates)
            if (!keep && f && f->lines.size() >= 5 && std::abs(f->rect.left - k->rect.left) < tol &&
                std::abs(f->rect.right - k->rect.right) < tol)
                keep = true;
        if (!keep) DeleteCandidate(k.get());
    }
    DropNulls(m_candidates);
    int sum = 0, count = 0;
    for (auto& k : m_candidates)
        if (k->lines.size() >= 2) sum += k->GetMeanSpacing(), ++count;
    if (count > 0) {
        const int a = sum / count;
        std::vector<std::unique_ptr<CStaffCandidate>> singles;
        for (auto& k : m_candidates) {
            // Spacing over four times the average marks lines that do not belong together: nine
            // candidates at 10 and one at 100 average 19, and 100 exceeds 76.
            if (k->lines.size() < 2 || k->GetMeanSpacing() <= 4 * a) continue;
            // Two lines that far apart may be two one-line staves, so each gets a candidate of its
            // own. With three or more lines the candidate goes and its lines become free for other
            // staves.
            if (k->lines.size() == 2) {
                const std::vector<CStaffLineCluster*> lines = k->lines;
                k->ReleaseLines();
                for (CStaffLineCluster* line : lines) {
                    auto single = std::make_unique<CStaffCandidate>();
                    single->AddLine(line);
                    // Collected apart, since adding to the candidate list inside this loop would
                    // invalidate its iterators.
                    singles.push_back(std::move(single));
                }
            }
            DeleteCandidate(k.get());
        }
        DropNulls(m_candidates);
        for (auto& s : singles) m_candidates.push_back(std::move(s));
    }
    return true;
}

// Handles candidates of two to four lines: first gaps inside the stave are filled, then lines are
// added at the outside until there are five or none fits. The order counts, because AddOuterLine
// steps outward by the mean spacing, which a missing inner line would make too large.
void CStaffLayoutAnalyzer::CompleteCandidates() {
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        CStaffCandidate* k = m_candidates[i].get();
        if (!k || k->lines.size() < 2 || k->lines.size() > 4) continue;
        for (;;) {
            int min = 0, max = 0;
            k->GetSpacingRange(min, max);
            // Spacings of 10 and 20 call for another line since 15 < 20; 10 and 15 pass as even.
            if (min + min / 2 >= max || !InsertMissingLine(*k)) break;
        }
    }
    DropNulls(m_candidates);
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        CStaffCandidate* k = m_candidates[i].get();
        // AddOuterLine may delete other candidates but not this one, as lines of a candidate with
        // two or more lines are not available to it. The pointer therefore stays valid.
        while (k && k->lines.size() >= 2 && k->lines.size() <= 4 && AddOuterLine(*k)) {
        }
    }
    Compact();
}

// Tries a line near the middle of the largest gap and takes it back if the spacing does not come
// out even enough. Between 20 and 40 the search is centred on 30 and accepts distances below 5.
bool CStaffLayoutAnalyzer::InsertMissingLine(CStaffCandidate& k) {
    int a = 0, b = 0;
    k.GetLargestGap(a, b);
    CStaffLineCluster* l = FindLineNear(k.rect.left, k.rect.right, (a + b) / 2, k.rect.Width() / 10, (b - a) / 4, a, b);
    if (!l) return false;
    // SetRect below cuts the line to the stave, so its segments have to be saved for the way back.
    CStaffLineCluster saved;
    saved.CopyFrom(*l);
    const TLayoutRect savedRect = k.rect;
    CStaffCandidate* formerOwner = l->owner;
    // An available line was its owner's only one, so that candidate is empty from here on; it is
    // deleted on success and gets the line back on failure.
    if (formerOwner && formerOwner != &k) {
        auto& v = formerOwner->lines;
        v.erase(std::remove(v.begin(), v.end(), l), v.end());
    }
    k.AddLine(l);
    // AddLine has widened the rectangle to the new line; the stave keeps its former outline and
    // the line is cut to it.
    k.SetRect(savedRect);
    k.SortLines();
    int min = 0, max = 0;
    k.GetSpacingRange(min, max);
    // In the gap from 20 to 40 a line at 30 leaves even spacings of 10 and stays. One at 34 leaves
    // 14 and 6, and 14 is not below 12, so it is undone.
    if (max < 2 * min) {
        if (formerOwner && formerOwner != &k) DeleteCandidate(formerOwner);
        return true;
    }
    k.lines.erase(std::remove(k.lines.begin(), k.lines.end(), l), k.lines.end());
    l->CopyFrom(saved);
    if (formerOwner && formerOwner != &k) formerOwner->lines.push_back(l);
    k.rect = savedRect;
    return false;
}

// Looks one mean spacing above the first and below the last line. For centres 10 to 40 at spacing
// 10 the targets are 0 and 50, and a line must lie less than 6 from one of them.
bool CStaffLayoutAnalyzer::AddOuterLine(CStaffCandidate& k) {
    const int s = k.GetMeanSpacing();
    const int above = k.GetFirstLineCentre() - s, below = k.GetLastLineCentre() + s, d = s / 2 + 1;
    CStaffLineCluster* taken = nullptr;
    for (auto& line : m_lines) {
        // In this first search a line needs just half the stave's width and no matching edge;
        // FindLineNear, tried next, is stricter about the edges.
        if (!line || line->owner == &k || !Available(line.get()) || 2 * line->Width() < k.rect.Width()) continue;
        const int da = std::abs(line->centre - above), db = std::abs(line->centre - below);
        if (std::min(da, db) < d) taken = line.get();
    }
    if (!taken) taken = FindLineNear(k.rect.left, k.rect.right, above, k.rect.Width() / 10, d, above - d, above + d);
    if (!taken) taken = FindLineNear(k.rect.left, k.rect.right, below, k.rect.Width() / 10, d, below - d, below + d);
    if (!taken) return false;
    CStaffCandidate* former = taken->owner;
    // The former owner had no other line, so nothing but a one-line stave is lost.
    if (former && former != &k) DeleteCandidate(former);
    k.AddLine(taken);
    k.SortLines();
    return true;
}

// Returns the available line closest to `y` whose edges fit, or else joins two pieces that
// together span the range. The limits are exclusive: centres on yMin or yMax and distances equal
// to maxDist do not count.
CStaffLineCluster* CStaffLayoutAnalyzer::FindLineNear(int left, int right, int y, int tolX, int maxDist, int yMin,
                                                      int yMax) {
    CStaffLineCluster* best = nullptr;
    int bestD = maxDist;
    std::vector<CStaffLineCluster*> near;
    for (auto& line : m_lines) {
        if (!line || !Available(line.get()) || line->centre <= yMin || line->centre >= yMax) continue;
        // Noted before the edge tests, because a line too short to fit alone may still be one half
        // of a pair.
        near.push_back(line.get());
        const int l = line->GetLeft(), r = line->GetRight();
        // One matching edge is enough here. The width must then agree as well, except for a line
        // that starts left of the range.
        if (std::abs(right - r) >= tolX && std::abs(left - l) >= tolX) continue;
        if (std::abs(line->Width() - (right - left)) >= tolX && l >= left) continue;
        const int d = std::abs(line->centre - y);
        if (d < bestD) best = line.get(), bestD = d;
    }
    if (best) return best;
    CStaffLineCluster *u = nullptr, *s = nullptr;
    bestD = maxDist;
    for (CStaffLineCluster* a : near)
        for (CStaffLineCluster* b : near) {
            if (a == b || std::abs(a->GetLeft() - left) >= tolX || std::abs(b->GetRight() - right) >= tolX) continue;
            // For a range of 0 to 1000 and a tolerance of 100, pieces from 20 to 450 and 600 to
            // 980 go together, as their gap of 150 is below 300.
            if (!(a->GetRight() < b->GetLeft() && b->GetLeft() - a->GetRight() < 3 * tolX)) continue;
            const int d = std::abs((a->centre + b->centre) / 2 - y);
            if (d < bestD) u = a, s = b, bestD = d;
        }
    if (!u) return nullptr;
    // The join is permanent: if InsertMissingLine rejects the result, it restores the joined line,
    // not the two pieces.
    MergeLines(*u, *s);
    // The right piece's candidate goes first, so that no list keeps a pointer to the deleted line.
    if (s->owner) DeleteCandidate(s->owner);
    DeleteLine(s);
    return u;
}

// Joins candidates with the same right edge if one lies within the rows of the other or the gap
// between them is that of neighbouring lines. A candidate takes in at most one later candidate in
// this pass.
void CStaffLayoutAnalyzer::MergeCandidates() {
    const int tol = m_content.Width() / 50 + 1;
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        CStaffCandidate* k = m_candidates[i].get();
        if (!k || k->lines.empty()) continue;
        for (size_t j = i + 1; j < m_candidates.size(); ++j) {
            CStaffCandidate* p = m_candidates[j].get();
            if (!p || p->lines.empty() || std::abs(k->rect.right - p->rect.right) > tol) continue;
            bool merge = (k->rect.top < p->rect.top && p->rect.bottom < k->rect.bottom) ||
                         (p->rect.top < k->rect.top && k->rect.bottom < p->rect.bottom);
            if (!merge) {
                int b = 32767, min = 0, max = 0;
                if (k->lines.size() >= 2) k->GetSpacingRange(min, max), b = std::min(b, min);
                if (p->lines.size() >= 2) p->GetSpacingRange(min, max), b = std::min(b, min);
                // Two single lines have no spacing to measure the gap by and stay apart.
                if (b == 32767) continue;
                const int below = p->GetFirstLineCentre() - k->GetLastLineCentre();
                const int aboveGap = k->GetFirstLineCentre() - p->GetLastLineCentre();
                const int gap = aboveGap < below ? below : aboveGap;
                merge = gap < 2 * b;
            }
            if (!merge) continue;
            // The left edge is the one further right, so SetRect cuts off what sticks out there;
            // the other three edges enclose both candidates.
            const TLayoutRect r{std::max(k->rect.left, p->rect.left), std::min(k->rect.top, p->rect.top),
                                std::max(k->rect.right, p->rect.right), std::max(k->rect.bottom, p->rect.bottom)};
            k->TakeLines(*p);
            k->SetRect(r);
            DeleteCandidate(p);
            break;
        }
    }
    DropNulls(m_candidates);
}

// The rank counts the candidates that lie wholly above. Staves side by side thus share a rank: two
// rows of two get 0, 0, 2, 2, and sorting by rank and left edge gives reading order.
void CStaffLayoutAnalyzer::RankCandidates() {
    for (auto& k : m_candidates) {
        k->rank = 0;
        for (auto& o : m_candidates)
            if (o != k && o->rect.bottom <= k->rect.top) ++k->rank;
    }
    std::stable_sort(m_candidates.begin(), m_candidates.end(), [](const auto& a, const auto& b) {
        return a->rank != b->rank ? a->rank < b->rank : a->rect.left < b->rect.left;
    });
}

// Walks the staves in rank order with two groups open, the current and the previous one, so that
// alternating left and right staves each find their own group. Staves left, right, left, right get
// groups 0, 1, 0, 1.
void CStaffLayoutAnalyzer::GroupCandidates() {
    const int tol = m_content.Width() / 10;
    TLayoutRect current, previous;
    int currentIndex = -1, previousIndex = -1;
    std::vector<int> groupFlags;
    auto matches = [&](const TLayoutRect& ref, const TLayoutRect& r) {
        return !ref.Empty() && std::abs(ref.Width() - r.Width()) < tol && std::abs(ref.left - r.left) < tol &&
               std::abs(ref.right - r.right) < tol;
    };
    for (auto& k : m_candidates) {
        if (matches(current, k->rect)) {
            k->group = currentIndex;
            current = Union(current, k->rect);
        } else if (matches(previous, k->rect)) {
            k->group = previousIndex;
            previous = Union(previous, k->rect);
        } else {
            previous = current;
            previousIndex = currentIndex;
            ++currentIndex;
            current = k->rect;
            k->group = currentIndex;
            groupFlags.push_back(0);
            if (!previous.Empty()) {
                // A stave that starts before the previous group's right edge is not beside it.
                // That group is closed, and the empty rectangle matches nothing from then on.
                if (k->rect.left < previous.right) {
                    previous = {};
                } else {
                    groupFlags[size_t(previousIndex)] |= 1;
                    groupFlags[size_t(currentIndex)] |= 0x10;
                }
            }
        }
    }
    // Copied at the end because a group may get its flag only after some of its staves were
    // assigned.
    for (auto& k : m_candidates) k->flags = groupFlags.empty() ? 0 : groupFlags[size_t(k->group)];
    // The group now comes before the rank, which puts its staves next to each other as
    // MarkGroupEnds needs.
    std::stable_sort(m_candidates.begin(), m_candidates.end(), [](const auto& a, const auto& b) {
        if (a->group != b->group) return a->group < b->group;
        return a->rank != b->rank ? a->rank < b->rank : a->rect.left < b->rect.left;
    });
}

void CStaffLayoutAnalyzer::ComputePageSpacing() {
    int pairs = 0, weighted = 0;
    for (auto& k : m_candidates) {
        const int n = int(k->lines.size());
        if (n < 2) continue;
        pairs += n - 1;
        weighted += k->GetMeanSpacing() * (n - 1);
    }
    // Each stave counts by its number of gaps and the result is rounded: five lines at 10 and two
    // lines at 15 give (2 + 55) / 5 = 11. Without any stave of two lines the value is 20.
    m_pageSpacing = pairs > 0 ? (pairs / 2 + weighted) / pairs : 20;
}

bool CStaffLayoutAnalyzer::HasNotesAbove(CStaffCandidate& k) {
    const int s = m_pageSpacing;
    for (const TLayoutRect& seg : k.lines.front()->segments) {
        int min = 0, max = 0, mean = 0;
        // Covers one spacing above the segment and one to either side; a column filled over more
        // than half that height counts as a sign of notes.
        Profile(false, {seg.left - s, seg.top - s, seg.right + s, seg.top}, kSingle, min, max, mean);
        if (max > s / 2) return true;
    }
    return false;
}

void CStaffLayoutAnalyzer::RemoveStraySingleLines() {
    for (auto& k : m_candidates) {
        if (k->lines.size() != 1) continue;
        // A single line stays only if it keeps more than four rows from the top and bottom of the
        // content and has notes above it.
        if (k->rect.top - m_content.top <= 4 || m_content.bottom - k->rect.bottom <= 4 || !HasNotesAbove(*k))
            DeleteCandidate(k.get());
    }
    DropNulls(m_candidates);
}

void CStaffLayoutAnalyzer::MarkGroupEnds() {
    auto first = [](CStaffCandidate& k) {
        if (k.flags & 1) k.flags |= 2;
        if (k.flags & 0x10) k.flags |= 0x20;
    };
    auto last = [](CStaffCandidate& k) {
        if (k.flags & 1) k.flags |= 4;
        if (k.flags & 0x10) k.flags |= 0x40;
    };
    // Relies on the list being sorted by group: each change of group closes the stave before it
    // and opens the next. A group of one stave gets both marks, and groups without a side get
    // none.
    for (size_t i = 0; i < m_candidates.size(); ++i)
        if (i == 0 || m_candidates[i]->group != m_candidates[i - 1]->group) {
            first(*m_candidates[i]);
            if (i > 0) last(*m_candidates[i - 1]);
        }
    if (!m_candidates.empty()) last(*m_candidates.back());
}

// Moves the right and left edges inward by the column profile of the untrimmed rectangle, so all
// indices into `p` count from the old left edge.
void CStaffLayoutAnalyzer::TrimCandidates() {
    for (auto& k : m_candidates) {
        const int n = int(k->lines.size());
        int min = 0, max = 0, mean = 0;
        const TLayoutRect r = k->rect;
        const int m = Profile(false, r, kTrim, min, max, mean);
        if (m == 0) continue;
        const std::vector<int16_t> p(m_buffers[kTrim].begin(), m_buffers[kTrim].begin() + m);
        // Searching from the right, the first column with a value above the number of lines sets
        // the new right edge; for five lines that takes at least 6.
        for (int i = m - 1; i >= 1; --i)
            if (p[size_t(i)] > n) {
                k->SetRect({r.left, r.top, r.left + i, r.bottom});
                break;
            }
        const int width = k->rect.Width();
        // The left edge is sought within one stave height of the old one, so a break further into
        // the stave does not cut it. The other two limits keep the index inside the trimmed stave
        // and the profile.
        for (int i = std::min({width - 1, k->rect.Height(), m - 1}); i >= 1; --i)
            if (p[size_t(i)] < n) {
                TLayoutRect t = k->rect;
                t.left = r.left + i;
                k->SetRect(t);
                break;
            }
    }
    // SetRect may have cut away a stave's last line; such staves are removed because later code
    // reads their first and last line.
    for (auto& k : m_candidates)
        if (k->lines.empty()) DeleteCandidate(k.get());
    DropNulls(m_candidates);
}

int CStaffLayoutAnalyzer::WriteStaveTable(TStaveTable& table) {
    const int count = std::min<int>(int(m_candidates.size()), kMaxStaves);
    table.staveCount = count;
    table.previousStave = table.currentStave = table.nextStave = table.pageSkew = 0;
    table.currentRecord = 0;
    for (int i = 0; i < count; ++i) WriteStaveRecord(*m_candidates[size_t(i)], table.records[i], m_pageSpacing);
    // May be larger than the table's own count, which stops at kMaxStaves.
    return int(m_candidates.size());
}

void CStaffLayoutAnalyzer::WriteStaveRecord(CStaffCandidate& k, TStaveRecord& record, int pageSpacing) {
    record = TStaveRecord{};
    const int n = std::min<int>(int(k.lines.size()), 12);
    record.lineThickness = k.GetLineThickness();
    record.spacing = pageSpacing;
    record.leftX = k.rect.left;
    record.rightX = k.rect.right;
    record.sampleCount = 9;
    record.splitFlags = k.flags;
    for (int i = 0; i < 9; ++i) {
        // The nine samples divide the width into eighths: a stave from 100 to 900 is sampled at
        // 100, 200 and so on up to 900.
        record.samples[i].x = i * (k.rect.right - k.rect.left) / 8 + k.rect.left;
        record.samples[i].lineCount = n;
        record.samples[i].extra = pageSpacing;
    }
    for (int line = 0; line < n; ++line) FillLinePositions(line, record, *k.lines[size_t(line)]);
    if (n >= 2) {
        int sum = 0;
        for (int i = 0; i < 9; ++i)
            for (int line = 0; line + 1 < n; ++line) sum += record.samples[i].y[line + 1] - record.samples[i].y[line];
        // Replaces the page value by the stave's own average over all samples and gaps, so the
        // line positions have to be filled in first. A one-line stave keeps the page spacing.
        record.spacing = sum / (9 * (n - 1));
    }
}

// Turns the segments into a chain of points, the outer ends plus one point at each joint, and
// reads the samples off it by linear interpolation.
void CStaffLayoutAnalyzer::FillLinePositions(int k, TStaveRecord& record, const CStaffLineCluster& line) {
    if (line.segments.empty()) return;
    std::vector<std::pair<int, int>> points;
    const TLayoutRect& front = line.segments.front();
    points.push_back({front.left, (front.top + front.bottom) / 2});
    for (size_t i = 0; i + 1 < line.segments.size(); ++i) {
        const TLayoutRect &a = line.segments[i], &b = line.segments[i + 1];
        // The joint lies midway between the two segments: an end at 200 with rows 10 to 14 and a
        // start at 210 with rows 14 to 18 give the point (205, 14).
        points.push_back({(a.right + b.left) / 2, ((a.top + a.bottom) + (b.top + b.bottom)) / 4});
    }
    const TLayoutRect& back = line.segments.back();
    points.push_back({back.right, (back.top + back.bottom) / 2});
    int s = 0;
    // Samples left of the line take the height of its first point, and those right of it, at the
    // end, the height of its last.
    for (; s < 9 && record.samples[s].x <= points.front().first; ++s) record.samples[s].y[k] = points.front().second;
    for (size_t j = 0; j + 1 < points.size(); ++j) {
        const auto [x0, y0] = points[j];
        const auto [x1, y1] = points[j + 1];
        // The sample index only moves forward, so each sample is set by the first stretch that
        // reaches it. Between (100, 20) and (300, 24) a sample at 200 gets 22; the test for equal
        // x avoids a division by zero.
        for (; s < 9 && record.samples[s].x <= x1; ++s)
            record.samples[s].y[k] = x1 == x0 ? y1 : y0 + (y1 - y0) * (record.samples[s].x - x0) / (x1 - x0);
    }
    for (; s < 9; ++s) record.samples[s].y[k] = points.back().second;
}
