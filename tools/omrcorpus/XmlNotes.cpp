// Prints the notes a MusicXML file plays, read from the file itself: a line "KEY ONSET TICKS KIND"
// per note in time order, onset and length in ticks (a quarter 384), KIND "note", "grace",
// "unpitched" (the file names no key for it), "microtone LOW HIGH" (the keys it may sound as) or
// "ornament LOW HIGH FROM TO" (the keys and the ticks its notes start at; omrcorpus::TXmlPlayed).
// Usage: xmlnotes FILE.xml
#include <cstdio>
#include <string>

#include "tools/omrcorpus/MusicXmlTruth.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xmlnotes FILE.xml\n");
        return 2;
    }
    omrcorpus::TXmlScore score;
    std::string error;
    if (!omrcorpus::ReadMusicXml(argv[1], score, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (const omrcorpus::TXmlPlayed& note : omrcorpus::PlayedNotes(score)) {
        if (note.ornamented)
            std::printf("%d %d %d ornament %d %d %d %d\n", note.key, note.onset, note.ticks, note.low, note.high,
                        note.from, note.to);
        else if (note.microtone)
            std::printf("%d %d %d microtone %d %d\n", note.key, note.onset, note.ticks, note.low, note.high);
        else
            std::printf("%d %d %d %s\n", note.key, note.onset, note.ticks,
                        note.grace ? "grace" : note.unpitched ? "unpitched" : "note");
    }
    return 0;
}
