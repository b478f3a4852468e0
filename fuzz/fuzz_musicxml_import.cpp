// The MusicXML reader over any bytes: parsed into the element tree, then, when there is a root,
// read into a fresh score, which is laid out and freed. A tree without root makes no part.
#include <cstdint>
#include <cstdlib>

#include "edit/UndoTransaction.h"
#include "fuzz/support/ScoreFile.h"
#include "interchange/musicxml/MusicXmlReader.h"
#include "interchange/musicxml/XmlTree.h"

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
    return 0;
}
