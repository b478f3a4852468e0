#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CEnfReader;
class CEnfWriter;

// The format of one page: size, margins with their per-page adjustments, paper and orientation,
// in 1/9144 inch.
struct CPageFormat {
    static constexpr uint16_t kVersionLongMargins = 518;  // before: 16-bit margins, no adjustments
    static constexpr uint16_t kVersionSideAdjust = 578;   // left and right adjustments
    static constexpr int32_t kUnitsPerInch = 9144;
    static constexpr int32_t kUnitsPerMillimetre = 360;
    // Paper kinds and orientations.
    enum EPaper : int32_t { kPaperLetter = 0, kPaperA4 = 1, kPaperLegal = 2, kPaperScaled = 3, kPaperNone = 4 };
    enum EOrientation : int32_t { kPortrait = 0, kLandscape = 1, kOrientationNone = 2 };
    // Number of built-in formats: six paper and orientation groups of four pages.
    static constexpr int32_t kBuiltInCount = 24;

    int32_t width = 77724;
    int32_t height = 100584;
    int32_t topMargin = 4572;
    int32_t bottomMargin = 4572;
    int32_t leftMargin = 4572;
    int32_t rightMargin = 4572;
    int32_t topAdjust = 0;
    int32_t bottomAdjust = 0;
    int32_t leftAdjust = 0;
    int32_t rightAdjust = 0;
    int32_t paperKind = kPaperNone;
    int32_t orientation = kOrientationNone;
    std::string name;
    int32_t templateKind = 5;

    // Portrait width and height of a paper kind; any kind but A4 and Legal is Letter.
    static void GetPaperSize(int32_t kind, int32_t& paperWidth, int32_t& paperHeight);

    // Size, margins, paper, orientation and template kind back to their defaults; the name and
    // the adjustments stay.
    void SetDefaults();
    // Size of a scanned page; false, nothing changed, for a resolution below 1.
    bool SetSizeFromPixels(int32_t widthPixels, int32_t heightPixels, int32_t dotsPerInch);
    // New width (height) keeping the printable width (height): the change is shared by both margins.
    void SetWidthCentered(int32_t newWidth);
    void SetHeightCentered(int32_t newHeight);
    // Portrait or swapped paper size for orientation 0 or 1; another orientation keeps the size.
    void SetPaper(int32_t kind, int32_t newOrientation);
    void ApplyMarginAdjustments();
    // Size, margins and adjustments scaled; the paper becomes scaled.
    void Scale(int32_t percent);
    // Built-in format n (0..23): size, margins, paper, orientation and name; false outside.
    bool LoadBuiltIn(int32_t n);
    // "8.5 x 11.0 in. (Letter, Portrait)" for lists and the status bar.
    std::string GetSizeText(bool millimetres) const;
    // The name the status bar shows: the format's name, or its size when it has none.
    std::string GetDisplayName() const;
    // The name with the paper and orientation in parentheses.
    std::string GetDescription(bool millimetres) const;

    void Read(CEnfReader& reader);
    void Write(CEnfWriter& writer) const;
    // Size, margins and adjustments held to lengths a page can have (the readers of the score file
    // and of old files apply it), each clamped value noted as a repair.
    void CheckRanges(CEnfReader& reader);
    // The page record of old files: 16-bit values in dots, turned into 1/9144 inch with the dots
    // per inch it holds (returned). False, the format unchanged, for a resolution of 0.
    bool ReadPixelRecord(CEnfReader& reader, int32_t& dotsPerInch);
    // Every field but the template kind.
    bool operator==(const CPageFormat& other) const;
};

// The page formats of a part: four default formats (centred, header, left, right page), one
// format per page, and the mode that chooses among them.
class CPageTemplates {
public:
    // Slots of the default formats.
    enum ESlot : int32_t { kSlotCentred = 0, kSlotHeader = 1, kSlotLeft = 2, kSlotRight = 3 };

    // InitDefaults with the program's paper and orientation preferences; without program
    // preferences the formats keep their member defaults. A loaded part reads its own over these.
    CPageTemplates();

    int32_t layoutMode = 1;
    int32_t paperKind = 0;
    int32_t orientation = 0;
    std::array<CPageFormat, 4> defaultFormats{};
    std::vector<CPageFormat> pageFormats;

    // Mode 1 and the built-in group of the paper and orientation in the four slots; an unknown
    // paper or orientation leaves the slots as they are.
    void InitDefaults(int32_t paper, int32_t paperOrientation);
    const CPageFormat& GetDefaultFormat(int32_t slot) const;
    // Copies the format into the slot (0..3) and records the slot in it.
    void SetDefaultFormat(int32_t slot, const CPageFormat& format);

    // The format of a 0-based page in the layout mode (see the .cpp); never fails.
    CPageFormat GetFormatForPage(int32_t pageIndex) const;
    void ResetPageCounter() { m_pageCounter = 0; }
    // The format of the page the counter names; the counter moves on.
    CPageFormat GetNextFormat();
    int32_t GetPageCounter() const { return m_pageCounter; }

    // Appends a per-page format named "Recognized page <n>", n the 1-based number of the new entry.
    void AddRecognizedPage(const CPageFormat& format);
    void AddPageFormat(const CPageFormat& format) { pageFormats.push_back(format); }
    // Copies of fill appended, or entries removed from the end, until count remain.
    void ResizePageFormats(int32_t count, const CPageFormat& fill);
    // Copies of the last entry appended until the index exists; nothing without entries.
    void EnsurePageFormat(int32_t index);
    CPageFormat GetLastPageFormat() const;
    // A margin adjustment of page n: 0 and nothing changed without per-page formats, else the
    // entry count after the entry was made to exist.
    int32_t AdjustTopMargin(int32_t n, int32_t delta);
    int32_t AdjustBottomMargin(int32_t n, int32_t delta);
    int32_t AdjustLeftMargin(int32_t n, int32_t delta);
    int32_t AdjustRightMargin(int32_t n, int32_t delta);
    void ScaleAll(int32_t percent);
    void AppendPageFormats(const CPageTemplates& other);

    // The block of the part record; a count the data cannot hold marks the reader as failed.
    void Read(CEnfReader& reader);
    void Write(CEnfWriter& writer) const;
    // Size, margins and adjustments held to lengths a page can have (the readers of the score file
    // and of old files apply it), each clamped value noted as a repair.
    void CheckRanges(CEnfReader& reader);
    // Equal settings and formats; the page counter is not compared.
    bool operator==(const CPageTemplates& other) const {
        return layoutMode == other.layoutMode && paperKind == other.paperKind &&
               orientation == other.orientation && defaultFormats == other.defaultFormats &&
               pageFormats == other.pageFormats;
    }

private:
    int32_t AdjustMargin(int32_t n, int32_t delta, int32_t CPageFormat::*adjust);

    int32_t m_pageCounter = 0;
};
