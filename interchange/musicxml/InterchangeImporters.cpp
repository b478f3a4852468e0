#include "interchange/musicxml/InterchangeImporters.h"

#include "edit/UndoTransaction.h"
#include "interchange/musicxml/MusicXmlReader.h"
#include "score/containers/Score.h"

bool CInterchangeImporters::ImportNiff(CScore&, CUndoTransaction&, const std::string&) { return false; }

bool CInterchangeImporters::ImportMusicXml(CScore& score, CUndoTransaction& transaction, const std::string& path,
                                           IProgressJob* job) {
    transaction.SetContextOverride(&score);
    CMusicXmlReader reader(score, job, m_host);
    return reader.Import(transaction, path);
}

// Text measuring needs the document's view; nothing to do without one.
void CInterchangeImporters::PrepareTextMetrics(CScore&) {}
