#pragma once

// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "fixtures/painting/SamplePage.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/EnfWriter.h"
#include "tests/app/AppTestSupport.h"

namespace qvtest {

// The sample page's score as a score file (what the reference page shows, laid out by the program).
// The page is built and laid out once per process and size: most view tests open it. The bytes are
// those laid out under the settings in force at the first call for that size; a test that changes
// the settings which layout reads gets the earlier bytes, and must write its own file instead.
inline void WriteSampleScore(const std::string& path, int repeats = 1) {
    static std::map<int, std::vector<uint8_t>> saved;
    std::vector<uint8_t>& bytes = saved[repeats];
    if (bytes.empty()) {
        CSamplePage page(repeats);
        CEnfWriter writer;
        page.GetScore()->Save(writer, false);
        bytes = writer.GetBuffer();
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The program started with a score file open in its view, the view of a fixed size.
class ScoreViewTest : public AppTest {
protected:
    static constexpr int kViewWidth = 640;
    static constexpr int kViewHeight = 480;

    // Opens the file (the sample score when empty); false when nothing opened.
    bool Open(std::string path = {}, int repeats = 1) {
        if (m_app == nullptr && !Start()) return false;
        if (path.empty()) {
            path = (m_dir / "sample.enf").string();
            WriteSampleScore(path, repeats);
        }
        if (m_app->OpenDocumentFile(path) == nullptr) return false;
        m_view = dynamic_cast<CQuavertine4View*>(m_app->GetMainWnd()->GetActiveView());
        if (m_view == nullptr) return false;
        Resize(kViewWidth, kViewHeight);
        return true;
    }
    // The view's own size (its frame follows).
    void Resize(int width, int height) {
        if (QWidget* frame = m_view->window(); frame != nullptr) frame->resize(width + 200, height + 200);
        ProcessFor(20);
        m_view->setFixedSize(width, height);
        ProcessFor(20);
        m_view->OnUpdate(nullptr, 0, nullptr);
    }
    CScoreEditor& Editor() { return *m_view->GetEditor(); }
    static IPropertiesOwner& GetProgramPropertiesOwner() { return *GetProgramProperties(); }
    CQuavertine4Doc& Document() { return *m_view->GetScoreDocument(); }

    CQuavertine4View* m_view = nullptr;
};

}  // namespace qvtest
