/*
 * Turns a barline with its repeat, ending and jump data into MusicXML for one side of a measure.
 * WritesBarline tells whether a side has anything to write and WriteBarline writes it through
 * m_xml; both ask IsBarlineElementWritten about the element itself. Jump words go out before a
 * right barline element, the coda and segno marks after a left one, each as a direction of its
 * own. The two jump tables serve the test as well as the output, so a kind added there changes
 * both together.
 */
#include <algorithm>
#include <iterator>

#include "interchange/musicxml/MusicXmlExportInternal.h"
#include "interchange/musicxml/XmlTextWriter.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/BarlineChunk.h"

namespace {

// The bar style of a barline kind on the right or left side of a measure; null for none.
const char* BarStyleName(int32_t kind, bool left) {
    switch (kind) {
        case 2:
            return left ? nullptr : "light-light";
        case 3:
        case 5:
            return left ? nullptr : "light-heavy";
        case 4:
            return left ? "heavy-light" : nullptr;
        case 6:
        case 8:
            return left ? "heavy-light" : "light-heavy";
        case 7:
            return left ? "heavy-light" : "light-light";
        default:
            return nullptr;
    }
}

// The jumps written as words before a right barline, and the two marks written after a left one.
constexpr int32_t kRightJumpKinds[] = {1, 2, 3, 4, 5, 7, 9, 11, 12};
// The order here is the order of output: a barline with both marks gets its coda before its segno.
constexpr int32_t kLeftJumpKinds[] = {8, 6};

// The numbers of an ending that nothing closes and that started at the start of the measure this
// barline ends: such an ending covers that measure only, so it stops here, without a hook.
uint32_t DiscontinuedEndings(const CBarlineChunk& barline) {
    if (barline.GetEndingCloses()) return 0;
    const CSystem* column = barline.GetLeftColumn();
    const CBarlineChunk* start = column != nullptr ? column->GetBarline(true) : nullptr;
    // The comparison with the barline itself keeps an ending that begins here from being stopped
    // here as well.
    if (start == nullptr || start == &barline || start->GetEndings() == 0 || start->FindEndingEnd() != nullptr) return 0;
    return uint32_t(start->GetEndings());
}

// Whether the barline element itself is written on that side.
bool IsBarlineElementWritten(const CBarlineChunk& barline, bool left) {
    const int32_t kind = barline.GetKind();
    if (left) return barline.GetEndings() != 0 || CBarlineChunk::OpensRepeat(kind);
    // Kind 4 is absent because it has a style on the left side only; its right side still gets an
    // element when an ending stops there.
    return barline.GetEndingCloses() || kind == 2 || kind == 3 || kind == 5 || kind == 6 || kind == 7 ||
           kind == 8 || DiscontinuedEndings(barline) != 0;
}

}  // namespace

// A right barline that carries only a jump, such as kind 5, also gives true, so true promises some
// output and not necessarily a barline element.
bool CMusicXmlWriter::WritesBarline(const CBarlineChunk* barline, bool left) {
    if (barline == nullptr) return false;
    if (IsBarlineElementWritten(*barline, left)) return true;
    const auto hasJump = [barline](int32_t kind) { return barline->HasJumpOfKind(kind); };
    return left ? std::any_of(std::begin(kLeftJumpKinds), std::end(kLeftJumpKinds), hasJump)
                : std::any_of(std::begin(kRightJumpKinds), std::end(kRightJumpKinds), hasJump);
}

// Bit 0 stands for ending 1, so mask 5 (bits 0 and 2) gives "1, 3". A mask of 0 gives an empty
// text, but WriteBarline calls this only with a nonzero one.
std::string CMusicXmlWriter::FormatEndingNumbers(uint32_t mask) {
    std::string text;
    for (int i = 0; i < 32; ++i) {
        if ((mask & (1u << i)) == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(i + 1);
    }
    return text;
}

void CMusicXmlWriter::WriteBarline(const CBarlineChunk* barline, bool left) {
    if (barline == nullptr) return;
    CXmlTextWriter& xml = *m_xml;
    if (!left) WriteBarlineJumpWords(*barline);
    const int32_t kind = barline->GetKind();
    const uint32_t starts = uint32_t(barline->GetEndings());
    // This and the discontinued numbers are never both set, since DiscontinuedEndings returns 0 as
    // soon as the barline closes an ending.
    const uint32_t closed = !left && barline->GetEndingCloses() ? uint32_t(barline->FindEndingStart(nullptr)) : 0;
    const uint32_t discontinued = left ? 0 : DiscontinuedEndings(*barline);
    const bool opens = CBarlineChunk::OpensRepeat(kind);
    const bool closes = CBarlineChunk::ClosesRepeat(kind);
    if (IsBarlineElementWritten(*barline, left)) {
        xml.OpenElement("barline", false, true);
        xml.WriteAttribute("location", left ? "left" : "right");
        xml.CloseStartTag();
        // MusicXML fixes the order of the children: bar-style, then ending, then repeat.
        if (const char* style = BarStyleName(kind, left)) xml.WriteTextElement("bar-style", style);
        if ((left && starts != 0) || (!left && (closed != 0 || discontinued != 0))) {
            xml.OpenElement("ending", false, true);
            xml.WriteAttribute("number", FormatEndingNumbers(left ? starts : closed != 0 ? closed : discontinued));
            xml.WriteAttribute("type", left ? "start" : closed != 0 ? "stop" : "discontinue");
            xml.CloseStartTag();
            xml.CloseElement();
        }
        if ((left && opens) || (!left && closes)) {
            // The repeat is opened as an empty element, so it needs no CloseElement; the one below
            // belongs to the barline.
            xml.OpenElement("repeat", true, true);
            xml.WriteAttribute("direction", left ? "forward" : "backward");
            xml.CloseStartTag();
        }
        xml.CloseElement();
    }
    if (left) WriteCodaSegno(*barline);
}

// Segno and coda have elements of their own, so their slots in kWords are null, as are 0 and 10. A
// kind with neither word nor mark would leave direction-type empty; the jump tables list only
// kinds that have one.
void CMusicXmlWriter::WriteJumpWords(int32_t kind) {
    static constexpr const char* kWords[13] = {nullptr,        "D.C. al Coda", "D.S. al Coda", "D.C. al Fine", "D.C. al Segno",
                                               "Fine",         nullptr,        "D.S. al Fine", nullptr,        "To Coda",
                                               nullptr,        "D.C.",         "D.S."};
    CXmlTextWriter& xml = *m_xml;
    OpenDirection(-1);
    xml.OpenElement("direction-type", false, false);
    if (kind == 6) {
        xml.OpenElement("segno", true, false);
    } else if (kind == 8) {
        xml.OpenElement("coda", true, false);
    } else if (kind >= 1 && kind <= 12 && kWords[kind] != nullptr) {
        xml.WriteTextElement("words", kWords[kind]);
    }
    xml.CloseElement();
    xml.CloseElement();
}

void CMusicXmlWriter::WriteBarlineJumpWords(const CBarlineChunk& barline) {
    for (int32_t kind : kRightJumpKinds) {
        if (barline.HasJumpOfKind(kind)) WriteJumpWords(kind);
    }
}

void CMusicXmlWriter::WriteCodaSegno(const CBarlineChunk& barline) {
    for (int32_t kind : kLeftJumpKinds) {
        if (barline.HasJumpOfKind(kind)) WriteJumpWords(kind);
    }
}
