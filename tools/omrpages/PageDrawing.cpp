/*
 * Draws simple made-up score pages from filled shapes, turns and dirties them like a scan, and
 * writes down as text where everything on a page lies. DrawPage lets a drawer put systems on an
 * upright canvas while noting their staves, then turns the canvas into the page's ink and adds the
 * dirt. FinishPage gives the same turn and dirt to pages whose ink was painted elsewhere. The
 * recorded truth stays in upright coordinates, and TruthText turns it by the page's degrees as it
 * prints, so the degrees must be set before the ink is turned and must not change afterwards.
 */
#include "tools/omrpages/PageDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>

namespace omrpages {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A page of one byte per pixel, row after row: 0 is paper, 1 is ink. The shapes clip themselves to
// the canvas, so callers may draw over its edges.
struct TCanvas {
    int width = 0, height = 0;
    std::vector<uint8_t> ink;

    // Edges are rounded and the right and bottom ones left out: 10.4 to 13.6 fills pixels 10 to
    // 13. A box whose two edges round to the same number draws nothing, so thin strokes need a
    // width of at least one pixel.
    void Fill(double left, double top, double right, double bottom, uint8_t value = 1) {
        const int x0 = std::max(0, int(std::lround(left))), x1 = std::min(width, int(std::lround(right)));
        const int y0 = std::max(0, int(std::lround(top))), y1 = std::min(height, int(std::lround(bottom)));
        // The end is held at x0 or beyond, so a box that lies outside the canvas gives an empty
        // range and not a reversed one.
        for (int y = y0; y < y1; ++y) std::fill(ink.begin() + y * width + x0, ink.begin() + y * width + std::max(x0, x1), value);
    }
    // `tilt` is in radians. Since y grows downward, a negative tilt lifts the right end, as on a
    // note head.
    void Ellipse(double cx, double cy, double rx, double ry, double tilt, uint8_t value = 1) {
        // The larger radius bounds the ellipse at any tilt, so one square box serves for all.
        const double r = std::max(rx, ry) + 1, c = std::cos(tilt), s = std::sin(tilt);
        for (int y = std::max(0, int(cy - r)); y < std::min(height, int(cy + r) + 1); ++y)
            for (int x = std::max(0, int(cx - r)); x < std::min(width, int(cx + r) + 1); ++x) {
                // A pixel is judged by its centre, half a pixel in from its corner.
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
                if (u * u + v * v <= 1) ink[y * width + x] = value;
            }
    }
    // An elliptic ring `width` thick; what lies inside stays as it was.
    void Ring(double cx, double cy, double rx, double ry, double stroke) {
        // A pixel belongs to the ring when its centre is inside the outer ellipse but outside the
        // one whose radii are both smaller by `stroke`. The stroke must therefore stay below both
        // radii.
        for (int y = std::max(0, int(cy - ry - 1)); y < std::min(height, int(cy + ry) + 2); ++y)
            for (int x = std::max(0, int(cx - rx - 1)); x < std::min(width, int(cx + rx) + 2); ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double outer = (dx / rx) * (dx / rx) + (dy / ry) * (dy / ry);
                const double inner =
                    (dx / (rx - stroke)) * (dx / (rx - stroke)) + (dy / (ry - stroke)) * (dy / (ry - stroke));
                if (outer <= 1 && inner > 1) ink[y * width + x] = 1;
            }
    }
    void Segment(double x0, double y0, double x1, double y1, double thickness) {
        const double r = thickness / 2, lx = x1 - x0, ly = y1 - y0, length2 = std::max(lx * lx + ly * ly, 1e-9);
        for (int y = std::max(0, int(std::min(y0, y1) - r)); y < std::min(height, int(std::max(y0, y1) + r) + 1); ++y)
            for (int x = std::max(0, int(std::min(x0, x1) - r)); x < std::min(width, int(std::max(x0, x1) + r) + 1); ++x) {
                const double px = x + 0.5 - x0, py = y + 0.5 - y0;
                const double t = std::clamp((px * lx + py * ly) / length2, 0.0, 1.0);
                const double dx = px - t * lx, dy = py - t * ly;
                if (dx * dx + dy * dy <= r * r) ink[y * width + x] = 1;
            }
    }
};

// A system: its staves' line counts and what stands at its left end. A stave of one line is a
// percussion line; of six, a tablature stave.
struct TSystem {
    // The staves from the top down.
    std::vector<int> lines;
    double left = 0, right = 0;
    int braceFrom = -1;  // first of two braced staves
    bool bracket = false;
    bool openingLine = false;
};

// Draws on the canvas and notes the staves in `page` as it goes. The page has no size or ink of
// its own until Rotate copies the canvas into it.
struct TDrawer {
    TCanvas canvas;
    TGeneratedPage page;
    std::mt19937 random;
    double sp = 21;       // staff space
    int thickness = 3;    // staff line
    double barThickness = 4;

    explicit TDrawer(int dpi, unsigned seed) : random(seed) {
        sp = dpi * 0.07;
        thickness = std::max(1, int(std::lround(dpi / 110.0)));
        barThickness = std::max(2.0, dpi / 75.0);
        page.dpi = dpi;
        canvas.width = int(8.5 * dpi);
        canvas.height = int(11 * dpi);
        canvas.ink.assign(size_t(canvas.width) * canvas.height, 0);
    }
    // Both ends are included. All draws share one sequence, so an added draw changes everything
    // drawn after it.
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // Lines of a stave from its top line's centre; returns the line rows drawn.
    std::vector<double> DrawLines(double top, int lines, double left, double right) {
        std::vector<double> rows;
        for (int k = 0; k < lines; ++k) {
            // The top edge is rounded once, so that all lines are equally thick. With a thickness
            // of 3, a centre at 100 gives rows 99 to 101 and the returned row 100.
            const int y0 = int(std::lround(top + k * sp - thickness / 2.0));
            canvas.Fill(left, y0, right, y0 + thickness);
            // Uneven edges: a pixel more here and there.
            for (double x = left; x < right; x += 37)
                if (Uniform(0, 4) == 0) {
                    // The extra pixels lie just above or just below the line and leave the row
                    // returned for it unchanged.
                    const int extra = Uniform(0, 1) ? y0 - 1 : y0 + thickness;
                    canvas.Fill(x, extra, std::min(right, x + Uniform(5, 30)), extra + 1);
                }
            rows.push_back(y0 + (thickness - 1) / 2.0);
        }
        return rows;
    }

    // `step` counts half spaces up from the bottom line: 0 is on that line, 1 in the space above
    // it.
    void DrawNote(double x, double bottomLine, int step, int lines) {
        const double y = bottomLine - step * sp / 2;
        const double rx = 0.62 * sp, ry = 0.45 * sp;
        canvas.Ellipse(x, y, rx, ry, -0.35);
        const double stemThickness = std::max(1.0, 0.12 * sp);
        // Below the middle line the stem goes up on the head's right, otherwise down on its left.
        // On five lines the middle is step 4.
        if (step < (lines - 1)) canvas.Fill(x + rx - stemThickness, y - 3.5 * sp, x + rx, y);
        else canvas.Fill(x - rx, y, x - rx + stemThickness, y + 3.5 * sp);
        // Ledger lines lie on the even steps outside the stave: -2 and down here, from twice the
        // line count up in the next loop. On five lines, step -3 gets one at -2 and step 11 one at
        // 10.
        for (int ledger = -2; ledger >= step; ledger -= 2)
            canvas.Fill(x - 1.1 * sp, bottomLine - ledger * sp / 2 - thickness / 2.0, x + 1.1 * sp,
                        bottomLine - ledger * sp / 2 - thickness / 2.0 + thickness);
        for (int ledger = 2 * lines; ledger <= step; ledger += 2)
            canvas.Fill(x - 1.1 * sp, bottomLine - ledger * sp / 2 - thickness / 2.0, x + 1.1 * sp,
                        bottomLine - ledger * sp / 2 - thickness / 2.0 + thickness);
    }

    // Stands in for a line of text with upright bars on a common baseline, of full or 0.7 height.
    // About one bar in seven is left out, which makes gaps like those between words.
    void DrawText(double left, double top, double right, double size) {
        for (double x = left; x < right; x += size * 0.75) {
            if (Uniform(0, 6) == 0) continue;
            const double h = size * (Uniform(0, 1) ? 1.0 : 0.7);
            canvas.Fill(x, top + size - h, x + size * 0.55, top + size);
        }
    }

    // Staves, clefs, notes and barlines of one system whose first top line is at `top`; returns
    // the system's bottom.
    double DrawSystem(const TSystem& s, double top, int index, double staveGap) {
        std::vector<double> tops;
        double y = top;
        for (size_t k = 0; k < s.lines.size(); ++k) {
            tops.push_back(y);
            // The gap runs from one stave's bottom line to the next one's top line. A five-line
            // stave at 100 with a space of 21 and a gap of 126 puts the next at 310.
            y += (std::max(s.lines[k], 1) - 1) * sp + staveGap;
        }
        const double systemTop = tops.front() - (s.lines.front() == 1 ? 2 * sp : 0);
        const double systemBottom = tops.back() + (std::max(s.lines.back(), 1) - 1) * sp +
                                    (s.lines.back() == 1 ? 2 * sp : 0);
        for (size_t k = 0; k < s.lines.size(); ++k) {
            const int lines = s.lines[k];
            TTruthStave truth;
            // Only the staves are recorded. The notes and barlines drawn below leave no truth, so
            // TruthText prints no lines for them on these pages.
            truth.system = index;
            truth.lineCount = lines;
            truth.left = s.left;
            truth.right = s.right;
            truth.systemLeft = s.left;
            truth.lineY = DrawLines(tops[k], lines, s.left, s.right);
            page.staves.push_back(truth);
            const double bottomLine = tops[k] + (lines - 1) * sp;
            // Clef and time signature (tablature: the letters TAB).
            const double clefX = s.left + 2.2 * sp;
            if (lines >= 5) {
                canvas.Ring(clefX, bottomLine - 2 * sp, 0.9 * sp, 2.4 * sp, 2 * thickness);
                canvas.Fill(clefX - thickness, bottomLine - 4.8 * sp, clefX + thickness, bottomLine + 0.8 * sp);
            }
            if (lines == 5) {
                canvas.Ellipse(s.left + 4.4 * sp, bottomLine - 3 * sp, 0.6 * sp, 0.8 * sp, 0);
                canvas.Ellipse(s.left + 4.4 * sp, bottomLine - sp, 0.6 * sp, 0.8 * sp, 0);
            }
            int count = 0;
            // The columns depend only on the system's ends, so the notes of all its staves stand
            // under one another.
            for (double x = s.left + 6 * sp; x < s.right - 3 * sp; x += 2.8 * sp) {
                if (lines == 6) {
                    // Fret numbers on the lines.
                    const double at = tops[k] + Uniform(0, 5) * sp;
                    canvas.Fill(x - 0.3 * sp, at - 0.45 * sp, x + 0.3 * sp, at + 0.45 * sp);
                } else if (lines == 1) {
                    canvas.Ellipse(x, tops[k] - 0.5 * sp, 0.55 * sp, 0.4 * sp, -0.35);
                    canvas.Fill(x + 0.45 * sp, tops[k] - 3.5 * sp, x + 0.45 * sp + std::max(1.0, 0.12 * sp),
                                tops[k] - 0.5 * sp);
                } else {
                    DrawNote(x, bottomLine, Uniform(-3, 2 * lines + 1), lines);
                }
                // A barline follows every fourth note, unless it would come too close to the final
                // one. Each stave draws it over the whole system's height, and the strokes
                // coincide because the columns do.
                if (++count % 4 == 0 && x + 2 * sp < s.right - 3 * sp)
                    canvas.Fill(x + 1.4 * sp, systemTop - thickness / 2.0, x + 1.4 * sp + barThickness,
                                systemBottom + thickness / 2.0 + 1);
            }
        }
        // Final barline: thin and thick.
        canvas.Fill(s.right - 0.9 * sp - barThickness, systemTop - thickness / 2.0, s.right - 0.9 * sp,
                    systemBottom + thickness / 2.0 + 1);
        // The thick stroke ends exactly where the staff lines end.
        canvas.Fill(s.right - 0.5 * sp, systemTop - thickness / 2.0, s.right, systemBottom + thickness / 2.0 + 1);
        if (s.openingLine)
            canvas.Fill(s.left, systemTop - thickness / 2.0, s.left + barThickness, systemBottom + thickness / 2.0 + 1);
        if (s.braceFrom >= 0 && s.braceFrom + 1 < int(tops.size())) {
            const double bt = tops[s.braceFrom] - sp / 2;
            const double bb = tops[s.braceFrom + 1] + (s.lines[s.braceFrom + 1] - 1) * sp + sp / 2;
            for (double yy = bt; yy < bb; yy += 1) {
                const double u = (yy - bt) / (bb - bt);
                const double bend = 1 - std::abs(2 * u - 1);
                const double x = s.left - 0.6 * sp - 0.8 * sp * bend * bend;
                const double w = 0.12 * sp + 0.4 * sp * std::sin(kPi * std::fmod(2 * u, 1.0));
                canvas.Fill(x - w / 2, yy, x + w / 2, yy + 1);
            }
        }
        if (s.bracket) {
            const double bt = systemTop - 0.5 * sp, bb = systemBottom + 0.5 * sp;
            canvas.Fill(s.left - 1.1 * sp, bt, s.left - 0.55 * sp, bb);
            canvas.Segment(s.left - 0.8 * sp, bt, s.left + 0.8 * sp, bt - 0.9 * sp, 0.25 * sp);
            canvas.Segment(s.left - 0.8 * sp, bb, s.left + 0.8 * sp, bb + 0.9 * sp, 0.25 * sp);
        }
        // DrawSystems places the next system from this value.
        return systemBottom;
    }

    void DrawSystems(std::vector<TSystem> systems, double staveGap, double systemGap, double top) {
        for (size_t i = 0; i < systems.size(); ++i) {
            const double bottom = DrawSystem(systems[i], top, int(i), staveGap);
            top = bottom + systemGap;
        }
    }
};

// Only a system of several staves gets the line that joins them at the left.
TSystem System(std::vector<int> lines, double left, double right) {
    TSystem s;
    s.lines = std::move(lines);
    s.left = left;
    s.right = right;
    s.openingLine = s.lines.size() > 1;
    return s;
}

// Writes every pixel of `turned` (sized to the canvas): the canvas turned by the page's degrees.
void Rotate(const TGeneratedPage& page, const TCanvas& canvas, std::vector<uint8_t>& turned) {
    // Works backward: for each pixel of the result it finds the one it came from, which leaves no
    // holes as turning the ink forward would. `turned` must not be the canvas's own buffer,
    // because pixels are still read after others are written.
    turned.resize(canvas.ink.size());
    const double a = page.degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    const double cx = canvas.width / 2.0, cy = canvas.height / 2.0;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // Floor, not a plain cast: a source at -0.5 must become -1 and count as outside, where
            // a cast would make it 0. Corners with no source become paper.
            const int sx = int(std::floor(cx + dx * c + dy * s)), sy = int(std::floor(cy - dx * s + dy * c));
            const bool inside = sx >= 0 && sy >= 0 && sx < canvas.width && sy < canvas.height;
            turned[size_t(y) * canvas.width + x] = inside ? canvas.ink[size_t(sy) * canvas.width + sx] : 0;
        }
}

// Also gives the page its size. An upright page takes the ink as it is.
void Rotate(TGeneratedPage& page, const TCanvas& canvas) {
    page.width = canvas.width;
    page.height = canvas.height;
    if (page.degrees == 0) {
        page.ink = canvas.ink;
        return;
    }
    Rotate(page, canvas, page.ink);
}

// Scanner dirt: isolated black specks and white drop-outs in the ink, from a fixed seed.
void Degrade(TGeneratedPage& page, unsigned seed) {
    std::mt19937 random(seed);
    // The page must have ink data, since an empty vector would make this range wrap around to a
    // huge one.
    std::uniform_int_distribution<size_t> any(0, page.ink.size() - 1);
    // A page of 2550 by 3300 pixels gets 1683 specks and 4207 tries at a drop-out.
    for (size_t k = page.ink.size() / 5000; k > 0; --k) page.ink[any(random)] = 1;
    for (size_t k = page.ink.size() / 2000; k > 0; --k) {
        const size_t at = any(random);
        // Only ink with ink to its left in the same row is cleared, so an upright stroke one pixel
        // wide survives. A try that lands elsewhere does nothing.
        if (page.ink[at] && at % page.width > 0 && page.ink[at - 1]) page.ink[at] = 0;
    }
}

}  // namespace

// Gives the row of a staff line at column x of the turned page. A turned line falls by tan(a) per
// pixel: at 0.5 degrees it lies 8.7 pixels lower 1000 pixels to the right of the centre. The
// halves change between pixel numbers and positions measured from the page's edge.
double TGeneratedPage::LineYAt(const TTruthStave& s, int line, double x) const {
    const double a = degrees * kPi / 180, cx = width / 2.0, cy = height / 2.0;
    const double d = s.lineY[size_t(line)] + 0.5 - cy;
    return cy + d / std::cos(a) + std::tan(a) * (x + 0.5 - cx) - 0.5;
}

// The forward turn about the page's centre, the opposite of the lookup in Rotate. Positive degrees
// turn the page clockwise, as y grows downward.
double TGeneratedPage::RotatedX(double x, double y) const {
    const double a = degrees * kPi / 180, cx = width / 2.0, cy = height / 2.0;
    return cx + (x - cx) * std::cos(a) - (y - cy) * std::sin(a);
}

// Expects the size, the ink and the degrees to be set. The dirt comes after the turn, so the
// specks stay single pixels on the scan's own grid.
void FinishPage(TGeneratedPage& page, unsigned seed) {
    if (page.degrees != 0) {
        // The turned copy goes to a buffer kept from the last page, and the drawn ink's buffer is
        // kept for the next: pages come one after another, mostly of one size.
        thread_local TCanvas canvas;
        canvas.width = page.width;
        canvas.height = page.height;
        // After the swap the page holds an old buffer with a former page's pixels. That does no
        // harm, as Rotate resizes it and writes every pixel.
        canvas.ink.swap(page.ink);
        Rotate(page, canvas, page.ink);
    }
    Degrade(page, seed);
}

// The ends of a turned stave slant, so one line has to stand for all: the middle one, index 2 of
// five or 3 of six.
double TGeneratedPage::EndXOf(const TTruthStave& s, bool right) const {
    const double a = degrees * kPi / 180, cx = width / 2.0, cy = height / 2.0;
    const double x = right ? s.right : s.left, y = s.lineY[s.lineY.size() / 2];
    return cx + (x - cx) * std::cos(a) - (y - cy) * std::sin(a);
}

const std::vector<std::string>& PageKinds() {
    static const std::vector<std::string> kinds = {"tab"};
    return kinds;
}

// The seed depends on the kind alone, so turned pages hold the same drawing as the upright one.
// Pages of different resolutions do not: DrawLines makes a draw for every 37 pixels of line, so
// the notes after it come out differently.
TGeneratedPage DrawPage(const std::string& kind, int dpi, double degrees) {
    unsigned seed = 1;
    for (char c : kind) seed = seed * 31 + uint8_t(c);
    TDrawer d(dpi, seed);
    const double left = 0.6 * dpi, right = d.canvas.width - 0.5 * dpi, indent = 0.5 * dpi, sp = d.sp;
    d.DrawText(d.canvas.width * 0.3, 0.35 * dpi, d.canvas.width * 0.7, 0.25 * dpi);
    if (kind == "tab") {
        // A guitar staff over its tablature.
        std::vector<TSystem> systems;
        // The first system starts half an inch further in, as on a printed first line.
        for (int i = 0; i < 4; ++i) systems.push_back(System({5, 6}, left + (i == 0 ? indent : 0), right));
        // Each system is 15 spaces high and starts 24 below the last. At 300 dpi the tops are 360,
        // 864, 1368 and 1872, and the last system ends at 2187 of 3300 rows.
        d.DrawSystems(systems, 6 * sp, 9 * sp, 1.2 * dpi);
    } else {
        return {};
    }
    d.page.kind = kind;
    // The degrees must be set before Rotate, which reads them from the page.
    d.page.degrees = degrees;
    d.page.space = sp;
    d.page.thickness = d.thickness;
    Rotate(d.page, d.canvas);
    Degrade(d.page, seed + unsigned(dpi));
    // The page is a member of a local object, so without the move it would be copied, ink and all.
    return std::move(d.page);
}

// Prints one record per line: first the page with its counts, then the staves, systems, parts,
// groups, barlines, notes, rests, signs and words. Positions are turned here, on output.
std::string TruthText(const TGeneratedPage& page) {
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line,
                  "page %s dpi %d width %d height %d degrees %.2f staves %zu number %d of %d space %.2f "
                  "thickness %d systems %zu parts %zu\n",
                  page.kind.c_str(), page.dpi, page.width, page.height, page.degrees, page.staves.size(), page.number,
                  page.pageCount, page.space, page.thickness, page.systems.size(), page.parts.size());
    text += line;
    for (size_t i = 0; i < page.staves.size(); ++i) {
        const TTruthStave& s = page.staves[i];
        const double left = page.EndXOf(s, false), right = page.EndXOf(s, true);
        std::snprintf(line, sizeof line, "stave %zu system %d lines %d left %.1f right %.1f systemleft %.1f\n", i,
                      s.system, s.lineCount, left, right, left - (s.left - s.systemLeft));
        text += line;
        // Samples the stave at the multiples of 50 between its ends: a left end at 330 starts at
        // 350. Each "at" line holds the column and the rows of the staff lines there from the top
        // down, so a reader can follow a slanted stave.
        for (int x = int(std::ceil(left / 50)) * 50; x < right; x += 50) {
            text += "at " + std::to_string(x);
            for (int k = 0; k < s.lineCount; ++k) {
                std::snprintf(line, sizeof line, " %.1f", page.LineYAt(s, k, x));
                text += line;
            }
            text += "\n";
        }
    }
    for (size_t i = 0; i < page.systems.size(); ++i) {
        const TTruthSystem& s = page.systems[i];
        std::snprintf(line, sizeof line, "system %zu first %d staves %d measures %d\n", i, s.first, s.staves,
                      s.measures);
        text += line;
    }
    for (size_t i = 0; i < page.parts.size(); ++i) {
        std::snprintf(line, sizeof line, "part %zu first %d last %d\n", i, page.parts[i].first, page.parts[i].second);
        text += line;
    }
    for (const TTruthGroup& g : page.groups) {
        std::snprintf(line, sizeof line, "%s first %d last %d\n", g.kind.c_str(), g.first, g.last);
        text += line;
    }
    for (size_t i = 0; i < page.barlines.size(); ++i) {
        const TTruthBarline& b = page.barlines[i];
        // A turned barline leans, so its x is taken at half its height. The lookups of the first
        // and last stroke below need at least one stroke.
        const double middle = (b.top + b.bottom) / 2;
        const double left = page.RotatedX(b.strokes.front().first, middle);
        const double right = page.RotatedX(b.strokes.back().second, middle);
        std::snprintf(line, sizeof line, "barline %zu system %d kind %s left %.1f right %.1f dots %s strokes %zu", i,
                      b.system, b.kind.c_str(), left, right, b.dots.c_str(), b.strokes.size());
        text += line;
        for (const auto& [x0, x1] : b.strokes) {
            std::snprintf(line, sizeof line, " %.1f %.1f", page.RotatedX(x0, middle), page.RotatedX(x1, middle));
            text += line;
        }
        std::snprintf(line, sizeof line, " staves %zu", b.staves.size());
        text += line;
        for (const auto& [first, last] : b.staves) text += " " + std::to_string(first) + " " + std::to_string(last);
        text += "\n";
    }
    const double a = page.degrees * kPi / 180, cx = page.width / 2.0, cy = page.height / 2.0;
    // A box turned with the page: the box of its turned corners.
    const auto turnedBox = [&](double left, double top, double right, double bottom) {
        // Starts inside out, so that the first corner replaces all four values.
        std::array<double, 4> box{1e9, 1e9, -1e9, -1e9};
        for (const double x : {left, right})
            for (const double y : {top, bottom}) {
                // All four corners count, since after a turn any of them can be the outermost. The
                // box is thus a little larger than the turned sign itself.
                const double rx = page.RotatedX(x, y), ry = cy + (x - cx) * std::sin(a) + (y - cy) * std::cos(a);
                box = {std::min(box[0], rx), std::min(box[1], ry), std::max(box[2], rx), std::max(box[3], ry)};
            }
        return box;
    };
    for (const TTruthNote& n : page.notes) {
        const double y = cy + (n.x - cx) * std::sin(a) + (n.y - cy) * std::cos(a);
        std::snprintf(line, sizeof line,
                      "note stave %d measure %d x %.1f y %.1f position %d key %d duration %d dots %d mark %s side %d\n",
                      n.stave, n.measure, page.RotatedX(n.x, n.y), y, n.position, n.key, n.duration, n.dots,
                      n.mark.c_str(), n.markSide);
        std::string note = line;
        // The onset goes in before the line's closing newline; a negative one is left out.
        if (n.onset >= 0) note.insert(note.size() - 1, " onset " + std::to_string(n.onset));
        text += note;
    }
    for (const TTruthRest& r : page.rests) {
        const double y = cy + (r.x - cx) * std::sin(a) + (r.y - cy) * std::cos(a);
        std::snprintf(line, sizeof line, "rest stave %d measure %d x %.1f y %.1f duration %d dots %d onset %d\n",
                      r.stave, r.measure, page.RotatedX(r.x, r.y), y, r.duration, r.dots, r.onset);
        text += line;
    }
    for (const TTruthSign& g : page.signs) {
        // `b` is the bottom edge here and in the words' loop, and `r` the right one.
        const auto [l, t, r, b] = turnedBox(g.left, g.top, g.right, g.bottom);
        std::snprintf(line, sizeof line, "sign %s stave %d measure %d start %d left %.1f top %.1f right %.1f bottom %.1f code %d\n",
                      g.kind.c_str(), g.stave, g.measure, g.lineStart ? 1 : 0, l, t, r, b, g.code);
        text += line;
    }
    for (const TTruthWord& w : page.words) {
        const auto [l, t, r, b] = turnedBox(w.left, w.top, w.right, w.bottom);
        // The text comes last, so spaces in it cannot be confused with the fields before it.
        std::snprintf(line, sizeof line, "word line %d column %d left %.1f top %.1f right %.1f bottom %.1f text %s\n",
                      w.line, w.column, l, t, r, b, w.text.c_str());
        text += line;
    }
    return text;
}

}  // namespace omrpages
