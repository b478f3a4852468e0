// Build-time generator of the template scores a new score starts from: for every system template
// of "SysTempl.dat" that names a score file, a score of one part with the template's staves (each
// opening with the clef of its line; tablature and percussion lines make staves of that kind) and
// measures in 4/4, written under the output folder.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/ClefChunk.h"
#include "score/tables/SystemTemplates.h"

namespace {

bool WriteTemplate(const TSystemTemplate& entry, const std::string& path) {
    CObjectIdCounter counter;
    CScore score;
    score.AttachDocument(nullptr, &counter);
    auto owned = std::make_unique<CPart>(static_cast<uint32_t>(counter.Next()));
    owned->InitEmpty(&score);
    CPart* part = score.InsertPartAt(0, std::move(owned));
    CSystemManager* manager = part->GetSystemManager();
    for (int32_t s = 0; s < entry.staffCount; ++s) manager->InsertStaffAt(0, 0, s);
    for (int32_t c = 0; c < std::max(entry.measures, 1); ++c) manager->InsertSystemRaw(c, CSystem::kDefaultWidth, 1);

    CUndoTransaction direct(nullptr, nullptr, &counter);
    direct.SetContextOverride(&score);
    direct.Begin(0);
    manager->GetFirstSystem()->SetTimeSignature(&direct, 4, 4);
    for (int32_t s = 0; s < entry.staffCount && s < static_cast<int32_t>(entry.staves.size()); ++s) {
        const int32_t kind = entry.staves[static_cast<size_t>(s)].valueA;
        CStaff* staff = manager->GetStaff(s);
        // Tablature and percussion lines make staves of that kind, with their own opening clef.
        if (kind == CClefChunk::kTablature) {
            staff->ConvertToTablature(&direct, 6, nullptr, false, nullptr);
            continue;
        }
        if (kind == CClefChunk::kPercussion) {
            staff->ConvertToPercussion(&direct, nullptr);
            continue;
        }
        CMeasure* first = manager->GetSystem(0)->GetMeasure(s);
        CClefChunk* clef = CClefChunk::InsertClef(&direct, first, 0, static_cast<uint32_t>(direct.NextObjectId()));
        if (clef != nullptr && kind >= CClefChunk::kTreble && kind <= CClefChunk::kTablature)
            clef->ChangeKind(&direct, kind);
    }
    direct.Commit();
    score.RelinkStaffState();

    CEnfWriter writer(path);
    score.Save(writer, false);
    return writer.SaveToFile();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: templategen SysTempl.dat output-folder\n");
        return 2;
    }
    CSystemTemplateList library;
    if (!library.Read(argv[1]) || library.GetCount() == 0) {
        std::fprintf(stderr, "templategen: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string folder = std::string(argv[2]) + "/";
    for (int32_t i = 0; i < library.GetCount(); ++i) {
        const TSystemTemplate* entry = library.GetTemplate(i);
        if (entry->fileName == "-") continue;  // the custom system has no score file
        if (!WriteTemplate(*entry, folder + entry->fileName)) {
            std::fprintf(stderr, "templategen: cannot write %s\n", entry->fileName.c_str());
            return 1;
        }
    }
    return 0;
}
