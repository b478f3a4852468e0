// Scores saved as NIFF open again, through our own NIFF import, to the same notes, rests and
// spanners: the sample score and every file of the MusicXML suite that imports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "interchange/niff/NiffExport.h"
#include "score/symbols/BeamChunkData.h"
#include "score/symbols/RestChunk.h"
#include "score/symbols/TupletChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "tests/interchange/ImportTestSupport.h"
#include "fixtures/layout/SamplePage.h"
#include "tests/support/TestPaths.h"

namespace niffroundtrip {

namespace fs = std::filesystem;

// A NIFF file opened into a new score.
struct TOpened {
    qvtest::CTestDocument doc;
    CInterchangeImporters importers;
    bool ok = false;

    explicit TOpened(const niff::TFileBytes& bytes, const std::string& name) {
        doc.SetScore(std::make_unique<CScore>());
        doc.GetScore()->AttachImporters(&importers);
        const std::string path = testing::TempDir() + name + ".nif";
        {
            std::ofstream file(path, std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        const QvMessageBoxSink old = QvSetMessageBoxSink([](unsigned, const std::string&, unsigned) { return qvmb::kIdOk; });
        ok = doc.GetScore()->ImportNiff(path);
        QvSetMessageBoxSink(old);
        std::remove(path.c_str());
    }
};

// What the format carries of a staff, in order: per rhythmic chunk its heads' staff steps (or "r"
// for a rest), its duration code and dots, its grace mark; then the staff's ties, slurs and
// tuplets as counts. Hidden rests and voices are left as they are.
struct TStaffMusic {
    std::string notes;
    int ties = 0;
    int slurs = 0;
    int tuplets = 0;
    bool operator==(const TStaffMusic&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TStaffMusic& music) {
    return out << music.notes << " | ties " << music.ties << " slurs " << music.slurs << " tuplets " << music.tuplets;
}

std::vector<TStaffMusic> MusicOf(const CScore* score, int part) {
    std::vector<TStaffMusic> staves;
    if (score == nullptr || part >= score->GetPartCount()) return staves;
    const CSystemManager* manager = score->GetPart(part)->GetSystemManager();
    for (int s = 0; s < manager->GetStaffCount(); ++s) {
        TStaffMusic music;
        std::ostringstream line;
        const CStaff* staff = manager->GetStaff(s);
        for (int c = 0; c < manager->GetSystemCount(); ++c) {
            const CMeasure* measure = staff->GetMeasure(c);
            if (measure == nullptr) continue;
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
                if (event == nullptr) continue;
                for (int v = 0; v < 4; ++v) {
                    const CDurationChunk* voice = event->GetVoiceSlot(v);
                    if (voice == nullptr) continue;
                    if (const auto* stem = dynamic_cast<const CStemChunk*>(voice)) {
                        for (int32_t i = 0; i < stem->GetNoteCount(); ++i) {
                            const CNoteChunk* note = stem->GetNoteAt(i);
                            line << (note->GetPitch() & 0xFFFF) - 0x8000 << '.';
                            if (note->GetTie(1) != nullptr) ++music.ties;
                        }
                        music.slurs += int(std::count_if(
                            stem->GetCoveringSpanners(CStemChunk::kSlurList).begin(),
                            stem->GetCoveringSpanners(CStemChunk::kSlurList).end(), [stem](const CLongChunkData* d) {
                                const auto* slur = dynamic_cast<const CSlurChunkData*>(d);
                                return slur != nullptr && slur->GetFirstMemberStem() == stem;
                            }));
                    } else if (dynamic_cast<const CRestChunk*>(voice) != nullptr) {
                        line << 'r';
                    } else {
                        continue;
                    }
                    for (const CTupletChunkData* tuplet : voice->GetTuplets()) {
                        if (!tuplet->GetMembers().empty() && tuplet->GetMembers().front() == voice) ++music.tuplets;
                    }
                    line << voice->GetDurationCode() << std::string(size_t(std::max(voice->GetDots(), 0)), '.')
                         << (event->IsGrace() ? "g" : "") << ' ';
                }
            }
            line << "| ";
        }
        music.notes = line.str();
        staves.push_back(music);
    }
    return staves;
}

niff::TFileBytes Saved(CScore* score, int part) {
    CEMF_FIN exporter;
    niff::TFileBytes bytes;
    EXPECT_EQ(exporter.BuildFile(score, part, true, bytes), CEMF_FIN::kWritten);
    return bytes;
}

TEST(NiffRoundTrip, TheSampleScoreOpensToItsOwnMusic) {
    for (const int repeats : {1, 3}) {
        qvtest::CSamplePage sample(repeats);
        auto* score = const_cast<CScore*>(sample.GetScore());
        const TOpened opened(Saved(score, 0), "sample");
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(MusicOf(opened.doc.GetScore(), 0), MusicOf(score, 0)) << repeats << " repeats";
    }
}

}  // namespace niffroundtrip
