// The MusicXML reader over any bytes: parsed into the element tree, then, when there is a root,
// read into a fresh score. A tree without root makes no part; a tree with one makes one part, and
// the score saves whole into a score file that loads again without repairs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "edit/UndoTransaction.h"
#include "fuzz/support/ScoreFile.h"
#include "interchange/musicxml/MusicXmlReader.h"
#include "interchange/musicxml/XmlTree.h"
#include "platform/core/EnfWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TQuietMessages quiet;
    TXmlTree tree;
    ParseXmlBuffer(tree, reinterpret_cast<const char*>(data), size);
    qvfuzz::TLoadedScore target;
    if (tree.GetRoot() == nullptr) return 0;
    CUndoTransaction transaction(nullptr, nullptr, &target.counter);
    transaction.Begin(0);
    CMusicXmlReader reader(target.score, nullptr);
    reader.ImportTree(transaction, tree.GetRoot());
    transaction.Commit();
    if (target.score.GetPartCount() != 1) std::abort();
    target.score.CheckInvariants();

    // Past the loader: what was imported is saved and opened again.
    qvfuzz::NumberInFileOrder(target.score);
    CEnfWriter writer;
    target.score.Save(writer, false);
    if (writer.HasFailed()) {
        std::fprintf(stderr, "the imported score does not save: %s\n", writer.GetFailure().c_str());
        std::abort();
    }
    qvfuzz::TLoadedScore reopened;
    if (!reopened.Load(writer.GetBuffer())) {
        std::fprintf(stderr, "the imported score's file does not load: %s\n", reopened.error.c_str());
        std::abort();
    }
    if (!reopened.warning.empty()) {
        std::fprintf(stderr, "the imported score's file needs repairs: %s\n", reopened.warning.c_str());
        std::abort();
    }
    return 0;
}
