/*
 * Hands a score and its undo transaction to the NIFF or MusicXML reader. Either way the score
 * becomes the transaction's context override before reading starts. Only the MusicXML path leaves
 * notes behind for the caller to collect.
 */
#include "interchange/musicxml/InterchangeImporters.h"

#include <utility>

#include "edit/UndoTransaction.h"
#include "interchange/musicxml/MusicXmlReader.h"
#include "interchange/niff/NiffImport.h"
#include "score/containers/Score.h"

bool CInterchangeImporters::ImportNiff(CScore& score, CUndoTransaction& transaction, const std::string& path) {
    transaction.SetContextOverride(&score);
    CNiffImport import(&score);
    return import.ImportFile(&transaction, path);
}

bool CInterchangeImporters::ImportMusicXml(CScore& score, CUndoTransaction& transaction, const std::string& path,
                                           IProgressJob* job) {
    transaction.SetContextOverride(&score);
    CMusicXmlReader reader(score, job, m_host);
    const bool imported = reader.Import(transaction, path);
    // Stored on failure too, so the notes of a rejected file can still be taken.
    m_notes = reader.GetNotes();
    return imported;
}

// Empties the store: a second call without another MusicXML import returns nothing.
std::vector<std::string> CInterchangeImporters::TakeImportNotes() { return std::exchange(m_notes, {}); }

// Text measuring needs the document's view; nothing to do without one.
void CInterchangeImporters::PrepareTextMetrics(CScore&) {}
