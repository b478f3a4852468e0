/*
 * Notices when the same tuplet is entered twice running and offers to convert such groups in the
 * score. CAutoTupletTracker reports the repeat; SuggestAutoTuplets asks the question, worded by
 * AutoTupletQuestion and DescribeTupletGroup, and on yes has the score convert them. A group's
 * code holds two characters per item.
 */
#include "dialogs/AutoTuplets.h"

#include <cstdio>
#include <map>
#include <vector>

#include "dialogs/CheckedMessageBox.h"
#include "edit/PropertiesOwner.h"
#include "edit/PropertySet.h"
#include "edit/UndoTransaction.h"
#include "platform/core/StringTable.h"
#include "score/containers/Score.h"
#include "score/ops/StepNames.h"

namespace {

// Numbers between these are used by offset: kIdsQuestion plus a duration of 1 to 9 gives 25101 to
// 25109, kIdsRests plus a division of 2 to 15 gives 25115 to 25128.
constexpr unsigned kIdsQuestion = 25100;
constexpr unsigned kIdsNote = 25110;
constexpr unsigned kIdsNotes = 25111;
constexpr unsigned kIdsRest = 25112;
constexpr unsigned kIdsRests = 25113;
constexpr unsigned kIdsDotted = 25114;
constexpr unsigned kIdsAnd = 25129;
constexpr unsigned kIdsCaption = 25130;
constexpr unsigned kIdsStop = 25131;
constexpr int kYesNoQuestion = 0x04 | 0x20;

bool SuggestionOn(const IPropertiesOwner* document) {
    if (document == nullptr || document->GetPreferences() == nullptr) return false;
    // A preference that was not set up counts as off.
    if (document->GetPreferences()->FindItem(kPrefSuggestAutoTuplets) == nullptr) return false;
    return document->GetPrefBool(kPrefSuggestAutoTuplets);
}

}  // namespace

std::string DescribeTupletGroup(const std::string& code) {
    // Items in character order: every note (upper case) before every rest, shorter values later.
    std::map<std::string, int> counts;
    // An odd last character is ignored.
    for (size_t i = 0; i + 1 < code.size(); i += 2) ++counts[code.substr(i, 2)];
    std::string result;
    size_t index = 0;
    for (const auto& [item, count] : counts) {
        const char letter = item[0];
        const bool rest = letter >= 'a' && letter <= 'i';
        // "C0C0c0" counts as two notes and one rest, both of duration 3; a second character above
        // '0' adds the word for dotted.
        const int duration = rest ? letter - 'a' + 1 : letter - 'A' + 1;
        if (duration < 1 || duration > 9) continue;
        if (!result.empty()) result += index + 1 == counts.size() ? " " + QvLoadString(kIdsAnd) + " " : ", ";
        result += QvLoadString(kIdsQuestion + unsigned(duration)) + " ";
        if (item[1] > '0') result += QvLoadString(kIdsDotted) + " ";
        result += QvLoadString(rest ? (count == 1 ? kIdsRest : kIdsRests) : (count == 1 ? kIdsNote : kIdsNotes));
        ++index;
    }
    return result;
}

std::string AutoTupletQuestion(const std::string& code, int division) {
    if (division < 2 || division > 15) return {};
    const std::string format = QvLoadString(kIdsQuestion);
    const std::string plural = QvLoadString(kIdsRests + unsigned(division));
    const std::string group = DescribeTupletGroup(code);
    // The extra 32 bytes leave room for the digits of the count and the closing zero.
    std::vector<char> text(format.size() + plural.size() + group.size() + 32);
    std::snprintf(text.data(), text.size(), format.c_str(), plural.c_str(), int(code.size() / 2), group.c_str());
    return text.data();
}

bool CAutoTupletTracker::OnTupletInserted(const std::string& code, int tool, int division, int value, bool beamGroup) {
    // Rejected insertions are not remembered, so one between two equal tuplets does not hide the
    // repeat.
    if (division < 2 || division > 15 || !beamGroup) return false;
    const bool again = code == m_lastCode && tool == m_lastTool && division == m_lastDivision && value == m_lastValue;
    if (!again) m_lastCode = code;
    m_lastTool = tool;
    m_lastDivision = division;
    m_lastValue = value;
    return again;
}

bool SuggestAutoTuplets(CUndoTransaction* transaction, CScore& score, IPropertiesOwner* document,
                        const std::string& code, int division, int value, const std::string& label) {
    if (!SuggestionOn(document) || division < 2 || division > 15) return false;
    CCheckedMessageBox box;
    const int answer = box.ShowText(QvLoadString(kIdsCaption), AutoTupletQuestion(code, division),
                                    QvLoadString(kIdsStop), kYesNoQuestion, 0);
    bool changed = false;
    if (answer == CCheckedMessageBox::kIdYes) {
        if (transaction != nullptr) transaction->Begin(kStepInsertTuplet);
        score.ConvertVerticalEvents(transaction, code, division, value, label);
        if (transaction != nullptr) transaction->Commit();
        // Voice times are computed anew once the conversion is complete.
        score.ComputeVoiceTimes();
        changed = true;
    }
    // Checked whatever the answer, so ticking the box and answering no also ends the suggestions.
    if (box.GetCheckState() != 0) document->SetPrefBool(kPrefSuggestAutoTuplets, false);
    return changed;
}
