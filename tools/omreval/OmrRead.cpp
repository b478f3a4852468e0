// Recognizes pages into score files, one run per page:
//   omrread [--text] PAGE.tif SCORE.enf [PAGE.tif SCORE.enf ...]
// With --text the pages are read for text too, corrected by the English word list beside the program
// as the program's default language does, and every text and lyric syllable of the score is
// printed, a line each: "text COLUMN STAVE TEXT" and "lyric COLUMN STAVE VERSE SYLLABLE".
// A page that cannot be recognized is reported and leaves no score file; the exit status is then 1.
// The program's preferences are installed first, so that the score is completed after recognition
// as the program completes it (the merge of close vertical events takes its tolerance from them).
// They take their defaults: the user's stored settings are not read.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramPreferences.h"
#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/DataFiles.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/SettingsStore.h"
#include "recognition/driver/RecogJob.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/long/LongSymbols.h"
#include "recognition/marks/DynamicsChecker.h"
#include "recognition/ocr/Lexicon.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/containers/Score.h"
#include "fixtures/edit/ProgramPropertiesScope.h"
#include "fixtures/recognition/driver/RecogTestHost.h"

namespace {

void PrintText(const CScore& score) {
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        const CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
        if (manager == nullptr) continue;
        for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
            const CSystem* column = manager->GetSystem(c);
            for (int32_t s = 0; column != nullptr && s < manager->GetStaffCount(); ++s) {
                const CMeasure* measure = column->GetMeasure(s);
                if (measure == nullptr) continue;
                for (const auto& chunk : measure->GetChunks())
                    if (const auto* text = dynamic_cast<const CTextChunk*>(chunk)) {
                        std::string joined;
                        for (const std::string& line : text->GetText().GetLines()) joined += (joined.empty() ? "" : " ") + line;
                        std::printf("text %d %d %s\n", c, s, joined.c_str());
                    }
                std::vector<CVerticalEventChunk*> events;
                measure->CollectVerticalEvents(events);
                for (const CVerticalEventChunk* event : events)
                    for (const CLyricSyllable& syllable : event->GetLyrics())
                        if (!syllable.GetText().empty())
                            std::printf("lyric %d %d %d %s%s\n", c, s, syllable.GetVerse(), syllable.GetText().c_str(),
                                        syllable.GetSeparator() == ' ' ? "" : std::string(1, syllable.GetSeparator()).c_str());
            }
        }
    }
}

bool Recognize(const std::string& page, const std::string& out, bool text, CLexicon* lexicon) {
    CObjectIdCounter counter;
    CScore score;
    score.AttachDocument(nullptr, &counter);
    CRecogList list;
    list.Append(std::make_unique<CRecogItem>("part", 0, std::make_unique<CRecogList>()));
    list.Append(std::make_unique<CRecogItem>(page, 1))->OpenImage();
    qvtest::CTestRunHost host(1);
    CRecogJob job(&score, &list, text ? lexicon : nullptr);
    // The recognition options: tuplets and pedal marks read, as the program's defaults; a chord
    // read from its name shows no frets, so that only a printed diagram counts as one; the others off.
    IPropertiesOwner options;
    options.CreateInternalSettings(false);
    options.AddBool(CLongSymbols::kOptionTuplets, false, true);
    options.AddBool(CDynamicsChecker::kOptionPedals, false, true);
    options.AddBool(kOptionText, false, text);
    options.CreatePreferences(false);
    options.AddBool(kOptionChordNamesOnly, false, true);
    job.SetSettings(&options);
    const bool recognized = job.Recognize(&host) == 1;
    job.SetSettings(nullptr);
    // The questions the program would ask, with the answer given here: the first button of a
    // warning (a page of too low a resolution is to be scanned again, so the run stops), OK to a
    // prompt.
    for (const std::string& warning : host.warnings) {
        std::fprintf(stderr, "omrread: %s: %s [answered: %s]\n", page.c_str(), warning.c_str(),
                     host.warningAnswer == 1 ? "first button" : "second button");
    }
    for (const std::string& prompt : host.prompts) std::fprintf(stderr, "omrread: %s: %s\n", page.c_str(), prompt.c_str());
    if (!recognized) {
        std::fprintf(stderr, "omrread: %s was not recognized\n", page.c_str());
        return false;
    }
    if (text) PrintText(score);
    CEnfWriter writer;
    score.Save(writer, false);
    const std::vector<uint8_t> bytes = writer.GetBuffer();
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "omrread: cannot write %s\n", out.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool text = argc > 1 && std::string(argv[1]) == "--text";
    const int first = text ? 2 : 1;
    if (argc - first < 2 || (argc - first) % 2 != 0) {
        std::fprintf(stderr, "usage: omrread [--text] PAGE.tif SCORE.enf [PAGE.tif SCORE.enf ...]\n");
        return 2;
    }
    CSettingsStore::Instance().SetPath({});
    IPropertiesOwner program;
    InstallProgramProperties(program, {});
    const CProgramPropertiesScope installed(&program);  // uninstalled before the owner goes
    CLexicon english;
    if (text) english.LoadDictionary(qv::GetProgramFolder() + "en.dic");
    bool ok = true;
    for (int i = first; i + 1 < argc; i += 2) ok = Recognize(argv[i], argv[i + 1], text, &english) && ok;
    return ok ? 0 : 1;
}
