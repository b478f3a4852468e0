#pragma once

#include <string>
#include <vector>

class CScore;
class CUndoTransaction;
class IProgressJob;

// The readers of other notation formats as the score hands a file to them. They live in a later
// layer (the NIFF import and the MusicXML reader), which implements this; the application attaches
// it to the score (CScore::AttachImporters).
class IScoreImporters {
public:
    virtual ~IScoreImporters() = default;

    // Imports the NIFF file into a new part of the score inside the transaction; true on success.
    virtual bool ImportNiff(CScore& score, CUndoTransaction& transaction, const std::string& source) = 0;
    // Reads the MusicXML file into the score inside the transaction, reporting to the job.
    virtual bool ImportMusicXml(CScore& score, CUndoTransaction& transaction, const std::string& path,
                                IProgressJob* job) = 0;
    // What the last MusicXML import changed of its file so that the score can be saved, one line
    // each, handed over once; empty when it read the file as it stands.
    virtual std::vector<std::string> TakeImportNotes() { return {}; }
    // Measures the score's texts with the device context of the document's first view; nothing
    // without a view.
    virtual void PrepareTextMetrics(CScore& score) = 0;
};
