#include "app/view/ScoreView.h"

#include <QPaintEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/Quavertine4Doc.h"
#include "layout/LayoutPage.h"
#include "layout/PartPages.h"
#include "layout/ScorePainter.h"
#include "layout/TextStyleTable.h"
#include "platform/qt/QtDC.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/tables/ETextStyleMgr.h"

// The score's text styles as the painter reads them.
class CDocumentTextStyles : public ITextStyleTable {
public:
    explicit CDocumentTextStyles(const CQuavertine4Doc* document) : m_document(document) {}
    int GetStyleCount() const override { return Styles() != nullptr ? Styles()->GetSize() : 0; }
    TLogFont GetStyleFont(int style) const override {
        const CETextStyleMgr* styles = Styles();
        return styles != nullptr && style >= 0 && style < styles->GetSize() ? styles->GetAt(style).font : TLogFont{};
    }
    COLORREF GetStyleColour(int style) const override {
        const CETextStyleMgr* styles = Styles();
        return styles != nullptr && style >= 0 && style < styles->GetSize() ? styles->GetAt(style).colour : 0;
    }

private:
    const CETextStyleMgr* Styles() const {
        return m_document != nullptr && m_document->GetScore() != nullptr ? &m_document->GetScore()->GetTextStyles() : nullptr;
    }
    const CQuavertine4Doc* m_document;
};

// The pages one under the other, each drawn when it shows.
class CScorePagesWidget : public QWidget {
public:
    explicit CScorePagesWidget(CQuavertine4View& view) : m_view(view) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(128, 128, 128));
        CScorePainter* score = m_view.m_painter.get();
        if (score == nullptr) return;
        for (int i = 0; i < m_view.m_pageCount; ++i) {
            const TRect rect = score->GetPageRect(i);
            const QRect place(rect.left + CQuavertine4View::kGap, rect.top + CQuavertine4View::kGap,
                              rect.right - rect.left, rect.bottom - rect.top);
            if (!place.intersects(event->rect())) continue;
            auto it = m_view.m_cache.find(i);
            if (it == m_view.m_cache.end()) it = m_view.m_cache.emplace(i, m_view.RenderPage(i)).first;
            painter.drawImage(place.topLeft(), it->second);
        }
    }

private:
    CQuavertine4View& m_view;
};

CQuavertine4View::CQuavertine4View() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_pages = new CScorePagesWidget(*this);
    m_scroll->setWidget(m_pages);
    m_scroll->setBackgroundRole(QPalette::Dark);
    layout->addWidget(m_scroll);
}

CQuavertine4View::~CQuavertine4View() = default;

CQuavertine4Doc* CQuavertine4View::GetScoreDocument() const {
    return dynamic_cast<CQuavertine4Doc*>(GetDocument());
}

void CQuavertine4View::OnInitialUpdate() {
    Relayout();
}

void CQuavertine4View::OnUpdate(CView* sender, long hint, void* object) {
    Relayout();
}

void CQuavertine4View::Relayout() {
    m_cache.clear();
    m_pageCount = 0;
    CQuavertine4Doc* document = GetScoreDocument();
    CScore* score = document != nullptr && document->HasScore() ? document->GetScore() : nullptr;
    CPartPages* pages = score != nullptr && score->GetPartCount() > 0 ? CPartPages::Of(score->GetPart(0)) : nullptr;
    if (pages == nullptr) {
        m_painter.reset();
        m_pages->resize(1, 1);
        m_pages->update();
        return;
    }
    m_styles = std::make_unique<CDocumentTextStyles>(document);
    m_painter = std::make_unique<CScorePainter>(m_styles.get());
    m_painter->SetZoom(kZoom);
    m_painter->ResetLayout(4);
    pages->RegisterWithPainter(*m_painter);
    m_painter->FinishLayout();
    m_pageCount = pages->GetPageCount();
    int width = 1;
    int height = 1;
    for (int i = 0; i < m_pageCount; ++i) {
        const TRect rect = m_painter->GetPageRect(i);
        width = std::max(width, rect.right + 2 * kGap);
        height = std::max(height, rect.bottom + 2 * kGap);
    }
    m_pages->resize(width, height);
    m_pages->update();
}

QImage CQuavertine4View::RenderPage(int index) {
    CQuavertine4Doc* document = GetScoreDocument();
    CScore* score = document != nullptr && document->HasScore() ? document->GetScore() : nullptr;
    CPartPages* pages = score != nullptr && score->GetPartCount() > 0 ? CPartPages::Of(score->GetPart(0)) : nullptr;
    if (m_painter == nullptr || pages == nullptr || index < 0 || index >= pages->GetPageCount()) return {};
    const TRect rect = m_painter->GetPageRect(index);
    QImage image(std::max(1, rect.right - rect.left), std::max(1, rect.bottom - rect.top), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        CQtDC dc(image);
        dc.SetViewportOrg(TPoint{-rect.left, -rect.top});
        m_painter->BeginPaint(&dc, false, false);
        m_painter->DrawPageFrame(index, false);
        pages->GetPage(index)->Draw(*m_painter, nullptr, nullptr);
        m_painter->EndPaint();
    }
    return image;
}
