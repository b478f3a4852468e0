#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "interchange/musicxml/MusicXmlWriter.h"
#include "interchange/musicxml/XmlTextWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/BarlineChunk.h"
#include "score/symbols/NoteChunk.h"
#include "score/symbols/RestChunk.h"
#include "score/symbols/StemChunk.h"
#include "score/symbols/VerticalEventChunk.h"
#include "tests/score/TestDocument.h"

namespace qvtest {

// Staff position word of a step above the bottom line of the own staff (0 the bottom line).
constexpr int32_t Step(int step) { return 0x88000 + step; }

// A document whose score holds one part of a grid of staves and columns in 4/4, filled in code.
struct TExportScore {
    CTestDocument doc;
    CSystemManager* manager = nullptr;
    CUndoTransaction direct{&doc, nullptr, &doc.GetIdCounter()};

    explicit TExportScore(int staves = 1, int columns = 1) {
        manager = MakeGridScore(doc, staves, columns);
        for (int c = 0; c < columns; ++c) manager->GetSystem(c)->GetBarline(true)->SetMeasureNumber(c + 1);
        for (int s = 0; s < staves; ++s) Measure(0, s)->ChangeStartClefKind(&direct, 1);
    }
    // The staves from first to last become one grand staff.
    void GrandStaff(int first, int last) {
        for (int s = first; s <= last; ++s)
            Staff(s)->SetBracketing(0x100 | (s == first ? 0x200 : 0) | (s == last ? 0x400 : 0));
    }
    // Another score part of the staves and columns.
    CSystemManager* AddScorePart(int staves, int columns) {
        CSystemManager* added = AppendGridPart(doc, staves, columns);
        for (int c = 0; c < columns; ++c) added->GetSystem(c)->GetBarline(true)->SetMeasureNumber(c + 1);
        return added;
    }
    CScore* Score() const { return doc.GetScore(); }
    CSystem* Column(int c) const { return manager->GetSystem(c); }
    CStaff* Staff(int s) const { return manager->GetStaff(s); }
    CMeasure* Measure(int c, int s = 0) const { return Column(c)->GetMeasure(s); }

    CVerticalEventChunk* Event(int c, int s, int32_t position) {
        CMeasure* measure = Measure(c, s);
        if (CVerticalEventChunk* found = measure->FindVerticalEventAtPosition(position, false, false)) return found;
        return CVerticalEventChunk::InsertInMeasure(&direct, measure, position);
    }
    // A stem of the duration code in the voice at the position, with heads on the steps.
    CStemChunk* Stem(int c, int s, int32_t position, int voice, int code, std::initializer_list<int> steps) {
        CVerticalEventChunk* event = Event(c, s, position);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, voice, code));
        for (int step : steps) CNoteChunk::InsertOnStem(&direct, stem, Step(step));
        return stem;
    }
    CRestChunk* Rest(int c, int s, int32_t position, int voice, int code) {
        return static_cast<CRestChunk*>(CRestChunk::InsertInVoice(&direct, Event(c, s, position), voice, code));
    }

    // The document as the export writes it, with a fixed encoding date.
    std::string Export(int32_t part = 0) {
        CMusicXmlWriter writer(Score(), "unused.xml");
        writer.SetEncodingDate("2026-01-02");
        CXmlTextWriter xml;
        writer.BuildDocument(part, xml);
        return xml.GetBytes();
    }
};

// The element that starts with the text (a start tag with its line break and indentation) up to its
// end tag at the same indentation; empty when it is not there.
inline std::string ElementText(const std::string& document, const std::string& start) {
    const size_t from = document.find(start);
    if (from == std::string::npos) return std::string();
    const size_t nameStart = start.find('<') + 1;
    size_t nameEnd = nameStart;
    while (nameEnd < start.size() && start[nameEnd] != ' ' && start[nameEnd] != '>') ++nameEnd;
    const std::string indent = start.substr(0, nameStart - 1);
    const std::string end = indent + "</" + start.substr(nameStart, nameEnd - nameStart) + ">";
    const size_t to = document.find(end, from);
    return to == std::string::npos ? std::string() : document.substr(from, to + end.size() - from);
}

// The measure of the number in a part of a one-staff export.
inline std::string MeasureText(const std::string& document, int number) {
    return ElementText(document, "\r\n\t\t<measure number=\"" + std::to_string(number) + "\"");
}

// How many times the text occurs.
inline int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace qvtest

namespace qvtest {

// The children of an element at the given depth of TABs in order, "note:20" for a note (backup,
// forward) of duration 20 and the bare name for every other element.
inline std::vector<std::string> ChildSequence(const std::string& element, int depth = 3) {
    const std::string lead = "\r\n" + std::string(size_t(depth), '\t') + "<";
    std::vector<std::string> items;
    for (size_t at = element.find(lead); at != std::string::npos;) {
        const size_t nameStart = at + lead.size();
        size_t nameEnd = nameStart;
        while (nameEnd < element.size() && element[nameEnd] != ' ' && element[nameEnd] != '>' && element[nameEnd] != '/')
            ++nameEnd;
        const std::string name = element.substr(nameStart, nameEnd - nameStart);
        const size_t next = element.find(lead, nameEnd);
        if (!name.empty()) {
            std::string item = name;
            if (name == "note" || name == "backup" || name == "forward") {
                const size_t d = element.find("<duration>", nameEnd);
                if (d != std::string::npos && d < next) item += ":" + element.substr(d + 10, element.find('<', d + 10) - d - 10);
            }
            items.push_back(item);
        }
        at = next;
    }
    return items;
}

}  // namespace qvtest
