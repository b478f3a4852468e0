// Drawing of a layout page: frame, page number, headers and lines.
#include <string>

#include "layout/painting/EditorQueries.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/PreferenceReads.h"
#include "layout/painting/ScorePainter.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"

namespace {

// Program preference: the margin frame is shown.
constexpr int32_t kPrefMarginFrame = 66;
// Document preferences of the page number: which pages, where across, top or bottom, and the
// number of the first page.
constexpr int32_t kPrefPageNumberPages = 8244;
constexpr int32_t kPrefPageNumberAlignment = 8245;
constexpr int32_t kPrefPageNumberBottom = 8246;
constexpr int32_t kPrefFirstPageNumber = 8300;

// Page templates' layout mode that shows the margins over the page images.
constexpr int32_t kImageLayoutMode = 5;
// Template kind of a left-hand page.
constexpr int32_t kLeftHandPage = 2;
// The part's title and subtitle offsets.
constexpr int32_t kPartTitleOffset = 2;
constexpr int32_t kPartSubtitleOffset = 3;

// Any other value means no page numbers. Draw reads the preference with a default of 2, so a
// document that does not set it has none.
enum EPageNumbers : int32_t { kNumberAllPages = 0, kNumberAllButFirst = 1 };

// -1 left, 0 centred, +1 right.
int32_t PageNumberAlignment(int32_t setting, int32_t templateKind) {
    switch (setting) {
        case 0:
            return -1;
        case 1:
            return 1;
        // Settings 3 and 4 mirror facing pages. With 3 the number stands at the inner edge, on the
        // right of a left-hand page; with 4 it stands at the outer edge.
        case 3:
            return templateKind == kLeftHandPage ? 1 : -1;
        case 4:
            return templateKind == kLeftHandPage ? -1 : 1;
        // Setting 2, which is also Draw's default, and unknown values end up centred.
        default:
            return 0;
    }
}

}  // namespace

// Goes over all lines before Draw, which relies on the records built here.
void CLayoutPage::PrepareForDrawing(CScorePainter& painter, const IEditorQueries* editor) {
    for (const auto& line : m_lines) line->PrepareForDrawing(painter, editor);
}

void CLayoutPage::Draw(CScorePainter& painter, const IEditorQueries* editor, const TRect* clip) {
    // A negative index means the painter has no place for this page, and nothing of it is drawn.
    const int page = painter.SelectPage(this);
    if (page < 0) return;
    const CScore* score = m_part != nullptr ? m_part->GetScore() : nullptr;
    const IPropertiesOwner* document = score != nullptr ? score->GetDocument() : painter.GetDocument();

    if (editor != nullptr) {
        painter.DrawPageFrame(page, false);
        const bool image = editor->IsImageMode();
        const bool allStaves = editor->IsAllStavesMode();
        const bool imageTemplates =
            m_part != nullptr && m_part->GetPageTemplates().layoutMode == kImageLayoutMode;
        // Outside image mode the program preference decides; in image mode that preference is
        // ignored and the templates' layout mode decides. The all-staves mode shows no margin
        // frame in either case.
        if ((PreferenceBool(painter.GetProgramPreferences(), kPrefMarginFrame, false) && !image &&
             !allStaves) ||
            (image && !allStaves && imageTemplates)) {
            painter.DrawMarginFrame(page, m_format.topMargin, m_format.bottomMargin, m_format.leftMargin,
                                    m_format.rightMargin);
        }
    }

    const int32_t numbered = PreferenceInt(document, kPrefPageNumberPages, 2);
    // m_pageNumber counts from 0, so 0 is the first page.
    if (numbered == kNumberAllPages || (numbered == kNumberAllButFirst && m_pageNumber != 0)) {
        const bool atTop = PreferenceInt(document, kPrefPageNumberBottom, 1) == 0;
        const int32_t alignment =
            PageNumberAlignment(PreferenceInt(document, kPrefPageNumberAlignment, 2), m_format.templateKind);
        // The margin passed is that of the edge the number stands at. With a first page number of
        // 5, the third page has m_pageNumber 2 and shows 7.
        painter.DrawPageNumber(page, atTop, atTop ? m_format.topMargin : m_format.bottomMargin,
                               m_format.leftMargin, m_format.rightMargin, alignment,
                               m_pageNumber + PreferenceInt(document, kPrefFirstPageNumber, 1));
    }

    // A room of 0 means the page has no title. A score that is not null was reached through
    // m_part, so m_part can be used here without another test.
    if (m_titleRoom != 0 && score != nullptr) {
        std::string title = score->GetTitle();
        // In a score of several parts, "Suite" with a part named "Violin" becomes "Suite -
        // Violin"; a score of one part shows the bare title.
        if (score->GetPartCount() > 1 && !m_part->GetName().empty()) title += " - " + m_part->GetName();
        painter.DrawPageHeaderCentered(m_titleRoom + m_part->GetParam(kPartTitleOffset), title);
    }
    if (m_subtitleRoom != 0 && score != nullptr) {
        // The subtitle is placed below the title's room: rooms of 30 and 20 put it at 50 plus the
        // part's offset. Without a title the first term is 0.
        painter.DrawPageHeaderRight(m_titleRoom + m_subtitleRoom + m_part->GetParam(kPartSubtitleOffset),
                                    score->GetSubtitle());
    }

    // Sets the origin that each line adds its left indent to, so it has to come before the lines
    // are drawn.
    painter.SetRunningX(painter.GetPages()[size_t(page)].left + m_format.leftMargin);

    // Tint and guides go down before the lines, so that the music is drawn over them. If the
    // editor has no current line, no entry matches and neither is shown.
    if (editor != nullptr && editor->GetCurrentPage() == this) {
        const CLayoutLine* current = editor->GetCurrentLine();
        for (const auto& line : m_lines) {
            if (line.get() != current) continue;
            if (editor->ShowsStaffTint()) line->DrawStaffTint(painter);
            if (editor->ShowsSpacingGuides()) line->DrawSpacingGuides(painter);
        }
    }

    for (const auto& line : m_lines) line->Draw(painter, editor, clip);
}

// Shows the page from a ready bitmap, without drawing its lines, numbers or headers. With no
// bitmap the frame still appears.
void CLayoutPage::DrawPageImage(CScorePainter& painter, const CMonoBitmap* bitmap, const TRect& clip) const {
    const int page = painter.SelectPage(this);
    if (page < 0) return;
    painter.DrawPageFrame(page, true);
    if (bitmap != nullptr) painter.DrawPageImage(page, *bitmap, clip);
}
