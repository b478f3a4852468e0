/*
 * Describes page layouts and picks the format that applies to a page. A CPageFormat holds size,
 * margins and separate margin adjustments; CPageTemplates holds four default formats by slot and a
 * list of per-page formats. InitDefaults fills the slots from the built-in table, while
 * AddRecognizedPage, AdjustMargin and Read change the per-page list. GetFormatForPage then chooses
 * by layoutMode and page index, and in mode 5 adds the adjustments to the margins of a copy. Read
 * and Write must agree field by field.
 */
#include "score/containers/PageTemplates.h"

#include <cstdio>
#include <string>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/StringTable.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "score/settings/PreferenceIds.h"
#include "score/containers/StoredRanges.h"

namespace {

// Smallest stored page format: 16-bit margins, an empty name without encoding byte.
constexpr int kMinPageFormatBytes = 4 + 4 + 4 * 2 + 1 + 1 + 2 + 1;

constexpr int32_t kBuiltInMargin = 6858;
constexpr int32_t kTitleMargin = 22860;
constexpr int32_t kBindingMargin = 13716;
constexpr unsigned kPortraitString = 46005;
constexpr unsigned kLandscapeString = 46006;
constexpr unsigned kFirstBuiltInName = 46028;

// The six groups of built-in formats: paper, orientation, and whether the binding margin of the
// left-hand page is on the left.
struct TBuiltInGroup {
    int32_t paper;
    int32_t orientation;
    bool bindingLeftOnLeftPage;
};
// The order is relied on: LoadBuiltIn takes entry n / 4, and InitDefaults counts A4, Letter, Legal
// in portrait and adds 3 for landscape.
constexpr TBuiltInGroup kBuiltInGroups[6] = {
    {CPageFormat::kPaperA4, CPageFormat::kPortrait, false},     {CPageFormat::kPaperLetter, CPageFormat::kPortrait, false},
    {CPageFormat::kPaperLegal, CPageFormat::kPortrait, true},   {CPageFormat::kPaperA4, CPageFormat::kLandscape, false},
    {CPageFormat::kPaperLetter, CPageFormat::kLandscape, false}, {CPageFormat::kPaperLegal, CPageFormat::kLandscape, true},
};

int32_t Scaled(int32_t value, int32_t percent) {
    // The product is formed in 64 bits, as 30000000 x 100 would already overflow 32. Division cuts
    // toward zero, so 6857 at 50 percent becomes 3428, and scaling that by 200 percent gives 6856.
    return static_cast<int32_t>(static_cast<int64_t>(value) * percent / 100);
}

int32_t DotsToUnits(int32_t dots, int32_t dotsPerInch) {
    // With 9144 units per inch, 2550 dots at 300 per inch become 77724 units. The callers refuse a
    // density of 0 before they get here.
    return static_cast<int32_t>(static_cast<int64_t>(dots) * CPageFormat::kUnitsPerInch / dotsPerInch);
}

std::string Format(const char* pattern, double a, double b) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

}  // namespace

void CPageFormat::GetPaperSize(int32_t kind, int32_t& paperWidth, int32_t& paperHeight) {
    // A kind other than A4 and Legal gets the Letter size. The numbers are 360 units per
    // millimetre for A4 (210 x 360 = 75600) and 9144 per inch for the others (8.5 x 9144 = 77724).
    paperWidth = kind == kPaperA4 ? 75600 : 77724;
    paperHeight = kind == kPaperA4 ? 106920 : kind == kPaperLegal ? 128016 : 100584;
}

void CPageFormat::SetDefaults() {
    const CPageFormat defaults;
    width = defaults.width;
    height = defaults.height;
    topMargin = bottomMargin = leftMargin = rightMargin = defaults.topMargin;
    paperKind = defaults.paperKind;
    orientation = defaults.orientation;
    templateKind = defaults.templateKind;
}

bool CPageFormat::SetSizeFromPixels(int32_t widthPixels, int32_t heightPixels, int32_t dotsPerInch) {
    if (dotsPerInch < 1) return false;
    width = DotsToUnits(widthPixels, dotsPerInch);
    height = DotsToUnits(heightPixels, dotsPerInch);
    return true;
}

void CPageFormat::SetWidthCentered(int32_t newWidth) {
    // The printable width stays the same and the rest is halved. Width 77724 with margins 6858 and
    // 13716 prints 57150; on 75600 the rest is 18450, so each side gets 9225. The old width is
    // needed here, so it is replaced last. Paper narrower than the printable width gives negative
    // margins.
    const int32_t side = static_cast<int32_t>((int64_t{newWidth} + leftMargin + rightMargin - width) / 2);
    leftMargin = rightMargin = side;
    width = newWidth;
}

void CPageFormat::SetHeightCentered(int32_t newHeight) {
    const int32_t side = static_cast<int32_t>((int64_t{newHeight} + topMargin + bottomMargin - height) / 2);
    topMargin = bottomMargin = side;
    height = newHeight;
}

void CPageFormat::SetPaper(int32_t kind, int32_t newOrientation) {
    paperKind = kind;
    orientation = newOrientation;
    int32_t paperWidth = 0;
    int32_t paperHeight = 0;
    GetPaperSize(kind, paperWidth, paperHeight);
    if (newOrientation == kPortrait) {
        width = paperWidth;
        height = paperHeight;
    } else if (newOrientation == kLandscape) {
        width = paperHeight;
        height = paperWidth;
    }
}

void CPageFormat::ApplyMarginAdjustments() {
    // The adjustments are not cleared, so a second call on the same format would add them twice.
    // GetFormatForPage calls this on a copy, which leaves the stored margins as they were.
    topMargin += topAdjust;
    bottomMargin += bottomAdjust;
    leftMargin += leftAdjust;
    rightMargin += rightAdjust;
}

void CPageFormat::Scale(int32_t percent) {
    for (int32_t* value : {&width, &height, &topMargin, &bottomMargin, &leftMargin, &rightMargin, &topAdjust,
                           &bottomAdjust, &leftAdjust, &rightAdjust}) {
        *value = Scaled(*value, percent);
    }
    paperKind = kPaperScaled;
}

bool CPageFormat::LoadBuiltIn(int32_t n) {
    if (n < 0 || n >= kBuiltInCount) return false;
    // Each group has four rows: 0 with the tall title margin, 1 plain, 2 and 3 with a binding
    // margin. So n = 14 is group 3, A4 landscape, row 2. With six groups, kBuiltInCount must not
    // exceed 24.
    const TBuiltInGroup& group = kBuiltInGroups[n / 4];
    const int32_t row = n % 4;
    SetPaper(group.paper, group.orientation);
    topMargin = bottomMargin = leftMargin = rightMargin = kBuiltInMargin;
    if (row == 0) topMargin = kTitleMargin;
    // The left-hand page (row 2) and the right-hand page (row 3) have the binding on opposite sides.
    const bool bindingLeft = (row == 2) == group.bindingLeftOnLeftPage;
    // For n = 14 the row is 2 and the group flag false, so bindingLeft is false and the right
    // margin becomes 13716; n = 15 gets it on the left. Legal has the flag true and so the sides
    // swapped.
    if (row >= 2) (bindingLeft ? leftMargin : rightMargin) = kBindingMargin;
    name = QvLoadString(kFirstBuiltInName + row);
    return true;
}

std::string CPageFormat::GetSizeText(bool millimetres) const {
    const double unit = millimetres ? kUnitsPerMillimetre : kUnitsPerInch;
    std::string text = Format(millimetres ? "%.1lf x %.1lf mm" : "%.1lf x %.1lf in.", width / unit, height / unit);
    std::string paper = paperKind == kPaperA4       ? " (A4, "
                        : paperKind == kPaperLetter ? " (Letter, "
                        : paperKind == kPaperLegal  ? " (Legal, "
                                                    : " (";
    if (orientation == kPortrait) {
        paper += QvLoadString(kPortraitString) + ")";
    } else if (orientation == kLandscape) {
        paper += QvLoadString(kLandscapeString) + ")";
    } else {
        paper += ")";
    }
    // An unnamed paper without a known orientation leaves just the empty brackets, which are
    // dropped.
    if (paper != " ()") text += paper;
    return text;
}

std::string CPageFormat::GetDescription(bool millimetres) const {
    std::string text = name;
    const std::string orientationWord = orientation == kPortrait    ? QvLoadString(kPortraitString)
                                        : orientation == kLandscape ? QvLoadString(kLandscapeString)
                                                                    : std::string();
    if (paperKind >= kPaperLetter && paperKind <= kPaperScaled) {
        if (paperKind == kPaperA4) {
            text += " (A4";
        } else if (paperKind == kPaperLetter) {
            text += " (Letter";
        } else if (paperKind == kPaperLegal) {
            text += " (Legal";
        } else if (millimetres) {
            text += " (" + std::to_string(width / kUnitsPerMillimetre) + " x " +
                    std::to_string(height / kUnitsPerMillimetre) + " mm";
        } else {
            text += " (" + Format("%.1lf x %.1lf in.", double(width) / kUnitsPerInch, double(height) / kUnitsPerInch);
        }
        text += orientationWord.empty() ? ")" : ", " + orientationWord + ")";
    } else if (!orientationWord.empty()) {
        text += " (" + orientationWord + ")";
    }
    return text;
}

void CPageFormat::Read(CEnfReader& reader) {
    // The version decides the layout: older data has 16-bit margins and no adjustments, and a
    // middle range has just the top and bottom ones. Adjustments missing from the data keep the
    // values the object had.
    const uint16_t version = reader.GetVersion();
    width = static_cast<int32_t>(reader.ReadU32());
    height = static_cast<int32_t>(reader.ReadU32());
    for (int32_t* margin : {&topMargin, &bottomMargin, &leftMargin, &rightMargin}) {
        *margin = version >= kVersionLongMargins ? static_cast<int32_t>(reader.ReadU32()) : reader.ReadU16();
    }
    paperKind = reader.ReadU8();
    orientation = reader.ReadU8();
    name = reader.ReadStdString(1);
    templateKind = reader.ReadU8();
    if (version >= kVersionLongMargins) {
        topAdjust = static_cast<int32_t>(reader.ReadU32());
        bottomAdjust = static_cast<int32_t>(reader.ReadU32());
        if (version >= kVersionSideAdjust) {
            leftAdjust = static_cast<int32_t>(reader.ReadU32());
            rightAdjust = static_cast<int32_t>(reader.ReadU32());
        }
    }
    CheckRanges(reader);
}

void CPageFormat::CheckRanges(CEnfReader& reader) {
    // The layout adds margins and adjustments to page places and sums page sizes.
    const auto what = [](const char* field) { return [field] { return std::string("a page format's ") + field; }; };
    width = qvrange::Checked(reader, width, 0, qvrange::kMaxLength, what("width"));
    height = qvrange::Checked(reader, height, 0, qvrange::kMaxLength, what("height"));
    for (int32_t* length : {&topMargin, &bottomMargin, &leftMargin, &rightMargin, &topAdjust, &bottomAdjust,
                            &leftAdjust, &rightAdjust}) {
        *length = qvrange::Checked(reader, *length, -qvrange::kMaxLength, qvrange::kMaxLength, what("margin"));
    }
}

void CPageFormat::Write(CEnfWriter& writer) const {
    // Writes 32-bit margins and all four adjustments without asking for a version. Read consumes
    // the same bytes only if the reader's version is at least kVersionSideAdjust.
    for (int32_t value : {width, height, topMargin, bottomMargin, leftMargin, rightMargin}) {
        writer.WriteBigEndian(static_cast<uint32_t>(value), 4);
    }
    writer.WriteBigEndian(static_cast<uint32_t>(paperKind), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(orientation), 1);
    writer.WriteStdString(name, 1);
    writer.WriteBigEndian(static_cast<uint32_t>(templateKind), 1);
    for (int32_t value : {topAdjust, bottomAdjust, leftAdjust, rightAdjust}) {
        writer.WriteBigEndian(static_cast<uint32_t>(value), 4);
    }
}

bool CPageFormat::ReadPixelRecord(CEnfReader& reader, int32_t& dotsPerInch) {
    uint16_t values[11];
    // All 11 words are read before the density is tested, so the whole record is consumed even
    // when the answer is false. In that case the format is unchanged and dotsPerInch is 0.
    for (uint16_t& value : values) value = reader.ReadU16();
    dotsPerInch = values[3];
    if (dotsPerInch == 0) return false;
    orientation = values[1];
    width = DotsToUnits(values[5], dotsPerInch);
    height = DotsToUnits(values[6], dotsPerInch);
    topMargin = DotsToUnits(values[7], dotsPerInch);
    bottomMargin = DotsToUnits(values[8], dotsPerInch);
    leftMargin = DotsToUnits(values[9], dotsPerInch);
    rightMargin = DotsToUnits(values[10], dotsPerInch);
    return true;
}

bool CPageFormat::operator==(const CPageFormat& other) const {
    // templateKind is left out, so the same format stored in two slots by SetDefaultFormat
    // compares equal.
    return width == other.width && height == other.height && topMargin == other.topMargin &&
           bottomMargin == other.bottomMargin && leftMargin == other.leftMargin &&
           rightMargin == other.rightMargin && topAdjust == other.topAdjust &&
           bottomAdjust == other.bottomAdjust && leftAdjust == other.leftAdjust &&
           rightAdjust == other.rightAdjust && paperKind == other.paperKind &&
           orientation == other.orientation && name == other.name;
}

CPageTemplates::CPageTemplates() {
    if (const IPropertiesOwner* program = GetProgramProperties())
        InitDefaults(program->GetPrefInt(kPrefPaperKind), program->GetPrefInt(kPrefPaperOrientation));
}

void CPageTemplates::InitDefaults(int32_t paper, int32_t paperOrientation) {
    layoutMode = 1;
    paperKind = paper;
    orientation = paperOrientation;
    // Legal landscape gives group 2 + 3 = 5, so the slots load built-in formats 21, 20, 22 and 23.
    // For another paper or orientation group stays -1: the three settings above are still stored,
    // but the default formats are not touched.
    int32_t group = -1;
    if (paper >= CPageFormat::kPaperLetter && paper <= CPageFormat::kPaperLegal &&
        (paperOrientation == CPageFormat::kPortrait || paperOrientation == CPageFormat::kLandscape)) {
        static constexpr int32_t kGroupOfPaper[3] = {1, 0, 2};  // Letter, A4, Legal
        group = kGroupOfPaper[paper] + (paperOrientation == CPageFormat::kLandscape ? 3 : 0);
    }
    if (group < 0) return;
    // Slot order: centred (row 1), header (row 0), left (row 2), right (row 3).
    static constexpr int32_t kRowOfSlot[4] = {1, 0, 2, 3};
    for (int32_t slot = 0; slot < 4; ++slot) defaultFormats[slot].LoadBuiltIn(group * 4 + kRowOfSlot[slot]);
}

const CPageFormat& CPageTemplates::GetDefaultFormat(int32_t slot) const {
    // A slot outside 0 to 3 falls back to slot 0 here, while SetDefaultFormat ignores it.
    return defaultFormats[slot >= 0 && slot < 4 ? slot : 0];
}

void CPageTemplates::SetDefaultFormat(int32_t slot, const CPageFormat& format) {
    if (slot < 0 || slot >= 4) return;
    defaultFormats[slot] = format;
    defaultFormats[slot].templateKind = slot;
}

CPageFormat CPageTemplates::GetFormatForPage(int32_t pageIndex) const {
    auto perPage = [&]() -> CPageFormat {
        // A page before the first takes the first format, one past the end repeats the last, and
        // an empty list gives a default format.
        if (pageFormats.empty()) return CPageFormat();
        const size_t index = pageIndex < 0 ? 0 : static_cast<size_t>(pageIndex);
        return index < pageFormats.size() ? pageFormats[index] : pageFormats.back();
    };
    switch (layoutMode) {
        case 0:
            return perPage();
        case 1:
            return defaultFormats[kSlotCentred];
        case 2:
            return defaultFormats[pageIndex == 0 ? kSlotHeader : kSlotCentred];
        case 3:
            return defaultFormats[pageIndex % 2 == 0 ? kSlotLeft : kSlotRight];
        // Mode 3 starts with a left page at index 0. Mode 4 gives index 0 the header format, so
        // the left pages that follow have odd indexes.
        case 4:
            if (pageIndex == 0) return defaultFormats[kSlotHeader];
            return defaultFormats[pageIndex % 2 != 0 ? kSlotLeft : kSlotRight];
        case 5: {
            // The recognised page keeps its printable area, centred on the chosen paper.
            CPageFormat format = perPage();
            int32_t paperWidth = 0;
            int32_t paperHeight = 0;
            CPageFormat::GetPaperSize(paperKind, paperWidth, paperHeight);
            if (orientation == CPageFormat::kLandscape) {
                format.SetHeightCentered(paperWidth);
                format.SetWidthCentered(paperHeight);
            } else {
                format.SetWidthCentered(paperWidth);
                format.SetHeightCentered(paperHeight);
            }
            // Must follow the centring, which needs the recognised size: with the paper size
            // already set, each pair of margins would just be averaged and the printable area
            // lost. The adjustments come last, so that the averaging does not even out a shift to
            // one side.
            format.SetPaper(paperKind, orientation);
            format.ApplyMarginAdjustments();
            return format;
        }
        default:
            return CPageFormat();
    }
}

CPageFormat CPageTemplates::GetNextFormat() { return GetFormatForPage(m_pageCounter++); }

void CPageTemplates::AddRecognizedPage(const CPageFormat& format) {
    pageFormats.push_back(format);
    pageFormats.back().name = "Recognized page " + std::to_string(pageFormats.size());
}

void CPageTemplates::ResizePageFormats(int32_t count, const CPageFormat& fill) {
    pageFormats.resize(count < 0 ? 0 : static_cast<size_t>(count), fill);
}

void CPageTemplates::EnsurePageFormat(int32_t index) {
    // An empty list has no last format to repeat and stays empty. With 2 formats, index 5 adds
    // four copies of the second.
    if (pageFormats.empty() || index < 0) return;
    while (pageFormats.size() <= static_cast<size_t>(index)) pageFormats.push_back(pageFormats.back());
}

CPageFormat CPageTemplates::GetLastPageFormat() const {
    return pageFormats.empty() ? CPageFormat() : pageFormats.back();
}

int32_t CPageTemplates::AdjustMargin(int32_t n, int32_t delta, int32_t CPageFormat::*adjust) {
    if (pageFormats.empty() || n < 0) return 0;
    EnsurePageFormat(n);
    // The pointer to member picks the field to change. The margin itself stays as it is, and pages
    // added by the growth start with the last page's adjustments. The answer is the number of
    // formats, so 0 means that nothing was changed.
    pageFormats[n].*adjust += delta;
    return static_cast<int32_t>(pageFormats.size());
}

int32_t CPageTemplates::AdjustTopMargin(int32_t n, int32_t delta) { return AdjustMargin(n, delta, &CPageFormat::topAdjust); }
int32_t CPageTemplates::AdjustBottomMargin(int32_t n, int32_t delta) {
    return AdjustMargin(n, delta, &CPageFormat::bottomAdjust);
}
int32_t CPageTemplates::AdjustLeftMargin(int32_t n, int32_t delta) {
    return AdjustMargin(n, delta, &CPageFormat::leftAdjust);
}
int32_t CPageTemplates::AdjustRightMargin(int32_t n, int32_t delta) {
    return AdjustMargin(n, delta, &CPageFormat::rightAdjust);
}

void CPageTemplates::ScaleAll(int32_t percent) {
    for (CPageFormat& format : pageFormats) format.Scale(percent);
    for (CPageFormat& format : defaultFormats) format.Scale(percent);
}

void CPageTemplates::AppendPageFormats(const CPageTemplates& other) {
    // A copy first: other may be this.
    const std::vector<CPageFormat> formats = other.pageFormats;
    pageFormats.insert(pageFormats.end(), formats.begin(), formats.end());
}

void CPageTemplates::Read(CEnfReader& reader) {
    // The cast through int16_t brings back negative values: 0xFFFF reads as -1. A mode outside 0
    // to 5 makes GetFormatForPage answer a default format.
    layoutMode = static_cast<int16_t>(reader.ReadU16());
    paperKind = static_cast<int16_t>(reader.ReadU16());
    orientation = static_cast<int16_t>(reader.ReadU16());
    for (CPageFormat& format : defaultFormats) format.Read(reader);
    const uint32_t count = reader.ReadU32();
    // A format takes at least 21 bytes, so 100 bytes left allow 4. Testing before the assign keeps
    // a bad count from reserving memory; the old per-page list then stays, though the defaults
    // have already been read over.
    if (count > static_cast<uint32_t>(reader.BytesLeft() / kMinPageFormatBytes)) {
        reader.MarkFailed("the page templates list " + std::to_string(count) +
                          " page formats, more than the data holds");
        return;
    }
    // The per-page formats are read with the same version gates as the defaults, as they were
    // written by the same writer.
    pageFormats.assign(count, CPageFormat());
    for (CPageFormat& format : pageFormats) {
        format.Read(reader);
        if (reader.HasFailed()) return;
    }
}

void CPageTemplates::Write(CEnfWriter& writer) const {
    writer.WriteBigEndian(static_cast<uint32_t>(layoutMode), 2);
    writer.WriteBigEndian(static_cast<uint32_t>(paperKind), 2);
    writer.WriteBigEndian(static_cast<uint32_t>(orientation), 2);
    for (const CPageFormat& format : defaultFormats) format.Write(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(pageFormats.size()), 4);
    for (const CPageFormat& format : pageFormats) format.Write(writer);
}

std::string CPageFormat::GetDisplayName() const {
    // An unnamed format shows its size in inches.
    return name.empty() ? GetSizeText(false) : name;
}
