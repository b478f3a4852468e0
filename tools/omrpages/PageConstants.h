#pragma once

#include <cstdint>

#include "layout/LayoutStaffEntry.h"
#include "score/containers/PageTemplates.h"

// The numbers every score page kind builds its score with.
namespace omrpages {

inline constexpr int32_t kUnitsPerInch = CPageFormat::kUnitsPerInch;
inline constexpr int32_t kSpace = 640;  // 0.07 inch
inline constexpr int32_t kMeasureEnd = 0x8000;
// Document preferences: "Appearance" of measure numbers (0: none).
inline constexpr int32_t kPrefMeasureNumbers = 8243;
inline constexpr int32_t kPartShowTitle = 0;
inline constexpr int kTreble = 1;
inline constexpr int kBass = 2;
inline constexpr int kBottomLine = 128;  // position code of a stave's bottom line
// A staff entry alone in its barline group.
inline constexpr uint32_t kAlone =
    CLayoutStaffEntry::kBarlineGroup | CLayoutStaffEntry::kBarlineStart | CLayoutStaffEntry::kBarlineEnd;
// The top and bottom staff entries of a brace whose staves' barlines are joined.
inline constexpr uint32_t kBraceTop = CLayoutStaffEntry::kBarlineGroup | CLayoutStaffEntry::kBarlineStart |
                                      CLayoutStaffEntry::kBraceGroup | CLayoutStaffEntry::kBraceStart;
inline constexpr uint32_t kBraceBottom = CLayoutStaffEntry::kBarlineGroup | CLayoutStaffEntry::kBarlineEnd |
                                         CLayoutStaffEntry::kBraceGroup | CLayoutStaffEntry::kBraceEnd;

}  // namespace omrpages
