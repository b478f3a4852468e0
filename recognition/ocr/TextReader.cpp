/*
 * Reads text from a page bitmap by cutting out the wanted area, grouping its ink into lines and
 * handing each component to the engine, which collects the glyphs in one list. A line with refused
 * glyphs is read again with thickened strokes, and if some are still refused and its letters are
 * small, once more at twice the size. These readings share the engine's list and current image, so
 * the list is swapped aside before a new reading. The engine gets a plain pointer to each image,
 * so the image must be set again after a reading that used a temporary one.
 */
#include "recognition/ocr/TextReader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "recognition/classify/Image.h"
#include "recognition/ocr/TextLineGrouper.h"

std::unique_ptr<CImage> CopyImageRect(const CImage& image, const TRect& rect) {
    // The copy has the full size of the rectangle even where that reaches beyond the image, so
    // positions in it stay relative to the rectangle: with a left of -3, the image's column 0
    // lands in column 3.
    auto copy = std::make_unique<CImage>(std::max(0, rect.Width()), std::max(0, rect.Height()));
    const int32_t left = std::max(0, rect.left),
                  right = std::min({image.GetWidth(), rect.right, rect.left + copy->GetWidth()});
    const int32_t top = std::max(0, rect.top),
                  bottom = std::min({image.GetHeight(), rect.bottom, rect.top + copy->GetHeight()});
    // Whole rows of bits: a pixel at a time up to the copy's next byte, then eight at a time (the
    // source byte pair shifted into place), then the pixels left over.
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* from = image.GetRow(y);
        uint8_t* to = copy->GetRow(y - rect.top);
        int32_t x = left;
        for (; x < right && (x - rect.left) % 8 != 0; ++x)
            if (image.GetPixel(x, y)) copy->SetPixel(x - rect.left, y - rect.top, 1);
        // The target is now at a byte border and shift is the source's offset within its byte.
        // With a left of 3, each target byte takes the low 5 bits of one source byte and the high
        // 3 of the next.
        const int32_t shift = x & 7;
        for (; x + 8 <= right; x += 8) {
            const int32_t byte = x >> 3;
            uint8_t bits = uint8_t(from[byte] << shift);
            // Without a shift the next byte is not needed and may lie past the row's end; with
            // one, it holds pixels that are still left of `right`.
            if (shift != 0) bits = uint8_t(bits | from[byte + 1] >> (8 - shift));
            to[(x - rect.left) >> 3] = bits;
        }
        for (; x < right; ++x)
            if (image.GetPixel(x, y)) copy->SetPixel(x - rect.left, y - rect.top, 1);
    }
    return copy;
}

// Works on whole bytes, so the spare bits after the last column flip too: a row 10 pixels wide
// takes 2 bytes, and 6 bits beyond it change.
void InvertImage(CImage& image) {
    const int32_t bytes = (image.GetWidth() + 7) / 8;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        if (uint8_t* row = image.GetRow(y))
            for (int32_t i = 0; i < bytes; ++i) row[i] = uint8_t(~row[i]);
}

CTextReader::CTextReader() : m_engine(std::make_unique<COcrEngine>()) {}

// The engine is used without a test for null, so the caller must pass a real one.
CTextReader::CTextReader(std::unique_ptr<COcrEngine> engine) : m_engine(std::move(engine)) {}

CTextReader::~CTextReader() = default;

// Cuts out one box around the regions, reads it line by line and merges each line's glyphs into
// the list by left edge. The engine's own Run comes last, once, over the glyphs of all lines.
void CTextReader::RecognizeRegions(const CImage& page, const std::vector<TRect>& regions,
                                       int32_t maxComponentWidth) {
    TRect box{INT32_MAX, INT32_MAX, 0, 0};
    for (const TRect& r : regions) {
        // An empty region must not stretch the box.
        if (r.top >= r.bottom) continue;
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    box.left = std::max(0, box.left);
    box.top = std::max(0, box.top);
    box.right = std::min(page.GetWidth(), box.right);
    box.bottom = std::min(page.GetHeight(), box.bottom);
    if (box.IsEmpty()) {
        // With nothing to read, the engine still gets its closing step.
        m_engine->Run();
        return;
    }
    std::vector<TRect> local;
    for (TRect r : regions) {
        // The grouper sees only the cut-out, so the regions move into its coordinates.
        r.Offset(-box.left, -box.top);
        local.push_back(r);
    }
    CTextLineGrouper grouper;
    grouper.SetRegions(local);
    m_engineImage = CopyImageRect(page, box);
    // The grouper works on a copy because it uses up the ink, while the engine and ReadEnlarged
    // still need the image whole.
    grouper.SetImage(std::make_unique<CImage>(*m_engineImage));
    grouper.Run();
    m_engine->SetImage(m_engineImage.get(), box.left, box.top);
    COcrGlyphList& characters = m_engine->GetCharacters();
    for (const auto& line : grouper.GetLines()) {
        // Each line is read into a list of its own, so that a second reading can replace it.
        COcrGlyphList others;
        others.swap(characters);
        ReadLine(line->GetComponents(), maxComponentWidth, *m_engineImage, box);
        // ReadLine has already tried thickened strokes by now, so what is still refused has failed
        // both ways.
        if (CountRefused(characters) > 0 && IsSmallLine(line->GetComponents(), maxComponentWidth)) {
            characters.clear();
            // The enlarged reading replaces the line's glyphs as a whole, whether or not it has
            // refusals of its own.
            ReadEnlarged(line->GetComponents(), maxComponentWidth, box);
            // ReadEnlarged leaves the engine pointing at an image that ended with the call.
            m_engine->SetImage(m_engineImage.get(), box.left, box.top);
        }
        // Into the page's list by left edge, as each glyph was committed.
        for (COcrGuess& glyph : characters) {
            auto at = std::find_if(others.begin(), others.end(), [&](const COcrGuess& c) { return c.left > glyph.left; });
            others.insert(at, std::move(glyph));
        }
        characters.swap(others);
    }
    m_engine->Run();
}

// Leaves the line's glyphs in the engine's list, which must be empty on entry, or glyphs of other
// lines would be counted and compared as well. On return the engine is set to `image` again if a
// second reading took place.
void CTextReader::ReadLine(const CGlyphComponentList& components, int32_t maxComponentWidth, const CImage& image,
                           const TRect& box) {
    ReadComponents(components, maxComponentWidth);
    if (CountRefused(m_engine->GetCharacters()) == 0) return;
    COcrGlyphList plain;
    plain.swap(m_engine->GetCharacters());
    ReadThickened(components, maxComponentWidth, box);
    // ReadThickened set an image of its own that no longer exists.
    m_engine->SetImage(&image, box.left, box.top);
    COcrGlyphList thick;
    thick.swap(m_engine->GetCharacters());
    m_engine->GetCharacters() = TakeThickWhereRefused(plain, thick);
}

// Goes by the median height, so a few tall signs or low marks do not decide. Marks below
// kSmallMarkHeight are left out first, as many dots would pull even the median down. For an even
// count it is the upper of the two middle values: 7, 8, 9 and 30 give 9.
bool CTextReader::IsSmallLine(const CGlyphComponentList& components, int32_t maxComponentWidth) {
    std::vector<int32_t> heights;
    for (const CGlyphComponent& c : components)
        if (c.width < maxComponentWidth && c.height >= kSmallMarkHeight) heights.push_back(c.height);
    // A line of nothing but low or too wide marks has no letter height to judge.
    if (heights.empty()) return false;
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    return heights[heights.size() / 2] < kSmallLetterHeight;
}

// Letters a few points high (a 5-point direction) lie below the sizes the glyph models know, and
// their thin strokes break into pieces: the line's ink is read again at twice its size, and the
// glyphs found there are brought back to the page's scale.
void CTextReader::ReadEnlarged(const CGlyphComponentList& components, int32_t maxComponentWidth, const TRect& box) {
    TRect line{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const CGlyphComponent& c : components) {
        if (c.width >= maxComponentWidth || !c.GetImage()) continue;
        line.left = std::min(line.left, c.x);
        line.top = std::min(line.top, c.y);
        line.right = std::max(line.right, c.x + c.width);
        line.bottom = std::max(line.bottom, c.y + c.height);
    }
    if (line.left >= line.right) return;
    // The page's ink over the line's box: the grouper left out the specks a broken stroke falls into.
    auto enlarged = std::make_unique<CImage>(2 * line.Width(), 2 * line.Height());
    for (int32_t y = line.top; y < line.bottom; ++y)
        for (int32_t x = line.left; x < line.right; ++x)
            if (m_engineImage->GetPixel(x, y)) {
                // Each pixel becomes a block of 2 by 2: with the line's left at 10, column 13
                // fills columns 6 and 7.
                const int32_t ex = 2 * (x - line.left), ey = 2 * (y - line.top);
                enlarged->SetPixel(ex, ey, 1);
                enlarged->SetPixel(ex + 1, ey, 1);
                enlarged->SetPixel(ex, ey + 1, 1);
                enlarged->SetPixel(ex + 1, ey + 1, 1);
            }
    const TRect whole{0, 0, enlarged->GetWidth(), enlarged->GetHeight()};
    CTextLineGrouper grouper;
    grouper.SetRegions({whole});
    auto engineImage = std::make_unique<CImage>(*enlarged);
    grouper.SetImage(std::move(enlarged));
    grouper.Run();
    COcrGlyphList glyphs;
    for (const auto& part : grouper.GetLines()) {
        m_engine->SetImage(engineImage.get(), 0, 0);
        // The width limit is meant for the page's scale, and doubled letters would run into it, so
        // none is set here. The offsets are zero, which keeps the glyphs in enlarged coordinates
        // until they are scaled back below.
        ReadLine(part->GetComponents(), INT32_MAX, *engineImage, whole);
        // Splicing also empties the engine's list for the next part.
        glyphs.splice(glyphs.end(), m_engine->GetCharacters());
    }
    const int32_t left = box.left + line.left, top = box.top + line.top;
    for (COcrGuess& g : glyphs) {
        // Left and top round down, right and bottom round up, so that the box still covers its
        // ink: 5 to 11 becomes 2 to 6 before the offset is added.
        g.left = left + g.left / 2;
        g.top = top + g.top / 2;
        g.right = left + (g.right + 1) / 2;
        g.bottom = top + (g.bottom + 1) / 2;
    }
    // The enlarged ink may have fallen into several lines, whose glyphs follow one another until
    // sorted.
    glyphs.sort([](const COcrGuess& a, const COcrGuess& b) { return a.left < b.left; });
    m_engine->GetCharacters().swap(glyphs);
}

void CTextReader::ReadComponents(const CGlyphComponentList& components, int32_t maxComponentWidth) {
    COcrGuess record;
    for (const CGlyphComponent& component : components) {
        // Components as wide as the limit are no letters to read; the other methods here skip them
        // by the same test.
        if (component.width >= maxComponentWidth || !component.GetImage()) continue;
        // A component's image holds ink as clear bits and the engine takes it as set bits. The
        // copy is inverted, not the original, because ReadThickened may read that again.
        CImage glyph(*component.GetImage());
        InvertImage(glyph);
        record.inkCount = component.pixelCount;
        record.accent = component.accent;
        m_engine->AddComponent(
            glyph, TRect{component.x, component.y, component.x + component.width, component.y + component.height},
            record, true);
    }
}

// Merges two readings of one line. Glyphs of either reading that overlap form a group, and from
// each group one reading is taken whole, so that no ink is read twice. The glyphs are moved out of
// both lists.
COcrGlyphList CTextReader::TakeThickWhereRefused(COcrGlyphList& plain, COcrGlyphList& thick) {
    struct TEntry {
        COcrGuess* glyph;
        bool thick;
    };
    std::vector<TEntry> entries;
    for (COcrGuess& g : plain) entries.push_back({&g, false});
    for (COcrGuess& g : thick) entries.push_back({&g, true});
    // Plain entries were added first, and the stable sort keeps them ahead of thickened ones with
    // the same left.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.glyph->left < b.glyph->left; });
    COcrGlyphList chosen;
    // Glyphs overlapping by more than the pixel added on either side read the same ink.
    for (size_t i = 0; i < entries.size();) {
        size_t end = i + 1;
        // The group's right edge grows with each glyph taken in. With an edge of 20, a glyph
        // starting at 18 joins and one starting at 19 opens the next group.
        int32_t right = entries[i].glyph->right;
        while (end < entries.size() && entries[end].glyph->left < right - 1)
            right = std::max(right, entries[end++].glyph->right);
        int32_t plainRefused = 0, thickRefused = 0, thickCount = 0;
        for (size_t k = i; k < end; ++k) {
            const bool refused = entries[k].glyph->IsRejected();
            if (entries[k].thick) {
                ++thickCount;
                thickRefused += refused ? 1 : 0;
            } else {
                plainRefused += refused ? 1 : 0;
            }
        }
        // The thickened reading must mend something and have no refusal itself; otherwise the
        // plain one stays, refused glyphs included.
        bool takeThick = plainRefused > 0 && thickCount > 0 && thickRefused == 0;
        // Each accepted glyph of the plain reading must lie within one thickened glyph (the pieces
        // of a broken letter joined), and one of its own extent must read it alike: "um" whose
        // "u" was refused, thickened into one blob and cut elsewhere ("mn"), keeps its reading.
        for (size_t j = i; j < end && takeThick; ++j) {
            const COcrGuess& p = *entries[j].glyph;
            if (entries[j].thick || !p.IsAccepted()) continue;
            bool within = false;
            for (size_t k = i; k < end && !within; ++k) {
                const COcrGuess& t = *entries[k].glyph;
                if (!entries[k].thick || t.left > p.left + 1 || t.right < p.right - 1) continue;
                // A thickened glyph is expected one pixel wider on either side. Against a plain
                // glyph from 10 to 20, one from 9 to 21 covers the same letter and must carry the
                // same label; one from 5 to 21 joins more ink and may differ.
                const bool alike = std::abs(t.left + 1 - p.left) <= 2 && std::abs(t.right - 1 - p.right) <= 2;
                within = !alike || t.label == p.label;
            }
            takeThick = within;
        }
        for (size_t k = i; k < end; ++k)
            if (entries[k].thick == takeThick) chosen.push_back(std::move(*entries[k].glyph));
        i = end;
    }
    return chosen;
}

int32_t CTextReader::CountRefused(const COcrGlyphList& glyphs) {
    return int32_t(std::count_if(glyphs.begin(), glyphs.end(), [](const COcrGuess& g) { return g.IsRejected(); }));
}

// A thin print loses the hairlines that join the strokes of a letter ("5", "m") and thins its stems
// below the faces the classifier knows: the line's ink, one pixel wider on either side, is grouped
// and read again.
void CTextReader::ReadThickened(const CGlyphComponentList& components, int32_t maxComponentWidth,
                                const TRect& box) {
    TRect line{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const CGlyphComponent& c : components) {
        if (c.width >= maxComponentWidth || !c.GetImage()) continue;
        // One more column on either side makes room for the widening, so the left may become -1;
        // the offset given to the engine below takes that up.
        line.left = std::min(line.left, c.x - 1);
        line.top = std::min(line.top, c.y);
        line.right = std::max(line.right, c.x + c.width + 1);
        line.bottom = std::max(line.bottom, c.y + c.height);
    }
    // The engine's list then stays as it was, and with no thickened glyphs the plain reading is
    // kept.
    if (line.left >= line.right) return;
    auto thick = std::make_unique<CImage>(line.Width(), line.Height());
    for (const CGlyphComponent& c : components) {
        if (c.width >= maxComponentWidth || !c.GetImage()) continue;
        // Ink is a clear bit here. Each ink pixel also fills its left and right neighbours, never
        // those above or below, so a stem of 1 pixel becomes 3 wide and a gap of 2 columns between
        // strokes closes.
        const CImage& own = *c.GetImage();
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                if (own.GetPixel(x, y) == 0)
                    for (int32_t dx = -1; dx <= 1; ++dx) thick->SetPixel(c.x + x + dx - line.left, c.y + y - line.top, 1);
    }
    CTextLineGrouper grouper;
    grouper.SetRegions({TRect{0, 0, line.Width(), line.Height()}});
    auto engineImage = std::make_unique<CImage>(*thick);
    grouper.SetImage(std::move(thick));
    grouper.Run();
    // The offset adds the line's place to that of the box, so these glyphs come out in the same
    // coordinates as the plain reading. The image ends with this method, and the caller must set
    // another.
    m_engine->SetImage(engineImage.get(), box.left + line.left, box.top + line.top);
    for (const auto& part : grouper.GetLines()) ReadComponents(part->GetComponents(), INT32_MAX);
}

void CTextReader::RecognizeRect(const CImage& page, const TRect& rect) {
    RecognizeRegions(page, {rect}, INT32_MAX);
}

// Returns -1 when the label does not start with a digit. Otherwise the leading digits count and
// what follows them is ignored, so "12a" gives 12.
int32_t CTextReader::ReadNumber(const CImage& page, const TRect& rect) {
    std::unique_ptr<CImage> cut = CopyImageRect(page, rect);
    m_engine->SetImage(&page, 0, 0);
    COcrGuess record;
    m_engine->RecognizeNumberGlyph(*cut, rect, record);
    // The page belongs to the caller, so the engine must not keep its pointer.
    m_engine->SetImage(nullptr, 0, 0);
    const std::string& label = record.label;
    // This test also turns away a leading sign or space, which strtol would accept.
    if (label.empty() || label[0] < '0' || label[0] > '9') return -1;
    return int32_t(std::strtol(label.c_str(), nullptr, 10));
}

// Reads the rectangle as a single glyph, without grouping. The cut-out already has its ink as set
// bits, so it is not inverted as in ReadComponents.
void CTextReader::RecognizeGlyphAt(const CImage& page, const TRect& rect) {
    std::unique_ptr<CImage> cut = CopyImageRect(page, rect);
    m_engine->SetImage(&page, 0, 0);
    COcrGuess record;
    record.inkCount = 0;
    // No component brings a pixel count here, so the ink is counted from the cut-out.
    for (int32_t y = 0; y < cut->GetHeight(); ++y)
        for (int32_t x = 0; x < cut->GetWidth(); ++x) record.inkCount += cut->GetPixel(x, y);
    m_engine->AddComponent(*cut, rect, record, false);
    m_engine->SetImage(nullptr, 0, 0);
}
