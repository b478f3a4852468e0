/*
 * Turns small pieces of notation into a MusicXML file, imports it and lets a test look into the
 * score that results. The string helpers nest: notes go into a measure, measures into a part.
 * TImport writes the text to a temporary file, has a new score import it and removes the file,
 * after which its accessors reach the columns, staves and chunks. The pointers they return belong
 * to the document inside the TImport, so they are good only as long as it lives.
 */
#pragma once

// Imports hand-written MusicXML text into a new score and looks at what came out.

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "interchange/musicxml/InterchangeImporters.h"
#include "layout/PageLayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/TestDocument.h"

namespace qvtest {

// A partwise file of one part ("P1") whose measures are given, divisions and time as stated.
inline std::string OnePart(const std::string& measures, const std::string& partName = "Music") {
    // Name and measures are pasted in as they are, so a text with & or < has to be escaped by the
    // caller.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\"><part-list>"
           "<score-part id=\"P1\"><part-name>" + partName + "</part-name></score-part></part-list>"
           "<part id=\"P1\">" + measures + "</part></score-partwise>";
}

// A measure whose attributes set divisions and a time signature, followed by the content.
inline std::string FirstMeasure(const std::string& content, int divisions = 1, int beats = 4, int beatType = 4,
                                const std::string& more = "") {
    // The additional attributes land between the time signature and a G clef that is always
    // written, so a clef given in the content becomes the second one of its measure.
    return "<measure number=\"1\"><attributes><divisions>" + std::to_string(divisions) +
           "</divisions><time><beats>" + std::to_string(beats) + "</beats><beat-type>" + std::to_string(beatType) +
           "</beat-type></time>" + more + "<clef><sign>G</sign><line>2</line></clef></attributes>" + content +
           "</measure>";
}

// The duration counts divisions and nothing ties it to the type: a whole note needs 4 with
// divisions 1, an eighth needs 1 with divisions 2.
inline std::string Note(const std::string& step, int octave, int duration, const std::string& extra = "",
                        const std::string& type = "quarter") {
    return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) + "</octave></pitch><duration>" +
           std::to_string(duration) + "</duration>" + extra + "<type>" + type + "</type></note>";
}

// Quarters of voice 1 (divisions 1), each on the staff its digit names ("2211").
inline std::string WanderingVoice(const std::string& staves) {
    std::string notes;
    for (const char s : staves) {
        const std::string staff = std::string("<voice>1</voice><staff>") + s + "</staff>";
        // Staff 1 gets E5 and any other digit C4, so "2211" gives two C4 on staff 2 and then two
        // E5 on staff 1.
        notes += Note(s == '1' ? "E" : "C", s == '1' ? 5 : 4, 1, staff);
    }
    return notes;
}

struct TImport {
    CTestDocument doc;
    CInterchangeImporters importers;
    bool ok = false;

    explicit TImport(const std::string& xml, const char* name = "import.xml") {
        doc.SetScore(std::make_unique<CScore>());
        doc.GetScore()->AttachImporters(&importers);
        const std::string path = testing::TempDir() + name;
        {
            // The inner block ends the stream's life, which flushes and closes the file before the
            // importer opens it. Binary mode keeps the line ends as given.
            std::ofstream file(path, std::ios::binary);
            file << xml;
        }
        ok = doc.GetScore()->ImportMusicXml(path, nullptr);
        std::remove(path.c_str());
    }
    // Laid out as the program lays it out: the import's column spacing runs.
    struct TLaidOut {};
    // The empty tag type selects this constructor over the one that takes a file name. The layout
    // exists before the body runs, although it is declared last, so the score can be given its
    // address here.
    TImport(TLaidOut, const std::string& xml) : layout(std::make_unique<CPageLayoutServices>()) {
        doc.SetScore(std::make_unique<CScore>());
        doc.GetScore()->AttachImporters(&importers);
        doc.GetScore()->AttachLayout(layout.get());
        const std::string path = testing::TempDir() + "laid-out.xml";
        {
            std::ofstream file(path, std::ios::binary);
            file << xml;
        }
        ok = doc.GetScore()->ImportMusicXml(path, nullptr);
        std::remove(path.c_str());
    }
    ~TImport() {
        // Members are destroyed in reverse order of declaration, so the layout goes before the
        // document. Detaching it first keeps the score from holding a pointer to a dead object;
        // the other constructors leave the layout null and skip this.
        if (layout && doc.GetScore() != nullptr) doc.GetScore()->AttachLayout(nullptr);
    }
    // The score points at the importers and layout of this very object, which a copy could not
    // keep true.
    TImport(const TImport&) = delete;
    TImport& operator=(const TImport&) = delete;
    std::unique_ptr<CPageLayoutServices> layout;
    // From a file as it stands.
    struct TFromFile {};
    // The file is the caller's: it is neither written nor removed here.
    TImport(TFromFile, const std::string& path) {
        doc.SetScore(std::make_unique<CScore>());
        doc.GetScore()->AttachImporters(&importers);
        ok = doc.GetScore()->ImportMusicXml(path, nullptr);
    }

    CScore* Score() const { return doc.GetScore(); }
    // Null when the import made no part. Manager and the accessors built on it need a part to
    // exist.
    CPart* Part() const { return Score()->GetPartCount() > 0 ? Score()->GetPart(0) : nullptr; }
    CSystemManager* Manager() const { return Part()->GetSystemManager(); }
    int Staves() const { return Manager()->GetStaffCount(); }
    int Columns() const { return Manager()->GetSystemCount(); }
    CStaff* Staff(int i) const { return Manager()->GetStaff(i); }
    CMeasure* Measure(int column, int staff = 0) const { return Staff(staff)->GetMeasure(column); }

    template <class T>
    std::vector<T*> Chunks(int column, int staff = 0) const {
        std::vector<T*> found;
        for (CMeasureChunk* chunk : Measure(column, staff)->GetChunks()) {
            // The cast also accepts classes derived from T; the measure's own order is kept.
            if (auto* typed = dynamic_cast<T*>(chunk); typed != nullptr) found.push_back(typed);
        }
        return found;
    }
    std::vector<CVerticalEventChunk*> Events(int column, int staff = 0) const {
        return Chunks<CVerticalEventChunk>(column, staff);
    }
    // The staff's spanners of a class.
    template <class T>
    std::vector<T*> Spanners(int staff = 0) const {
        std::vector<T*> found;
        for (const auto& data : Staff(staff)->GetLongChunks()) {
            if (auto* typed = dynamic_cast<T*>(data.get()); typed != nullptr) found.push_back(typed);
        }
        return found;
    }
    std::vector<int32_t> EventPositions(int column, int staff = 0) const {
        std::vector<int32_t> positions;
        for (auto* e : Events(column, staff)) positions.push_back(e->GetPosition());
        return positions;
    }
    // The times of the staff's stems from the measure start, in order, in ticks.
    std::vector<int32_t> StemTimes(int column, int staff = 0) const {
        std::vector<int32_t> times;
        for (auto* e : Events(column, staff)) {
            for (int v = 0; v < 4; ++v) {
                // A time is entered once for each stem, so two voices with stems at one event give
                // it twice.
                if (dynamic_cast<CStemChunk*>(e->GetVoiceSlot(v)) != nullptr) times.push_back(e->GetTime());
            }
        }
        return times;
    }
    // The stems of the staff in order, voice slots in order at each event.
    std::vector<CStemChunk*> Stems(int column, int staff = 0) const {
        std::vector<CStemChunk*> stems;
        for (auto* e : Events(column, staff)) {
            for (int v = 0; v < 4; ++v) {
                // A slot that is empty or holds something other than a stem is passed over.
                if (auto* s = dynamic_cast<CStemChunk*>(e->GetVoiceSlot(v)); s != nullptr) stems.push_back(s);
            }
        }
        return stems;
    }
};

}  // namespace qvtest
