#pragma once

#include <string>
#include <vector>

#include "score/containers/ScoreImport.h"

class IMidiInstrumentHost;

// The readers of other formats that the application attaches to a score: MusicXML and NIFF.
class CInterchangeImporters : public IScoreImporters {
public:
    // The host, when given, receives the instruments of an imported MusicXML file.
    explicit CInterchangeImporters(IMidiInstrumentHost* host = nullptr) : m_host(host) {}

    bool ImportNiff(CScore& score, CUndoTransaction& transaction, const std::string& source) override;
    bool ImportMusicXml(CScore& score, CUndoTransaction& transaction, const std::string& path,
                        IProgressJob* job) override;
    void PrepareTextMetrics(CScore& score) override;
    std::vector<std::string> TakeImportNotes() override;

private:
    IMidiInstrumentHost* m_host;
    std::vector<std::string> m_notes;
};
