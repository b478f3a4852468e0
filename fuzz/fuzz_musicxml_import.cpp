// The MusicXML reader over any bytes, as the program opens a file: parsed into the element tree,
// then, when there is a root, read into a fresh score with the page layout attached, so that the
// import spaces its columns, fits its beams and places its tuplets. A tree without root makes no
// part; a tree with one makes one part, which is laid out on pages, its first pages drawn; the
// score saves whole into a score file that loads again without repairs, and saved as MusicXML it
// opens again as one part.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "edit/UndoTransaction.h"
#include "fuzz/support/DrawnPages.h"
#include "fuzz/support/ScoreFile.h"
#include "interchange/musicxml/MusicXmlReader.h"
#include "interchange/musicxml/MusicXmlWriter.h"
#include "interchange/musicxml/XmlTextWriter.h"
#include "interchange/musicxml/XmlTree.h"
#include "layout/PageLayoutServices.h"

namespace {

// Pages drawn of the imported part: drawing a few shows what drawing does.
constexpr int32_t kDrawnPages = 2;

// Reads the MusicXML document into the score, as the program opens a file.
void Import(qvfuzz::TLoadedScore& target, const CQVXmlElement* root) {
    CUndoTransaction transaction(nullptr, nullptr, &target.counter);
    transaction.Begin(0);
    CMusicXmlReader reader(target.score, nullptr);
    reader.ImportTree(transaction, root);
    transaction.Commit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TQuietMessages quiet;
    TXmlTree tree;
    ParseXmlBuffer(tree, reinterpret_cast<const char*>(data), size);
    qvfuzz::TLoadedScore target;
    if (tree.GetRoot() == nullptr) return 0;
    CPageLayoutServices layout;
    target.score.AttachLayout(&layout);
    Import(target, tree.GetRoot());
    if (target.score.GetPartCount() != 1) std::abort();
    target.score.CheckInvariants();

    // As the document shows it: laid out on pages and drawn.
    target.score.UpdatePartLayout(nullptr);
    target.score.UpdatePartLayout(nullptr);
    qvfuzz::DrawFirstPages(target.score, kDrawnPages);
    target.score.CheckInvariants();

    // Past the loader: what was imported is saved and opened again.
    qvfuzz::RequireReopened(target.score, "imported");

    // Saved as MusicXML, the score opens again as one part.
    CXmlTextWriter xml;
    {
        CMusicXmlWriter exporter(&target.score, "unused.xml");
        exporter.SetEncodingDate("2026-01-01");
        exporter.BuildDocument(0, xml);
    }
    target.score.AttachLayout(nullptr);
    const std::string bytes = xml.GetBytes();
    TXmlTree exported;
    ParseXmlBuffer(exported, bytes.data(), bytes.size());
    if (exported.GetRoot() == nullptr) {
        std::fprintf(stderr, "the MusicXML export does not parse\n");
        std::abort();
    }
    qvfuzz::TLoadedScore again;
    CPageLayoutServices againLayout;
    again.score.AttachLayout(&againLayout);
    Import(again, exported.GetRoot());
    if (again.score.GetPartCount() != 1) std::abort();
    again.score.CheckInvariants();
    again.score.AttachLayout(nullptr);
    return 0;
}
