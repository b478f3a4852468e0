// Writes the sample scores into the output folder: "Sonatina.enf", the score of the reference page
// (two braced staves with chords, beams, a slur, hairpins, dynamics, lyrics and chord diagrams,
// named by the instrument list of the data folder it runs with), and copies of some template
// scores, each an empty score of its kind.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/core/EnfWriter.h"
#include "score/containers/Score.h"
#include "fixtures/painting/SamplePage.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: samplegen templates-folder output-folder\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path templates = argv[1];
    const fs::path output = argv[2];
    std::error_code error;
    fs::create_directories(output, error);
    if (error) {
        std::fprintf(stderr, "samplegen: cannot create %s\n", argv[2]);
        return 1;
    }
    {
        qvtest::CSamplePage page(3);
        // The score keeps the instrument list it was made with: without one, its staves are unnamed.
        if (page.GetScore()->GetInstrumentTemplates().GetCount() == 0) {
            std::fprintf(stderr, "samplegen: no instrument list found (QUAVERTINE_DATA_DIR)\n");
            return 1;
        }
        CEnfWriter writer((output / "Sonatina.enf").string());
        page.GetScore()->Save(writer, false);
        if (!writer.SaveToFile()) {
            std::fprintf(stderr, "samplegen: cannot write Sonatina.enf\n");
            return 1;
        }
    }
    for (const char* name : {"Piano.enf", "Solo.enf", "Quartet.enf", "Orchestra.enf"}) {
        fs::copy_file(templates / name, output / name, fs::copy_options::overwrite_existing, error);
        if (error) {
            std::fprintf(stderr, "samplegen: cannot copy %s\n", name);
            return 1;
        }
    }
    return 0;
}
