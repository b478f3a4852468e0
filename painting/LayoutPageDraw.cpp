// Drawing of a layout page: frame, page number, headers and lines.
#include <string>

#include "layout/EditorQueries.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/PreferenceReads.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"

namespace {

// Program preference: the margin frame is shown.
constexpr int32_t kPrefMarginFrame = 66;
// Document preferences of the page number: which pages, where across, top or bottom, and the
// number of the first page.
constexpr int32_t kPrefPageNumberPages = 8244;
// Values 0 and 1 fix the left or right side, 3 and 4 depend on the page's template kind, and the
// rest centre the number.
constexpr int32_t kPrefPageNumberAlignment = 8245;
// Zero puts the number at the top. Other values, and a preference that is not set, put it at the
// bottom.
constexpr int32_t kPrefPageNumberBottom = 8246;
constexpr int32_t kPrefFirstPageNumber = 8300;

// Page templates' layout mode that shows the margins over the page images.
constexpr int32_t kImageLayoutMode = 5;
// Template kind of a left-hand page.
constexpr int32_t kLeftHandPage = 2;
// The part's title and subtitle offsets.
constexpr int32_t kPartTitleOffset = 2;
constexpr int32_t kPartSubtitleOffset = 3;

// A value other than these two draws no page number. DrawPage falls back to 2, so numbers appear
// only once the preference is set.
enum EPageNumbers : int32_t { kNumberAllPages = 0, kNumberAllButFirst = 1 };

// -1 left, 0 centred, +1 right.
int32_t PageNumberAlignment(int32_t setting, int32_t templateKind) {
    switch (setting) {
        case 0:
            return -1;
        case 1:
            return 1;
        case 3:
            // Setting 3 puts the number on the inner side: right on a left-hand page, left on the
            // others. Setting 4 below is its mirror and puts it on the outer side.
            return templateKind == kLeftHandPage ? 1 : -1;
        case 4:
            return templateKind == kLeftHandPage ? -1 : 1;
        default:
            return 0;
    }
}

}  // namespace

// Readies every line of the page before the first one is drawn, because DrawPage takes the page as
// const and expects the records to exist.
void PreparePageForDrawing(CScorePainter& painter, CLayoutPage& layoutPage, const IEditorQueries* editor) {
    for (int32_t i = 0; i < layoutPage.GetLineCount(); ++i)
        PrepareLineForDrawing(painter, *layoutPage.GetLine(i), editor);
}

// Works from the back to the front: frame and margins, page number, headers, the tint and guides
// of the current line, then the music. The frame, tint and guides need an editor; the number,
// headers and lines are drawn without one too.
void DrawPage(CScorePainter& painter, const CLayoutPage& layoutPage, const IEditorQueries* editor, const TRect* clip) {
    // A negative index means the painter has no place for this page, and nothing is drawn. The
    // index is also used below to look up the page's left edge.
    const int page = painter.SelectPage(&layoutPage);
    if (page < 0) return;
    const CPart* part = layoutPage.GetPart();
    const CPageFormat& format = layoutPage.GetFormat();
    const CScore* score = part != nullptr ? part->GetScore() : nullptr;
    const IPropertiesOwner* document = score != nullptr ? score->GetDocument() : painter.GetDocument();

    if (editor != nullptr) {
        painter.DrawPageFrame(page, false);
        const bool image = editor->IsImageMode();
        const bool allStaves = editor->IsAllStavesMode();
        const bool imageTemplates =
            part != nullptr && part->GetPageTemplates().layoutMode == kImageLayoutMode;
        // There are two ways to get the margin frame: the program preference in the normal mode,
        // or templates with the image layout mode while page images are shown. All-staves mode
        // rules out both.
        if ((PreferenceBool(painter.GetProgramPreferences(), kPrefMarginFrame, false) && !image &&
             !allStaves) ||
            (image && !allStaves && imageTemplates)) {
            painter.DrawMarginFrame(page, format.topMargin, format.bottomMargin, format.leftMargin,
                                    format.rightMargin);
        }
    }

    const int32_t numbered = PreferenceInt(document, kPrefPageNumberPages, 2);
    const int32_t pageNumber = layoutPage.GetPageNumber();
    // Page numbers count from 0 here, so the second setting leaves out only the page numbered 0.
    if (numbered == kNumberAllPages || (numbered == kNumberAllButFirst && pageNumber != 0)) {
        const bool atTop = PreferenceInt(document, kPrefPageNumberBottom, 1) == 0;
        const int32_t alignment =
            PageNumberAlignment(PreferenceInt(document, kPrefPageNumberAlignment, 2), format.templateKind);
        // The vertical margin passed is the one of the edge chosen. The printed number adds the
        // first page's number: page 4 prints as 5 by default, and as 14 when the first number is
        // 10.
        painter.DrawPageNumber(page, atTop, atTop ? format.topMargin : format.bottomMargin, format.leftMargin,
                               format.rightMargin, alignment,
                               pageNumber + PreferenceInt(document, kPrefFirstPageNumber, 1));
    }

    const int32_t titleRoom = layoutPage.GetTitleRoom();
    const int32_t subtitleRoom = layoutPage.GetSubtitleRoom();
    if (titleRoom != 0 && score != nullptr) {
        std::string title = score->GetTitle();
        // The part needs no null check here, since a score can only have been reached through it.
        // A score of several parts with a part named "Violin" gives "Suite - Violin"; a score of
        // one part shows its title alone.
        if (score->GetPartCount() > 1 && !part->GetName().empty()) title += " - " + part->GetName();
        painter.DrawPageHeaderCentered(titleRoom + part->GetParam(kPartTitleOffset), title);
    }
    if (subtitleRoom != 0 && score != nullptr) {
        // The title's room is added so that the subtitle lies below it. With rooms of 60 and 30
        // and an offset of 5, the position is 95.
        painter.DrawPageHeaderRight(titleRoom + subtitleRoom + part->GetParam(kPartSubtitleOffset),
                                    score->GetSubtitle());
    }

    // Every line starts from this x. DrawLine adds its indent inside a push and pop, so the value
    // holds for the whole loop below.
    painter.SetRunningX(painter.GetPages()[size_t(page)].left + format.leftMargin);

    // Tint and guides are drawn ahead of the lines so that the music lies on top of them. They
    // apply only to the editor's current line, and only when this is its current page.
    if (editor != nullptr && editor->GetCurrentPage() == &layoutPage) {
        const CLayoutLine* current = editor->GetCurrentLine();
        for (int32_t i = 0; i < layoutPage.GetLineCount(); ++i) {
            const CLayoutLine* line = layoutPage.GetLine(i);
            if (line != current) continue;
            if (editor->ShowsStaffTint()) DrawLineStaffTint(painter, *line);
            if (editor->ShowsSpacingGuides()) DrawLineSpacingGuides(painter, *line);
        }
    }

    for (int32_t i = 0; i < layoutPage.GetLineCount(); ++i) DrawLine(painter, *layoutPage.GetLine(i), editor, clip);
}

// Shows the page as an image instead of drawn music. Without a bitmap the frame still appears, so
// the page keeps its place.
void DrawImagePage(CScorePainter& painter, const CLayoutPage& layoutPage, const CMonoBitmap* bitmap, const TRect& clip) {
    const int page = painter.SelectPage(&layoutPage);
    if (page < 0) return;
    painter.DrawPageFrame(page, true);
    if (bitmap != nullptr) painter.DrawPageImage(page, *bitmap, clip);
}

void CScorePainter::DrawLayoutPage(CLayoutPage& page, const IEditorQueries* editor, const TRect* clip) {
    PreparePageForDrawing(*this, page, editor);
    DrawPage(*this, page, editor, clip);
}

void CScorePainter::DrawLayoutPageImage(const CLayoutPage& page, const CMonoBitmap* bitmap, const TRect& clip) {
    DrawImagePage(*this, page, bitmap, clip);
}
