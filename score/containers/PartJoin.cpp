// Joining a recognised page's part to the end of a part, and completing the parts of a recognised
// score.
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "platform/core/StringTable.h"
#include "score/containers/LayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/events/ControlEvChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/spanners/LongChunkData.h"

namespace {

// The %i in the loaded text is replaced by FormatNumber with the staff's one-based number.
constexpr unsigned kStringPartName = 63524;          // "Part %i"
constexpr unsigned kStringPartAbbreviation = 63525;  // "Prt%i"
constexpr int32_t kPanController = 10;
// MIDI pan runs from 0 at the left to 127 at the right with 64 in the middle. 14 and 114 both lie
// 50 away from it, so the two staves sound equally far to the left and to the right.
constexpr int32_t kUpperGrandStaffPan = 14;
constexpr int32_t kLowerGrandStaffPan = 114;
// Bracket group kind 3 and the bits of kinds 2 and 3 that a brace replaces.
constexpr uint32_t kGroup3 = 0x100;
constexpr uint32_t kGroup3Begins = 0x200;
constexpr uint32_t kGroup3Ends = 0x400;
// 0x770 covers all of 0x700, the three kind 3 bits above, together with 0x070. Clearing it before
// setting new bits keeps an old begin or end mark from surviving next to the new brace.
constexpr uint32_t kGroups2And3 = 0x770;
// An alternative-ending number that recognition left to be assigned.
constexpr int32_t kUnnumberedEnding = 255;
// Staff templates of a recognised part of one to four regular staves (program preferences).
constexpr int32_t kTemplateOneOfOne = 1872;
constexpr int32_t kTemplateOneOfTwo = 1873;
constexpr int32_t kTemplateTwoOfTwo = 1874;
constexpr int32_t kTemplateOneOfThree = 1875;
constexpr int32_t kTemplateTwoOfThree = 1876;
constexpr int32_t kTemplateThreeOfThree = 1877;
constexpr int32_t kTemplateOneOfFour = 1878;
constexpr int32_t kTemplateTwoOfFour = 1879;
constexpr int32_t kTemplateThreeOfFour = 1880;
constexpr int32_t kTemplateFourOfFour = 1881;

// Replaces just the first %i and returns text without one unchanged. "Part %i" with 3 gives "Part
// 3". Because this is plain text replacement, other percent signs in a translated string do no
// harm.
std::string FormatNumber(std::string text, int32_t value) {
    const size_t at = text.find("%i");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
    return text;
}

// The staff template preference of regular staff i of a part of that many staves.
int32_t StaffTemplate(const IPropertiesOwner& program, int32_t staves, int32_t i) {
    // The two numbers are packed into one key, with i counted from zero: the middle staff of three
    // is 3 * 10 + 1 = 31 and reads preference 1876. A combination outside the table gives 0.
    switch (staves * 10 + i) {
        case 10: return program.GetPrefInt(kTemplateOneOfOne);
        case 20: return program.GetPrefInt(kTemplateOneOfTwo);
        case 21: return program.GetPrefInt(kTemplateTwoOfTwo);
        case 30: return program.GetPrefInt(kTemplateOneOfThree);
        case 31: return program.GetPrefInt(kTemplateTwoOfThree);
        case 32: return program.GetPrefInt(kTemplateThreeOfThree);
        case 40: return program.GetPrefInt(kTemplateOneOfFour);
        case 41: return program.GetPrefInt(kTemplateTwoOfFour);
        case 42: return program.GetPrefInt(kTemplateThreeOfFour);
        case 43: return program.GetPrefInt(kTemplateFourOfFour);
        default: return 0;
    }
}

// Returns -1 when the staff has no first measure or that measure has no start clef, so callers can
// compare kinds without testing for null.
int32_t StartClefKind(const CStaff& staff) {
    const CMeasure* first = staff.GetMeasure(0);
    const CClefChunk* clef = first != nullptr ? first->GetStartClef() : nullptr;
    return clef != nullptr ? clef->GetKind() : -1;
}

// Two staves may be joined when their ossia position agrees and both or neither are percussion,
// and likewise tablature. Other clefs are not compared, so a treble staff still matches one that
// starts with a bass clef.
bool StavesMatch(const CStaff& a, const CStaff& b) {
    return a.GetOssiaPosition() == b.GetOssiaPosition() && a.IsPercussionStaff() == b.IsPercussionStaff() &&
           a.IsTablatureStaff() == b.IsTablatureStaff();
}

}  // namespace

// ----- joining -----

bool CStaff::IsPercussionStaff() const { return StartClefKind(*this) == CClefChunk::kPercussion; }

// As with percussion, the answer is derived from the start clef of the first measure at each call.
// Replacing that clef therefore changes how the staff is matched, paired and named from then on.
bool CStaff::IsTablatureStaff() const { return StartClefKind(*this) == CClefChunk::kTablature; }

// Moves the whole content of the other staff to the end of this one and leaves it without
// measures, long chunks or keys. Appending a staff to itself must be refused, since the loop would
// grow the list it is walking.
void CStaff::AppendStaff(CStaff* other) {
    if (other == nullptr || other == this) return;
    for (CMeasure* measure : other->m_measures) {
        if (measure != nullptr) InsertMeasureAt(GetMeasureCount(), measure);
    }
    // The list holds plain pointers, so clearing it destroys no measure; it only ends the other
    // staff's claim to measures that this staff now lists.
    other->m_measures.clear();
    while (!other->m_longChunks.empty()) {
        // Ownership passes through the local pointer, so the chunk has an owner at each moment.
        // The loop ends because each take shortens the other staff's list.
        std::unique_ptr<CLongChunkData> data = other->TakeLongChunk(other->m_longChunks.front().get());
        AddLongChunk(std::move(data));
    }
    // The keys go with the measures that name them.
    while (!other->m_keySignatures.empty()) {
        AdoptKeySignature(other->TakeKeySignature(other->m_keySignatures.Items().back().get()));
    }
}

// Puts one pan event per voice into the first measure; a staff without measures is left alone. The
// transaction is optional, and without one the events get id 0.
void CStaff::SetVoicesPan(CUndoTransaction* transaction, int32_t pan) {
    CMeasure* first = GetMeasure(0);
    if (first == nullptr) return;
    // The outer step wraps the four inner ones, so the change for all voices is grouped as one.
    // Each Begin needs its Commit on the same condition.
    if (transaction != nullptr) transaction->Begin(kStepChangeControllerValue);
    for (int32_t voice = 0; voice < 4; ++voice) {
        if (transaction != nullptr) transaction->Begin(kStepChangeControllerValue);
        const uint32_t id = transaction != nullptr ? static_cast<uint32_t>(transaction->NextObjectId()) : 0u;
        // The controller value is 14 bits wide with the pan in the upper seven: 14 becomes 14 << 7
        // = 1792 and 114 becomes 14592. The mask keeps an out-of-range pan inside those bits.
        CControlEvChunk::InsertInMeasure(transaction, first, id, 0, voice, kPanController, (pan & 0x7F) << 7);
        if (transaction != nullptr) transaction->Commit();
    }
    if (transaction != nullptr) transaction->Commit();
}

// Joins the data held by the part itself, then lets the system manager join columns and staves.
// Nothing happens unless both parts have a manager. The other part is used up by this: its columns
// and staff content move over, while its page formats are copied.
void CPart::AppendPart(CPart* other, bool fromBottom) {
    if (other == nullptr || other == this || !m_pManager || !other->m_pManager) return;
    CSystemManager& theirs = *other->m_pManager;
    // The slot count must be read before the images are appended. With 3 slots here, the other
    // part's page 0 becomes page 3, and its columns are shifted by the same 3 to keep pointing at
    // their own images.
    const int32_t slotOffset = m_pageImages.GetSlotCount();
    for (int32_t c = 0; c < theirs.GetSystemCount(); ++c) {
        if (CSystem* column = theirs.GetSystem(c)) column->ShiftRecognitionPages(slotOffset);
    }
    m_pageImages.AppendFrom(other->m_pageImages);
    for (const CPageFormat& format : other->m_pageTemplates.pageFormats) m_pageTemplates.pageFormats.push_back(format);
    // This has to come last, because it moves the columns out of the other manager and the page
    // shift above could no longer reach them there.
    m_pManager->AppendPart(&theirs, fromBottom);
}

// Works in a fixed order: pair the staves, fill the gaps on both sides, move columns with their
// signatures and barlines, share the barline at the seam, and finally join each staff pair.
void CSystemManager::AppendPart(CSystemManager* other, bool fromBottom) {
    if (other == nullptr || other == this) return;

    // Pairing of this part's staves with the other part's, in final staff order.
    using TPair = std::pair<CStaff*, CStaff*>;
    std::deque<TPair> pairs;
    const int32_t mine = GetStaffCount();
    const int32_t yours = other->GetStaffCount();
    // Alignment decides which staff goes without a partner. With one staff here and two matching
    // ones there, going from the bottom pairs ours with their lower staff and puts their upper one
    // above; going from the top pairs ours with their upper staff.
    if (fromBottom) {
        int32_t a = mine - 1;
        int32_t b = yours - 1;
        while (a >= 0 || b >= 0) {
            CStaff* sa = a >= 0 ? GetStaff(a) : nullptr;
            CStaff* sb = b >= 0 ? other->GetStaff(b) : nullptr;
            if (sa != nullptr && sb != nullptr && StavesMatch(*sa, *sb)) {
                pairs.emplace_front(sa, sb);
            } else {
                // Staves that do not match both stay, each with an empty partner. As pairs are
                // added at the front here, the other part's staff ends up above this part's; in
                // the loop from the top it ends up below.
                if (sa != nullptr) pairs.emplace_front(sa, nullptr);
                if (sb != nullptr) pairs.emplace_front(nullptr, sb);
            }
            --a;
            --b;
        }
    } else {
        for (int32_t i = 0; i < mine || i < yours; ++i) {
            CStaff* sa = i < mine ? GetStaff(i) : nullptr;
            CStaff* sb = i < yours ? other->GetStaff(i) : nullptr;
            if (sa != nullptr && sb != nullptr && StavesMatch(*sa, *sb)) {
                pairs.emplace_back(sa, sb);
            } else {
                if (sa != nullptr) pairs.emplace_back(sa, nullptr);
                if (sb != nullptr) pairs.emplace_back(nullptr, sb);
            }
        }
    }

    // The staves each side lacks, with a measure in each of its columns.
    for (size_t n = 0; n < pairs.size(); ++n) {
        // The pairs are in final order, so by step n the staves before it are already in place and
        // n is the right index for the new one. Going through them in another order would put
        // staves in wrong positions.
        if (pairs[n].first == nullptr)
            pairs[n].first = InsertStaffAt(0, pairs[n].second->GetOssiaPosition(), static_cast<int32_t>(n));
    }
    // A new staff has to cover the columns that already exist. Without this, measures appended
    // later would land at too low an index in that staff and drift away from their columns.
    for (auto& column : m_columns) {
        if (column) column->CreateMissingMeasures();
    }
    // The same is done for the other part while it still owns its columns, so that both sides have
    // equal staff counts and matching indexes before anything moves.
    for (size_t n = 0; n < pairs.size(); ++n) {
        if (pairs[n].second == nullptr)
            pairs[n].second = other->InsertStaffAt(0, pairs[n].first->GetOssiaPosition(), static_cast<int32_t>(n));
    }
    for (auto& column : other->m_columns) {
        if (column) column->CreateMissingMeasures();
    }

    // The other part's columns follow this part's; the barline at the seam is this part's last end
    // barline, which takes over what the other part's first start barline carried.
    CSystem* last = GetLastSystem();
    // The last column and the old column count are both taken before the move, because afterwards
    // they could no longer be told from the added ones.
    const size_t firstNew = m_columns.size();
    for (auto& column : other->m_columns) {
        if (!column) continue;
        // The column is pointed at its new manager as it changes owner. The other manager's list
        // keeps its length but holds empty pointers from here on, which is why loops over columns
        // test each entry.
        column->SetSystemManager(this);
        m_columns.push_back(std::move(column));
    }
    // The time signatures go with the columns that name them.
    while (!other->m_timeSignatures.empty()) {
        AdoptTimeSignature(other->TakeTimeSignature(other->m_timeSignatures.Items().back().get()));
    }
    // So do the barlines.
    while (!other->m_barlines.empty()) {
        AdoptBarline(other->TakeBarline(other->m_barlines.Items().back().get()));
    }
    // There is no seam when this part had no columns or the other brought none.
    if (last != nullptr && firstNew < m_columns.size()) {
        CSystem* first = m_columns[firstNew].get();
        CBarlineChunk* seam = last->GetBarline(false);
        CBarlineChunk* start = first->GetBarline(true);
        if (seam != nullptr && start != nullptr && seam != start) {
            seam->MergeFrom(start);
            // The same barline now serves as end of the last old column and start of the first new
            // one. The merge must come first, while the column's former start barline can still be
            // read.
            seam->AttachToSystem(first, true);
        } else if (seam != nullptr) {
            seam->AttachToSystem(first, true);
        }
    }
    // Adopted barlines still refer to the other part, so the part is set on both sides of each
    // column.
    for (auto& column : m_columns) {
        if (column && column->GetBarline(false) != nullptr) column->GetBarline(false)->SetPart(m_pPart);
        if (column && column->GetBarline(true) != nullptr) column->GetBarline(true)->SetPart(m_pPart);
    }
    UpdateMeasureNumbers();

    // Every pair has two staves by now. Their measures are appended in the order in which the
    // columns were, so they line up with the columns added above.
    for (const TPair& pair : pairs) pair.first->AppendStaff(pair.second);
}

// ----- completing -----

void CSystemManager::AssignEndingNumbers() {
    // The walk starts from the endings on the very first start barline, so without that barline
    // nothing is numbered.
    if (m_columns.empty() || !m_columns.front() || m_columns.front()->GetBarline(true) == nullptr) return;
    // This is a mask with one bit per pass. Starting from 0, three closed unnumbered endings in a
    // row get 1, 2 and 4, meaning first, second and third pass.
    uint32_t current = static_cast<uint32_t>(m_columns.front()->GetBarline(true)->GetEndings());
    for (auto& column : m_columns) {
        CBarlineChunk* barline = column ? column->GetBarline(false) : nullptr;
        if (barline == nullptr) continue;
        const int32_t number = barline->GetEndings();
        if (barline->GetEndingCloses() && number != 0) {
            // Each closed ending plays in the pass after the one before; past the last bit of the
            // mask the passes stay at the last bit.
            if (current == 0)
                current = 1;
            else if ((current & 0x80000000u) == 0)
                current <<= 1;
            if (number == kUnnumberedEnding) barline->SetEndings(static_cast<int32_t>(current));
            // A number that was recognised is kept and becomes the new base: unnumbered, 2,
            // unnumbered gives 1, 2, 4.
            current = static_cast<uint32_t>(barline->GetEndings());
        } else {
            if (number != 0) {
                // An unnumbered ending that does not close here counts as the first pass, so a
                // closed unnumbered one after it gets 2.
                if (number == kUnnumberedEnding) barline->SetEndings(1);
                current = static_cast<uint32_t>(barline->GetEndings());
            }
            // Reached only with number 0: a close without a number ends the series, and the next
            // closed ending starts again at 1.
            if (barline->GetEndingCloses()) current = 0;
        }
    }
}

// Folds columns that hold no "vert" chunk, only signatures or clefs, into their surroundings by
// removing a barline. The last column is never a candidate, and columns that have a
// repeated-measure mark, or follow one, are skipped.
void CSystemManager::MergeCourtesyColumns(CUndoTransaction* transaction) {
    if (GetSystemCount() <= 1) return;
    const uint32_t vert = enf::Tag("vert");
    const uint32_t clef = enf::Tag("clef");
    const uint32_t key = enf::Tag("kysg");
    const uint32_t time = enf::Tag("tmsg");
    for (int32_t c = 0; c < GetSystemCount() - 1; ++c) {
        CSystem* column = GetSystem(c);
        CSystem* previous = GetSystem(c - 1);
        if (column == nullptr || column->HasRepeatLastMeasure()) continue;
        if (previous != nullptr && previous->HasRepeatLastMeasure()) continue;
        // The map is created anew for each column, so counts from an earlier one cannot make a tag
        // appear present.
        std::map<uint32_t, int32_t> tags;
        column->CountChunkTags(tags);
        if (tags.count(vert) != 0) continue;
        CSystem* next = GetSystem(c + 1);
        CBarlineChunk* start = column->GetBarline(true);
        CBarlineChunk* end = column->GetBarline(false);
        if (tags.count(clef) != 0) {
            if (end != nullptr && end->GetKind() == CBarlineChunk::kStartRepeat &&
                end->RemoveBarline(transaction, true) && start != nullptr) {
                // The end barline's start repeat must not be lost with it, so the start barline
                // takes a combined kind: 2 becomes 7, 3 becomes 8, 5 becomes 6 and the rest become
                // 4. It changes only if the removal succeeded.
                const int32_t kind = start->GetKind();
                const int32_t merged = kind == 2 ? 7 : kind == 3 ? 8 : kind == 5 ? 6 : 4;
                start->SetParams(transaction, CBarlineChunk::kParamKind, merged);
            }
            continue;
        }
        if (c == 0 || start == nullptr || end == nullptr) continue;
        // The signatures the column holds are kept by the columns around it.
        auto keepKeys = [transaction](CSystem* target) {
            if (target == nullptr) return;
            for (CMeasure* measure : target->GetMeasures()) {
                CKeySignatureChunk* signature = measure != nullptr ? measure->GetKeySignature() : nullptr;
                // Measures can share a signature, so it is changed only through the measure that
                // owns it. Count and kind are passed back as they are; only the last argument can
                // make a difference.
                if (signature != nullptr && measure->OwnsKeySignature())
                    signature->ChangeUndoable(transaction, signature->GetCount(), signature->GetKind(), 1);
            }
        };
        auto keepTime = [transaction](CSystem* target) {
            CTimeSignatureChunk* signature = target != nullptr ? target->GetTimeSignature() : nullptr;
            if (signature != nullptr && target->StartsTimeSignature())
                signature->ChangeUndoable(transaction, signature->GetNumerator(), signature->GetBeatValue(), 1);
        };
        const bool hasKey = tags.count(key) != 0;
        const bool hasTime = tags.count(time) != 0;
        // A column with neither signature is still merged if the next one carries a key. Otherwise
        // it is left as it is.
        if (!hasKey && !hasTime) {
            std::map<uint32_t, int32_t> nextTags;
            if (next != nullptr) next->CountChunkTags(nextTags);
            if (nextTags.count(key) == 0) continue;
            keepKeys(next);
            keepKeys(column);
        } else {
            if (hasKey) {
                keepKeys(next);
                keepKeys(column);
            }
            if (hasTime) {
                keepTime(next);
                keepTime(column);
            }
        }
        // The kind is copied before the start barline is removed, so what it showed lives on at
        // the end barline.
        end->SetParams(transaction, CBarlineChunk::kParamKind, start->GetKind());
        // Removal shortens the column list, so the index steps back and the loop looks at the same
        // position again. c is at least 1 here, as column 0 was skipped above.
        if (start->RemoveBarline(transaction, true)) --c;
    }
}

// Starts at the topmost visible measure of the first column and goes down from staff to staff. If
// no measure there is visible, nothing is arranged.
void CSystemManager::ArrangeAllVoices(CUndoTransaction* transaction) {
    CSystem* first = GetFirstSystem();
    if (first == nullptr) return;
    CMeasure* measure = nullptr;
    for (CMeasure* candidate : first->GetMeasures()) {
        if (candidate != nullptr && candidate->IsVisible()) {
            measure = candidate;
            break;
        }
    }
    while (measure != nullptr) {
        measure->ArrangeVoices(transaction, false, false);
        measure = first->GetMeasureBelow(measure, true);
    }
}

void CSystemManager::SetGrandStaffPan(CUndoTransaction* transaction, CStaff* upper, CStaff* lower) {
    if (upper != nullptr) upper->SetVoicesPan(transaction, kUpperGrandStaffPan);
    if (lower != nullptr) lower->SetVoicesPan(transaction, kLowerGrandStaffPan);
}

// Applies only to parts with exactly two regular staves. The first gets 0x300, the second 0x500,
// and an ossia between them 0x100 so that the brace runs through. Ossias outside the pair only
// lose their old group bits.
void CSystemManager::BraceGrandStaff(CUndoTransaction* transaction) {
    if (GetRegularStaffCount() != 2) return;
    int32_t regularPassed = 0;
    for (int32_t s = 0; s < GetStaffCount(); ++s) {
        CStaff* staff = GetStaff(s);
        if (staff == nullptr) continue;
        uint32_t flags = staff->GetBracketing() & ~kGroups2And3;
        if (!staff->IsOssia()) {
            flags |= regularPassed == 0 ? (kGroup3 | kGroup3Begins) : (kGroup3 | kGroup3Ends);
            ++regularPassed;
        } else if (regularPassed == 1) {
            flags |= kGroup3;
        }
        staff->ChangeBracketing(transaction, flags);
    }
}

// Looks at each pair of neighbouring regular staves and treats it as a grand staff when the
// instrument indexes are 0 and then 1. With indexes 0, 0, 1 only the second and third staves are
// panned, and no brace is set because there are three.
void CPart::SetupGrandStaves(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    const int32_t n = m_pManager->GetRegularStaffCount();
    for (int32_t i = 0; i + 1 < n; ++i) {
        CStaff* upper = m_pManager->GetRegularStaff(i);
        CStaff* lower = m_pManager->GetRegularStaff(i + 1);
        if (upper == nullptr || lower == nullptr) continue;
        if (upper->GetInstrumentIndex() != 0 || lower->GetInstrumentIndex() != 1) continue;
        m_pManager->SetGrandStaffPan(transaction, upper, lower);
        if (n == 2) m_pManager->BraceGrandStaff(transaction);
    }
}

// Turns raw recognised staves into finished ones. The order matters: staff types are settled
// first, columns are merged before endings are numbered, and tablature is paired once the voices
// are arranged.
void CSystemManager::CompleteRecognizedStaves(CUndoTransaction* transaction, ILyricCorrector* corrector,
                                              IProgressJob* progress) {
    for (int32_t s = 0; s < GetStaffCount(); ++s) {
        CStaff* staff = GetStaff(s);
        if (staff == nullptr) continue;
        staff->AfterLoad();
        staff->RelinkKeysAndClefs();
        // The percussion test and both line counts are taken before either conversion, so
        // converting cannot influence them. Tablature needs strictly more six-line than five-line
        // measures; a tie leaves the staff as it is.
        const bool percussion = staff->LooksLikePercussionStaff();
        const int32_t sixLines = staff->CountVisibleMeasuresWithLines(6);
        const int32_t fiveLines = staff->CountVisibleMeasuresWithLines(5);
        if (percussion) staff->ConvertToPercussion(transaction, progress);
        if (fiveLines < sixLines) staff->ConvertToTablature(transaction, 6, nullptr, false, progress);
    }
    RebuildLongChunks();
    for (int32_t c = 0; c < GetSystemCount(); ++c) {
        CSystem* column = GetSystem(c);
        if (column == nullptr) continue;
        // Loops over a copy of the list, so changes to the column's own list during merging cannot
        // upset the iteration.
        for (CMeasure* measure : std::vector<CMeasure*>(column->GetMeasures())) {
            if (measure != nullptr) measure->MergeCloseVerticalEvents(transaction);
        }
    }
    MergeCourtesyColumns(transaction);
    // Numbering walks the end barlines in column order, so it has to wait until the merge has
    // removed the surplus ones.
    AssignEndingNumbers();
    RebuildLongChunks();
    for (int32_t s = 0; s < GetStaffCount(); ++s) {
        if (CStaff* staff = GetStaff(s)) staff->RemoveRedundantKeySignatures(transaction);
    }
    LinkTimeSignatureUsers();
    RelinkStaffState();
    if (progress != nullptr) progress->OpenRange(GetStaffCount());
    ArrangeAllVoices(transaction);
    for (int32_t s = 0; s < GetStaffCount(); ++s) {
        if (CStaff* staff = GetStaff(s)) {
            staff->RefreshVerticalEvents(transaction);
            staff->RecomputeTrillsAndTuplets();
            staff->CorrectLyrics(corrector, progress);
        }
        // Missing staves are stepped over as well, so the number of steps equals the range opened
        // with the staff count.
        if (progress != nullptr) progress->Step();
    }
    if (progress != nullptr) progress->CloseRange();
    RebuildLongChunks();
    for (int32_t s = 0; s < GetStaffCount(); ++s) {
        if (CStaff* staff = GetStaff(s)) staff->LinkPedalSteps();
    }
    ArrangeAllVoices(transaction);
    PairTablatureStaves();
}

// Going from top to bottom carries content through a run of ossias: with three in a row, the first
// passes to the second and the second to the third, so it gathers in the lowest.
void CSystemManager::MoveOssiaChunksDown() {
    for (int32_t s = 0; s + 1 < GetStaffCount(); ++s) {
        CStaff* staff = GetStaff(s);
        CStaff* below = GetStaff(s + 1);
        if (staff != nullptr && below != nullptr && staff->IsOssia() && below->IsOssia()) staff->MoveContentTo(below);
    }
}

// Does nothing without a score and its layout services. Rhythm is guessed for every tablature
// staff before any of them is matched with the staff above.
void CSystemManager::PairTablatureStaves() {
    CScore* score = m_pPart != nullptr ? m_pPart->GetScore() : nullptr;
    ILayoutServices* layout = score != nullptr ? score->GetLayout() : nullptr;
    if (layout == nullptr) return;
    for (int32_t s = 0; s < GetStaffCount(); ++s) {
        CStaff* staff = GetStaff(s);
        if (staff == nullptr || !staff->IsTablatureStaff()) continue;
        for (CMeasure* measure : std::vector<CMeasure*>(staff->GetMeasures())) {
            if (measure != nullptr) layout->GuessTabRhythm(*measure);
        }
    }
    // Begins at 1 because a match needs a staff above, which must itself be neither tablature nor
    // percussion. In a run of tablature staves only the top one can be matched.
    for (int32_t s = 1; s < GetStaffCount(); ++s) {
        CStaff* staff = GetStaff(s);
        CStaff* above = GetStaff(s - 1);
        if (staff == nullptr || above == nullptr || !staff->IsTablatureStaff()) continue;
        if (above->IsTablatureStaff() || above->IsPercussionStaff()) continue;
        layout->MatchTabStaff(*staff, *above);
    }
}

// The last stage for a recognised part: completes the staves, then gives them templates or names,
// and arranges the voices again. All of it runs in one transaction that draws its ids from the
// manager's counter.
void CPart::FinishRecognition(ILyricCorrector* corrector, IProgressJob* progress) {
    if (!m_pManager) return;
    CUndoTransaction transaction(nullptr, nullptr, m_pManager->GetIdCounter());
    transaction.SetContextOverride(m_pScore);
    transaction.Begin(0);
    m_pManager->CompleteRecognizedStaves(&transaction, corrector, progress);

    // Counted only after the staves are completed, and used for every choice below.
    const int32_t regular = m_pManager->GetRegularStaffCount();
    const IPropertiesOwner* program = GetProgramProperties();
    if (regular >= 1 && regular <= 4) {
        for (int32_t i = 0; i < regular; ++i) {
            CStaff* staff = m_pManager->GetRegularStaff(i);
            if (staff != nullptr && program != nullptr)
                staff->ApplyTemplate(&transaction, StaffTemplate(*program, regular, i));
        }
        if (regular >= 2) SetupGrandStaves(&transaction);
    } else {
        // With five staves the names become "Part 1" to "Part 5". A part without regular staves
        // also comes here, and the loop then does nothing.
        for (int32_t i = 0; i < regular; ++i) {
            if (CStaff* staff = m_pManager->GetRegularStaff(i))
                staff->ChangeNameAndAbbreviation(&transaction, FormatNumber(QvLoadString(kStringPartName), i + 1),
                                                 FormatNumber(QvLoadString(kStringPartAbbreviation), i + 1));
        }
    }
    m_pManager->MoveOssiaChunksDown();
    for (int32_t i = 0; i < regular; ++i) {
        CStaff* staff = m_pManager->GetRegularStaff(i);
        if (staff == nullptr || !staff->IsTablatureStaff()) continue;
        // Tablature staves come after the general naming and templates, so that their empty names
        // and own template replace what was set above. The template depends on the line count of
        // the first measure, or on 0 if there is none.
        staff->ChangeNameAndAbbreviation(&transaction, {}, {});
        const CMeasure* first = staff->GetMeasure(0);
        staff->ApplyTemplate(&transaction, CStaff::TablatureTemplate(first != nullptr ? first->GetLineCount() : 0));
    }
    // Runs before the commit, so the new arrangement belongs to the same transaction as the
    // changes that call for it.
    m_pManager->ArrangeAllVoices(&transaction);
    transaction.Commit();
}
