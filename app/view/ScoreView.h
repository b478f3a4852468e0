#pragma once

#include <QImage>

#include <map>
#include <memory>

#include "platform/qt/View.h"

class CQuavertine4Doc;
class CScorePainter;
class QScrollArea;
class CScorePagesWidget;

// The score view: the pages of the score's first part, drawn by the score painter through the Qt
// device context. Editing, zoom and printing are not built yet.
class CQuavertine4View : public CView {
public:
    static constexpr double kZoom = 1.0;
    static constexpr int kGap = 16;

    CQuavertine4View();
    ~CQuavertine4View() override;

    CQuavertine4Doc* GetScoreDocument() const;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, long hint, void* object) override;
    int GetPageCount() const { return m_pageCount; }
    // The page drawn into a white image of its size; null past the pages.
    QImage RenderPage(int index);

private:
    friend class CScorePagesWidget;
    void Relayout();

    QScrollArea* m_scroll = nullptr;
    CScorePagesWidget* m_pages = nullptr;
    std::unique_ptr<CScorePainter> m_painter;
    std::unique_ptr<class CDocumentTextStyles> m_styles;
    int m_pageCount = 0;
    std::map<int, QImage> m_cache;
};
