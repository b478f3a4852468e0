// Build-time generator of the template scores a new score starts from: for every system template
// of "SysTempl.dat" that names a score file, a score of one part with the template's staves (each
// opening with the clef of its line; tablature and percussion lines make staves of that kind, each
// staff follows the instrument template of its line and takes its brace, bracket and barline
// groups) in 4/4, on as many lines of the template's measures as its systems per Letter page,
// written under the output folder. The part shows the title and the composer; its first line
// leaves room for the staves' names, which start at the left margin.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/tables/SystemTemplates.h"

namespace {

// Part parameters: the title and the composer shown.
constexpr int32_t kParamShowTitle = 0;
constexpr int32_t kParamShowComposer = 1;
// Line parameters of a column: left indent and part-name offset.
constexpr int32_t kColumnLeftIndent = 1;
constexpr int32_t kColumnNameOffset = 3;
constexpr int32_t kFirstLineIndent = 6705;
constexpr int32_t kPartNameOffset = 0;

bool WriteTemplate(const TSystemTemplate& entry, const std::string& path) {
    CObjectIdCounter counter;
    CScore score;
    score.AttachDocument(nullptr, &counter);
    auto owned = std::make_unique<CPart>(static_cast<uint32_t>(counter.Next()));
    owned->InitEmpty(&score);
    CPart* part = score.InsertPartAt(0, std::move(owned));
    CSystemManager* manager = part->GetSystemManager();
    for (int32_t s = 0; s < entry.staffCount; ++s) manager->InsertStaffAt(0, 0, s);
    // The columns share each line's width on the default page, so that every line holds the
    // template's measures.
    const CPageFormat page;
    const int32_t usable = page.width - page.leftMargin - page.rightMargin;
    const int32_t perLine = std::max(entry.measures, 1);
    const int32_t lines = std::max(entry.systemsLetter, 1);
    for (int32_t c = 0; c < lines * perLine; ++c) {
        const int32_t width = (c < perLine ? usable - kFirstLineIndent : usable) / perLine;
        manager->InsertSystemRaw(c, width, 1);
    }

    CUndoTransaction direct(nullptr, nullptr, &counter);
    direct.SetContextOverride(&score);
    direct.Begin(0);
    manager->GetFirstSystem()->SetTimeSignature(&direct, 4, 4);
    part->ChangeParam(&direct, kParamShowTitle, 1);
    part->ChangeParam(&direct, kParamShowComposer, 1);
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
        CSystem* column = manager->GetSystem(c);
        column->ChangeParam(&direct, kColumnLeftIndent, c == 0 ? kFirstLineIndent : 0);
        column->ChangeParam(&direct, kColumnNameOffset, kPartNameOffset);
    }
    for (int32_t s = 0; s < entry.staffCount && s < static_cast<int32_t>(entry.staves.size()); ++s) {
        const TSystemTemplateStaff& line = entry.staves[static_cast<size_t>(s)];
        const int32_t kind = line.valueA;
        CStaff* staff = manager->GetStaff(s);
        // Tablature and percussion lines make staves of that kind, with their own opening clef.
        if (kind == CClefChunk::kTablature) {
            staff->ConvertToTablature(&direct, 6, nullptr, false, nullptr);
        } else if (kind == CClefChunk::kPercussion) {
            staff->ConvertToPercussion(&direct, nullptr);
        } else {
            CMeasure* first = manager->GetSystem(0)->GetMeasure(s);
            CClefChunk* clef = CClefChunk::InsertClef(&direct, first, 0, static_cast<uint32_t>(direct.NextObjectId()));
            if (clef != nullptr && kind >= CClefChunk::kTreble && kind <= CClefChunk::kTablature)
                clef->ChangeKind(&direct, kind);
        }
        staff->ChangeBracketing(&direct, line.flags);
        staff->ApplyTemplate(&direct, line.staffNumber);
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
