// Seeds of the MusicXML targets from the benchmark's generator and from the MusicXML export:
// fuzz_musicxml_seeds <corpus folder> writes a few small partwise files and the export of a score
// with every kind of symbol into fuzz_musicxml_parse/ and fuzz_musicxml_import/.
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/interchange/MusicXmlGenerator.h"
#include "fixtures/interchange/RichExportScore.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    namespace fs = std::filesystem;
    const struct {
        int parts;
        int measures;
    } sizes[] = {{1, 1}, {1, 3}, {2, 2}, {3, 1}};
    qvtest::CRichScore rich;
    const std::string exported = rich.score.Export();
    for (const char* target : {"fuzz_musicxml_parse", "fuzz_musicxml_import"}) {
        const fs::path folder = fs::path(argv[1]) / target;
        fs::create_directories(folder);
        for (const auto& s : sizes) {
            const std::string name = "generated_" + std::to_string(s.parts) + "x" + std::to_string(s.measures) + ".xml";
            std::ofstream(folder / name, std::ios::binary) << qvtest::GenerateMusicXml(s.parts, s.measures);
        }
        std::ofstream(folder / "exported_rich.xml", std::ios::binary) << exported;
    }
    return 0;
}
