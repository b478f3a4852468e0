// Note and rest accuracy of recognized pages against the truth:
//   omreval [--picture PNG] [--notes] [--quiet] [--total LABEL] NAME SCORE.enf TRUTH.txt [PAGE.tif] ...
// prints one line of figures per page, then one for all pages together (NAME, score file, truth,
// and the page's tif when a picture is wanted). With --picture, the first
// page given with its tif is drawn into PNG: the truth's notes right in green, wrong in red and
// missed in blue over the page's ink in grey.
//   omreval --text [--lyrics] [--total LABEL] NAME SCORE.enf TRUTH.txt REFERENCE.txt ...
// scores the pages' text instead: the lyrics, titles and directions read into the score, and beside
// them the plain text another reader made of the same page (REFERENCE, "-" for none). --lyrics
// lists each lyric syllable of the truth that is not placed, with the syllables read at its place.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRgb>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "image/DibImage.h"
#include "image/TiffFile.h"
#include "score/containers/Score.h"
#include "tools/omreval/NoteEval.h"

namespace {

// The size test must come first: the sizes are unsigned, so the subtraction would wrap for an s
// shorter than tail. For "p1.tif" and ".tif" the comparison starts at 6 - 4 = 2. Case counts, so
// "P1.TIF" does not match.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Returns false when the tif cannot be opened, holds no page or the picture cannot be saved; main
// then tries again with the next page that has a tif. Only the first image of the tif is used. A
// truth note's x and y serve directly as pixel positions on it.
bool DrawVerdicts(const std::string& png, const std::string& tif, const omreval::TEvalPage& truth,
                  const std::vector<int>& verdicts) {
    auto file = OpenTiffFile(tif);
    if (!file) return false;
    std::unique_ptr<TDibImageList> pages = ReadTiffPages(file.get());
    // Closed before the result is checked, so that the early return below does not leave the file
    // open.
    CloseTiffFile(file);
    if (!pages || GetDibImageListCount(pages.get()) < 1) return false;
    const TDibImage* dib = GetDibImageListPage(pages.get(), 0);
    if (dib == nullptr) return false;
    const int width = GetDibWidth(dib), height = GetDibHeight(dib);
    // 32 bits per pixel, which is what lets a scan line be written as an array of QRgb below.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = GetDibRow(dib, y);
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The row is packed eight pixels to a byte, leftmost in the highest bit: x = 10 is byte 1,
        // mask 0x80 >> 2 = 0x20. Set bits become grey; the rest keep the white fill.
        for (int x = 0; x < width; ++x)
            if (row[x >> 3] & (0x80 >> (x & 7))) out[x] = qRgb(150, 150, 150);
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Indexed by verdict, so the order must follow EVerdict: right, wrong, missed.
    const QColor colours[] = {QColor(0, 170, 0), QColor(220, 0, 0), QColor(0, 60, 255)};
    // The radius grows with the page so that rings stay visible: 10 pixels at a width of 2200, and
    // never under 6, which holds up to a width of 1320.
    const double r = std::max(6.0, width / 220.0);
    // verdicts[i] belongs to truth.notes[i]; the second bound leaves notes without a verdict
    // undrawn.
    for (size_t i = 0; i < truth.notes.size() && i < verdicts.size(); ++i) {
        QPen pen(colours[verdicts[i]]);
        pen.setWidthF(r / 3);
        painter.setPen(pen);
        painter.drawEllipse(QPointF(truth.notes[i].x, truth.notes[i].y), r, r);
    }
    // Painting ends before the image is saved; Qt picks the file format from the suffix of the
    // name.
    painter.end();
    return image.save(QString::fromStdString(png));
}

}  // namespace

// Takes the arguments after --text. The options are tested once each in this order, so --lyrics
// has to precede --total. Returns 1 when some truth could not be read, otherwise 0.
static int TextMain(std::vector<std::string> args) {
    std::string label;
    bool lyrics = false;
    if (!args.empty() && args[0] == "--lyrics") {
        lyrics = true;
        args.erase(args.begin());
    }
    if (args.size() >= 2 && args[0] == "--total") {
        label = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    omreval::TTextCounts ours, reference;
    bool referenced = false;
    int failures = 0;
    // Four arguments make a page; a last group of fewer is ignored.
    for (size_t i = 0; i + 4 <= args.size(); i += 4) {
        const std::string& name = args[i];
        std::string error;
        omreval::TEvalPage truth;
        // Without its truth a page has nothing to be scored against: it stays out of both totals
        // and only makes the exit code 1.
        if (!omreval::ReadTruth(args[i + 2], truth, error)) {
            std::fprintf(stderr, "omreval: %s\n", error.c_str());
            ++failures;
            continue;
        }
        // Declared before the score attached to it, so that it is destroyed after it.
        CObjectIdCounter counter;
        CScore score;
        score.AttachDocument(nullptr, &counter);
        omreval::TEvalPage found;
        // When the score cannot be read, found stays empty and the page still counts, its truth
        // words with nothing read against them.
        if (omreval::ReadScoreFile(args[i + 1], score, error)) found = omreval::NotesOfScore(score);
        // Passing the texts themselves, besides their words, lets syllables be checked for their
        // place. The reference below is plain text without places, so it gets no such argument and
        // its line is printed without placement.
        const omreval::TTextCounts counts = omreval::CompareTexts(truth, omreval::WordsOf(found.texts), &found.texts);
        ours.Add(counts);
        std::printf("%s ours %s\n", name.c_str(), omreval::TextFiguresLine(counts, true).c_str());
        if (lyrics) omreval::PrintUnplacedLyrics(truth, found);
        // A page without a reference adds to ours alone, so the two totals may cover different
        // pages.
        if (args[i + 3] == "-") continue;
        // A reference that cannot be opened yields an empty text here, and so counts as a reader
        // that found no words.
        std::ifstream in(args[i + 3], std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const omreval::TTextCounts other = omreval::CompareTexts(truth, omreval::WordsOfText(text.str()));
        reference.Add(other);
        referenced = true;
        std::printf("%s reference %s\n", name.c_str(), omreval::TextFiguresLine(other, false).c_str());
    }
    if (!label.empty()) {
        std::printf("%s ours %s\n", label.c_str(), omreval::TextFiguresLine(ours, true).c_str());
        if (referenced) std::printf("%s reference %s\n", label.c_str(), omreval::TextFiguresLine(reference, false).c_str());
    }
    return failures == 0 ? 0 : 1;
}

// Exit codes: 2 when no page arguments are left, 1 when a truth could not be read or no page was
// scored, 0 otherwise. --text is recognized only as the first argument.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--text") return TextMain({args.begin() + 1, args.end()});
    std::string picture;
    // Tested before the loop below and not in it, so --picture must come ahead of the other
    // options.
    if (args.size() >= 2 && args[0] == "--picture") {
        picture = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    // --notes: every note of truth and recognition, by stave and measure, and their ties, slurs,
    // hairpins, tuplets, endings and marks, to look at; --total
    // LABEL: the line of all pages together under that label, even for one page; --quiet: no line
    // per page.
    bool list = false, quiet = false;
    std::string label;
    // Each pass removes one option from the front, so these may come in any order; the first
    // argument that is none of them ends the loop and is taken as the first NAME.
    for (bool more = true; more && !args.empty();) {
        more = false;
        if (args[0] == "--notes" || args[0] == "--quiet") {
            (args[0] == "--notes" ? list : quiet) = true;
            args.erase(args.begin());
            more = true;
        } else if (args[0] == "--total" && args.size() >= 2) {
            label = args[1];
            args.erase(args.begin(), args.begin() + 2);
            more = true;
        }
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: omreval [--picture PNG] [--notes] [--quiet] [--total LABEL] NAME SCORE.enf TRUTH.txt [PAGE.tif] ...\n");
        return 2;
    }
    // The tool only draws into images: it needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QGuiApplication keeps a reference to this count, so it must live as long as qt. The value 1
    // shows Qt the program name alone, not the tool's own options.
    int qtArgc = 1;
    QGuiApplication qt(qtArgc, argv);
    omreval::TEvalCounts total;
    // True from the start when no picture is wanted, so one flag covers both "nothing to draw" and
    // "already drawn".
    bool drawn = picture.empty();
    int pages = 0, failures = 0;
    // The index is advanced in the body, by 3 or, with a tif, by 4: for "p1 p1.enf p1.txt p1.tif
    // p2 p2.enf p2.txt" it goes 0, 4, 7.
    for (size_t i = 0; i + 3 <= args.size();) {
        const std::string name = args[i], scorePath = args[i + 1], truthPath = args[i + 2];
        std::string tif;
        // Advanced before the truth is read, so that the continue below moves on to the next page.
        i += 3;
        if (i < args.size() && EndsWith(args[i], ".tif")) tif = args[i++];
        std::string error;
        omreval::TEvalPage truth;
        if (!omreval::ReadTruth(truthPath, truth, error)) {
            std::fprintf(stderr, "omreval: %s\n", error.c_str());
            ++failures;
            continue;
        }
        CObjectIdCounter counter;
        CScore score;
        score.AttachDocument(nullptr, &counter);
        omreval::TEvalPage found;
        // A page that was not recognized counts with nothing found.
        if (omreval::ReadScoreFile(scorePath, score, error)) found = omreval::NotesOfScore(score);
        else std::fprintf(stderr, "omreval: %s\n", error.c_str());
        if (list) {
            for (const auto* side : {&truth, &found}) {
                std::printf("%s:", side == &truth ? "truth" : "found");
                // No place is -1/-1, so the first note opens a heading; after that a new one is
                // printed whenever the place differs from the previous note's.
                int stave = -1, measure = -1;
                for (const omreval::TEvalNote& n : side->notes) {
                    if (n.stave != stave || n.measure != measure) std::printf("\n  %d/%d:", n.stave, n.measure);
                    stave = n.stave;
                    measure = n.measure;
                    // Onset, key and duration code: a whole note on key 60 at the start of a
                    // measure prints as "0:60/2". One dot and several look the same.
                    std::printf(" %d:%d/%d%s", n.onset, n.key, n.duration, n.dots ? "." : "");
                }
                std::printf("\n%s rests:", side == &truth ? "truth" : "found");
                stave = measure = -1;
                for (const omreval::TEvalRest& r : side->rests) {
                    if (r.stave != stave || r.measure != measure) std::printf("\n  %d/%d:", r.stave, r.measure);
                    stave = r.stave;
                    measure = r.measure;
                    std::printf(" %d:r/%d%s", r.onset, r.duration, r.dots ? "." : "");
                }
                std::printf("\n%s spanners:", side == &truth ? "truth" : "found");
                for (const omreval::TEvalSpanner& sp : side->spanners) {
                    // In the order of ESpanner. Only kind 2 is marked, so a crescendo prints as
                    // plain "hairpin".
                    const char* names[] = {"tie", "slur", "hairpin"};
                    std::printf("\n  %s%s %d/%d:%d key %d to %d/%d:%d", names[sp.type], sp.kind == 2 ? " dim" : "",
                                sp.stave, sp.measure, sp.onset, sp.key, sp.endStave, sp.endMeasure, sp.endOnset);
                }
                std::printf("\n%s tuplets:", side == &truth ? "truth" : "found");
                for (const omreval::TEvalTuplet& t : side->tuplets)
                    std::printf(" %d/%d:%d", t.stave, t.measure, t.number);
                std::printf("\n%s endings:", side == &truth ? "truth" : "found");
                // The numbers print as hexadecimal bits: an ending for 1 and 2 is 0x3, one without
                // numbers 0xff.
                for (const omreval::TEvalEnding& e : side->endings) std::printf(" %d:%#x", e.measure, e.numbers);
                std::printf("\n%s diagrams:", side == &truth ? "truth" : "found");
                for (const omreval::TEvalDiagram& d : side->diagrams)
                    std::printf(" %d/%d:%s", d.stave, d.measure, d.fingering.c_str());
                std::printf("\n%s marks:", side == &truth ? "truth" : "found");
                for (const omreval::TEvalMark& m : side->marks) {
                    // Indexed by the mark's type, so a type added to EMark needs its name here at
                    // the same position.
                    const char* names[] = {"dynamic", "arpeggio", "segno", "coda", "pedal", "measure-repeat"};
                    std::printf(" %s%s%s %d/%d:%d", names[m.type], m.word.empty() ? "" : " ", m.word.c_str(), m.stave,
                                m.measure, m.onset);
                }
                std::printf("\n%s texts:", side == &truth ? "truth" : "found");
                for (const omreval::TEvalText& t : side->texts) {
                    // In the order of ETextKind, kText included; the clamp below keeps the index
                    // within these four.
                    const char* kinds[] = {"lyric", "title", "direction", "text"};
                    if (t.kind == omreval::kLyric)
                        std::printf("\n  lyric %d/%d:%d v%d%s %s", t.stave, t.measure, t.onset, t.verse, t.hyphen ? " -" : "",
                                    t.text.c_str());
                    else
                        std::printf("\n  %s %s", kinds[std::clamp(t.kind, 0, 3)], t.text.c_str());
                }
                std::printf("\n");
            }
        }
        std::vector<int> verdicts;
        const omreval::TEvalCounts counts = omreval::Compare(truth, found, &verdicts);
        if (!quiet) std::printf("%s\n", omreval::FiguresLine(name, counts).c_str());
        total.Add(counts);
        ++pages;
        // Tried on each page that has a tif until one drawing succeeds.
        if (!drawn && !tif.empty()) drawn = DrawVerdicts(picture, tif, truth, verdicts);
    }
    // Without a label, a single page gets no total, which would only repeat its own line.
    if (!label.empty()) std::printf("%s\n", omreval::FiguresLine(label, total).c_str());
    else if (pages > 1) std::printf("%s\n", omreval::FiguresLine("all " + std::to_string(pages) + " pages", total).c_str());
    if (!drawn) std::fprintf(stderr, "omreval: no picture drawn\n");
    // A score that could not be read or a picture not drawn is reported on stderr but leaves the
    // exit code alone.
    return failures == 0 && pages > 0 ? 0 : 1;
}
