/*
 * Reads printed text from ink components and page pixels. AddComponent and RecognizeNumberGlyph
 * turn a component into glyphs, which CommitGlyphs puts into m_characters by left edge in page
 * coordinates. Run then takes that list through fixed stages: lines, the mending of broken glyphs,
 * words and result lines. SetImage belongs before the first component, as a fragment is read again
 * from the page image. The components have to be in before Run, since BuildLines needs the
 * left-to-right order and replaces it by an order of lines.
 */
#include "recognition/ocr/OcrEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "recognition/classify/DigitClassifier.h"
#include "recognition/classify/GlyphModels.h"
#include "recognition/classify/Image.h"
#include "recognition/classify/ItalicClassifier.h"
#include "recognition/classify/ModelReader.h"
#include "recognition/classify/SvmTree.h"

namespace {

bool HoldsAny(const std::string& text, const char* set) { return text.find_first_of(set) != std::string::npos; }

// The widest white gap between the pieces of a letter whose hairline broke.
constexpr int32_t kStemPieceGap = 2;
// The tallest such stem piece, in heights of the line's small letters.
constexpr double kStemPieceHeight = 1.15;

// Weighted by area and tries; 0 when neither part made a try.
double SplitScore(double sL, int32_t tL, int32_t wL, double sR, int32_t tR, int32_t wR, int32_t h) {
    // The height cancels out, so the weight is width times tries: a part 10 wide scoring 1.0 and
    // one 20 wide scoring 0, one try each, give 10 / 30 = 0.33, under the 0.5 AddComponent asks of
    // a split glyph.
    const double divisor = double(h) * wL * tL + double(h) * wR * tR;
    if (divisor == 0) return 0;
    return (sL * tL * wL + sR * tR * wR) * h / divisor;
}

// A word whose letters are only zeros and ones misread ("O", "o", "I", "l"), set between numbers
// or after an "=" ("(O. 15", "IOO.- 160)", "= IOO"), is a number: its letters become digits. It
// needs a zero among them, and a sign or a second letter, so that a lone "O" or "I" stays a word.
void ReadMisreadNumbers(COcrGlyphList& words) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (auto it = words.begin(); it != words.end(); ++it) {
        std::string& text = it->label;
        const size_t first = text.find_first_of("OolI");
        if (first == std::string::npos || text.find_first_not_of("0123456789OolI()+-,.=") != std::string::npos ||
            !HoldsAny(text, "Oo"))
            continue;
        const bool signed_ = HoldsAny(text, "()+-,.=");
        const auto letters = std::count_if(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        if (!signed_ && letters < 2) continue;
        const auto prev = it == words.begin() ? words.end() : std::prev(it);
        const auto next = std::next(it);
        // Words are rewritten in place from left to right, so a word turned into digits counts as
        // a number for the one after it: in "5 OO lO" the "lO" is changed because "OO" has already
        // become "00".
        const bool afterNumber = prev != words.end() && prev->lineNumber == it->lineNumber && !prev->label.empty() &&
                                 (isDigit(prev->label.back()) || prev->label.back() == '=');
        const size_t nextStart = next == words.end() ? std::string::npos : next->label.find_first_not_of("(+-");
        const bool beforeNumber = next != words.end() && next->lineNumber == it->lineNumber &&
                                  nextStart != std::string::npos && isDigit(next->label[nextStart]);
        const bool afterEquals = text.find('=') != std::string::npos && text.find('=') < first;
        if (!afterNumber && !beforeNumber && !afterEquals) continue;
        for (char& c : text) c = c == 'O' || c == 'o' ? '0' : c == 'I' || c == 'l' ? '1' : c;
    }
}

}  // namespace

COcrEngine::COcrEngine() : COcrEngine(GetTextTreeModel(), GetItalicModel(), GetDigitModel()) {}

COcrEngine::COcrEngine(const TTextTreeModel* tree, const TItalicModel* italic, const TDigitModel* digits)
    : m_tree(tree), m_italic(italic), m_digits(digits), m_work(kGlyphFeatureCount), m_features(kGlyphFeatureCount) {
    if (m_tree) m_root = CSVM::BuildTextTree(m_tree->nodes);
}

COcrEngine::~COcrEngine() = default;

// The image is borrowed, not copied, so it must live as long as glyphs are read, Run included.
// CommitGlyphs adds the offset to the boxes; ReRead, HasTailBelow and RefineGlyph subtract it
// before they look at pixels.
void COcrEngine::SetImage(const CImage* image, int32_t offsetX, int32_t offsetY) {
    m_image = image;
    m_offsetX = offsetX;
    m_offsetY = offsetY;
}

// Signs have two-letter names in the tree, and a leading underscore is dropped, so "_I" becomes
// "I". ClassifyGlyph names accepted labels only: a refused glyph's second label keeps the tree's
// spelling, which is why ReadLigature also looks for "_I".
std::string COcrEngine::NameLabel(const std::string& label) {
    if (label.size() == 2 && label[0] == '_') return label.substr(1);
    static const std::map<std::string, std::string> kNames = {
        {"sa", "'"}, {"sm", "-"}, {"se", "!"}, {"sh", "#"}, {"sn", "&"}, {"sl", "("}, {"sr", ")"}, {"sc", ","},
        {"sd", "."}, {"sj", ";"}, {"st", "="}, {"sq", "?"}, {"sf", "%"}, {"si", ":"}, {"ss", "/"}};
    const auto it = kNames.find(label);
    return it == kNames.end() ? label : it->second;
}

int32_t COcrEngine::CountInk(const TRect& rect) const {
    if (!m_image) return 0;
    int32_t count = 0;
    const int32_t left = std::max(0, rect.left), right = std::min(m_image->GetWidth(), rect.right);
    const int32_t top = std::max(0, rect.top), bottom = std::min(m_image->GetHeight(), rect.bottom);
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) count += m_image->GetPixel(x, y);
    return count;
}

// Leaves box, labels, status and italic votes in m_current, but no ink count and no accent, which
// the caller has to carry over. The extractor must already have computed the features of the
// current picture.
void COcrEngine::ClassifyGlyph(const TRect& rect) {
    int32_t width = 0, height = 0;
    m_extractor.GetFeatures(kGlyphFeatureCount, m_features, width, height);
    std::string label = "*";
    if (m_root) ClassifyFeatures(*m_root, label, m_features);
    m_current.SetRect(rect);
    m_current.italicVotes = 0;
    if (label == "\xDF") {
        m_current.label = label;
        m_current.secondLabel.clear();
        m_current.status = COcrGuess::kAccepted;
        return;
    }
    int32_t status = COcrGuess::kRejected;
    if (!label.empty() && label[0] != '*') {
        const char first = label.size() == 1 ? char(0) : label[0];
        // A one-letter label is checked with first 0, "sa" with 's' and 'a'. A glyph that fails
        // gets a "*" in front, which sends it to the refusing branch below: "*e" ends as label "*"
        // with "e" as second label.
        if (RejectByProfile(m_tree->ranges, m_features, first, label.back())) {
            label = "*" + label;
            status = COcrGuess::kRangeRejected;
        }
    }
    if (!label.empty() && label[0] != '*') {
        m_current.label = NameLabel(label);
        m_current.secondLabel.clear();
        m_current.status = COcrGuess::kAccepted;
        m_current.italicVotes = m_italic ? ClassifyItalic(*m_italic, m_features) : 0;
    } else {
        m_current.secondLabel = label.size() > 1 ? label.substr(1) : std::string();
        m_current.label = "*";
        m_current.status = status;
    }
}

// Counts the pixels inside a one-pixel rim, so the white corners of a round dot do not weigh: a 5
// by 5 box has 9 inner pixels and needs 8 of them inked, as 7 / 9 = 0.78 fails.
bool COcrEngine::DetectDot(const TRect& rect, const CImage& image, int32_t cornerX, int32_t cornerY) {
    const int32_t w = rect.Width(), h = rect.Height();
    if (w <= 2 || h < 3) return false;
    int32_t ink = 0;
    for (int32_t y = 1; y <= h - 2; ++y)
        for (int32_t x = 1; x <= w - 2; ++x) ink += image.GetPixel(cornerX + x, cornerY + y);
    const double ratio = double(w) / h;
    if (double(ink) / (double(w - 2) * (h - 2)) < 0.8 || ratio < 0.8 || ratio > 1.2) return false;
    COcrGuess dot;
    dot.SetRect(rect);
    dot.label = ".";
    dot.secondLabel = ".";
    dot.status = COcrGuess::kAccepted;
    AppendGlyph(dot);
    return true;
}

bool COcrEngine::DetectDash(const TRect& rect) {
    const int32_t w = rect.Width(), h = rect.Height();
    // A hyphen of small type at 300 dpi is two rows thick: such a bar at least three times as long
    // as thick and nearly all ink is a dash too.
    const bool thin = h == 2 && w >= 6;
    if (!thin && (w <= 2 || h <= 2 || double(w) / h < 1.5)) return false;
    int32_t ink = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) ink += m_picture.CPictureInterface::GetPixel(x, y) == 1 ? 1 : 0;
    // Two rows leave h - 2 = 0, so a thin bar is measured on its whole box: 6 by 2 needs 10 of its
    // 12 pixels, as 9 / 12 = 0.75 fails.
    if (double(ink) / (thin ? double(w) * h : double(w - 2) * (h - 2)) <= 0.8) return false;
    COcrGuess dash;
    dash.SetRect(rect);
    dash.label = "-";
    dash.status = COcrGuess::kAccepted;
    AppendGlyph(dash);
    return true;
}

bool COcrEngine::DetectPlus(const TRect& rect) const {
    const int32_t w = rect.Width(), h = rect.Height();
    if (w < 7 || h < 7 || double(w) / h < 0.6 || double(w) / h > 1.6) return false;
    const auto ink = [&](int32_t x, int32_t y) { return m_picture.CPictureInterface::GetPixel(x, y) == 1; };
    // The rows nearly all ink make the bar across, the columns the bar down: each one band, thin
    // and in the middle third.
    std::vector<bool> fullRow(size_t(h), false), fullColumn(size_t(w), false);
    for (int32_t y = 0; y < h; ++y) {
        int32_t n = 0;
        for (int32_t x = 0; x < w; ++x) n += ink(x, y) ? 1 : 0;
        fullRow[size_t(y)] = n >= 0.85 * w;
    }
    for (int32_t x = 0; x < w; ++x) {
        int32_t n = 0;
        for (int32_t y = 0; y < h; ++y) n += ink(x, y) ? 1 : 0;
        fullColumn[size_t(x)] = n >= 0.85 * h;
    }
    // True for one unbroken run of full lines, so a second bar fails it. With length 20 the run
    // may be 5 thick and its middle must lie between 6.7 and 13.3: rows 8 to 11 give from 8, to
    // 12, middle 10.
    const auto band = [](const std::vector<bool>& full, int32_t length) {
        const auto first = std::find(full.begin(), full.end(), true);
        if (first == full.end()) return false;
        const auto last = std::find(first, full.end(), false);
        if (std::find(last, full.end(), true) != full.end()) return false;
        const int32_t from = int32_t(first - full.begin()), to = int32_t(last - full.begin());
        const double middle = (from + to) / 2.0;
        return to - from <= std::max(2, length / 4) && middle >= length / 3.0 && middle <= 2.0 * length / 3.0;
    };
    if (!band(fullRow, h) || !band(fullColumn, w)) return false;
    // Nothing much besides the two bars.
    int32_t stray = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) stray += ink(x, y) && !fullRow[size_t(y)] && !fullColumn[size_t(x)] ? 1 : 0;
    return stray <= 0.05 * w * h;
}

// Looks for the thin join between two letters: run() is the longer stretch of white from the top
// or from the foot. In a picture of 30 rows with ink only in rows 4 to 6, 4 white rows lie above
// and 23 below, so the run is 23.
int32_t COcrEngine::FindCutColumn() const {
    const int32_t width = m_picture.GetRight() - m_picture.GetLeft();
    const int32_t height = m_picture.GetBottom() - m_picture.GetTop();
    // height is the index of the last row, so a column without ink runs to height + 1 and beats an
    // inked one.
    auto run = [&](int32_t x) {
        int32_t down = 0, up = 0;
        while (down <= height && m_picture.CPictureInterface::GetPixel(x, down) != 1) ++down;
        while (up <= height && m_picture.CPictureInterface::GetPixel(x, height - up) != 1) ++up;
        return std::max(down, up);
    };
    const int32_t m = width / 2;
    int32_t best = m, bestRun = run(m);
    // Goes outward from the middle over a quarter of the width to each side. Only a longer run
    // replaces the best, so among equal columns the one nearest the middle wins, and the right one
    // when both sides tie.
    for (int32_t j = 0; j < int32_t(0.25 * width); ++j) {
        const int32_t right = run(m + j), left = run(m - j);
        if (left > bestRun && left > right)
            best = m - j;
        else if (right > bestRun)
            best = m + j;
        bestRun = std::max({bestRun, left, right});
    }
    return best;
}

// The serif faces join "f" to an "i" or "l" after it ("fi", "fl") by its hook and crossbar: one
// refused component whose white column between the two stems runs from the foot up past the middle,
// its left part as tall as the whole and its right part read as "i" or "l" alone.
bool COcrEngine::ReadLigature(const CImage& image, const TRect& rect, COcrGuess& record, int32_t& tries,
                              int32_t cornerX, int32_t cornerY) {
    const int32_t w = rect.Width(), h = rect.Height();
    if (h < 20 || w < 0.4 * h || w > 1.1 * h) return false;
    const int32_t c = FindCutColumn();
    if (c < w / 4 || c > 3 * w / 4) return false;
    for (int32_t y = h / 2; y < h; ++y)
        if (m_picture.CPictureInterface::GetPixel(c, y) == 1) return false;
    int32_t leftTop = h;
    for (int32_t y = 0; y < h && leftTop == h; ++y)
        for (int32_t x = 0; x < c; ++x)
            if (m_picture.CPictureInterface::GetPixel(x, y) == 1) {
                leftTop = y;
                break;
            }
    if (leftTop > h / 10) return false;
    // Works on a copy and its own try count, so that a false answer leaves the caller's record and
    // tries untouched. The read does move m_picture to the right part; the caller sets it back
    // before it splits.
    COcrGuess right = record;
    int32_t rightTries = 0;
    const TRect rightRect{rect.left + c, rect.top, rect.right, rect.bottom};
    RecognizeGlyph(image, rightRect, right, false, false, rightTries, cornerX + c, cornerY);
    // The stem without its dot, or with the f's hook end over it, may fail the leaf's own check.
    const std::string read = right.IsRejected() ? right.secondLabel : right.label;
    char second = 0;
    if (read == "i")
        second = 'i';
    else if (read == "l" || read == "I" || read == "_I" || read == "1")
        second = 'l';
    if (second == 0) return false;
    COcrGuess f = right;
    f.SetRect(TRect{rect.left, rect.top, rect.left + c, rect.bottom});
    f.label = "f";
    f.status = COcrGuess::kAccepted;
    right.SetRect(rightRect);
    right.label = std::string(1, second);
    right.status = COcrGuess::kAccepted;
    AppendGlyph(f);
    AppendGlyph(right);
    // record can hold one letter only and takes the "f"; both letters are in m_glyphs. Two tries
    // with the score 1.0 pass AddComponent's test.
    record = f;
    tries += 2;
    return true;
}

// Reads both sides of the cut, either of which may be cut again; this ends because RecognizeGlyph
// does not cut below 15 columns. record serves both sides in turn, so afterwards it holds the
// right one's reading.
double COcrEngine::SplitGlyph(const CImage& image, const TRect& rect, COcrGuess& record, int32_t& tries,
                              int32_t cornerX, int32_t cornerY) {
    const int32_t w = rect.Width(), h = rect.Height();
    int32_t c = FindCutColumn();
    if (c < 3 || w - c < 3) c = w / 2;
    // Each side starts from the count so far and the sum goes back: from 0, a left side cut into
    // two letters and a whole right one give 2 + 1 = 3.
    int32_t triesLeft = tries, triesRight = tries;
    const double left = RecognizeGlyph(image, TRect{rect.left, rect.top, rect.left + c, rect.bottom}, record, true,
                                       true, triesLeft, cornerX, cornerY);
    const double right = RecognizeGlyph(image, TRect{rect.left + c, rect.top, rect.right, rect.bottom}, record, true,
                                        true, triesRight, cornerX + c, cornerY);
    tries = triesLeft + triesRight;
    return SplitScore(left, triesLeft, c, right, triesRight, w - c, h);
}

// Goes from the plainest shapes to the costliest: dot and dash for low boxes, the tree, the plus,
// the page's pixels, a ligature and last a split. Returns 0 for a refused glyph, 0.25 for a dot,
// bar or slash, 1.0 for others, or a split's weighted mean. rect is the place on the page image,
// the corner the matching pixel of `image`.
double COcrEngine::RecognizeGlyph(const CImage& image, TRect rect, COcrGuess& record, bool maySplit, bool append,
                                  int32_t& tries, int32_t cornerX, int32_t cornerY) {
    auto reject = [&] {
        record.label = "*";
        record.secondLabel.clear();
        return 0.0;
    };
    // Nothing is appended and no try counted here, so AddComponent sees 0 tries and commits the
    // component as one "*"; as a part of a split it carries no weight.
    if (rect.Height() < 2 || rect.Width() > 350 || rect.Width() < 1) return reject();
    m_picture.SetRegion(&image, rect, cornerX, cornerY);
    // The box follows the rows the picture covers. The picture's bottom row is included, the box's
    // is not, hence the + 1: with corner row 0 and box top 100, a picture from row 3 to 22 gives
    // top 103 and bottom 123, 20 rows.
    rect.top += m_picture.GetTop() - cornerY;
    rect.bottom = m_picture.GetBottom() - m_picture.GetTop() + 1 + rect.top;
    cornerY = m_picture.GetTop();
    m_extractor.SetPicture(&m_picture);
    const int32_t width = rect.Width(), height = rect.Height();
    if (height < 12) {
        if (width < 12 && DetectDot(rect, image, cornerX, cornerY)) {
            record.label = ".";
            record.secondLabel.clear();
            ++tries;
            return 0.25;
        }
        if (DetectDash(rect)) {
            record.label = "-";
            record.secondLabel.clear();
            ++tries;
            return 0.25;
        }
        if (height <= 6) return reject();
    }
    m_extractor.Compute(0);
    ClassifyGlyph(rect);
    const int32_t inkCount = record.inkCount, accent = record.accent;
    record = m_current;
    record.inkCount = inkCount;
    record.accent = accent;
    if (!record.IsRejected()) {
        ++tries;
        if (tries > 1) record.status = COcrGuess::kRetried;
        if (append) AppendGlyph(record);
        // One such sign alone is kept for its single try, but a split made up of them stays under
        // AddComponent's 0.5, so a blot does not turn into a row of dashes.
        return HoldsAny(record.label, ".-=_/") ? 0.25 : 1.0;
    }
    if (DetectPlus(rect)) {
        record.label = "+";
        record.secondLabel.clear();
        record.status = COcrGuess::kAccepted;
        ++tries;
        if (append) AppendGlyph(record);
        return 1.0;
    }
    double score = 0.0;
    bool reRead = false;
    if (append && tries == 0 && m_image) {
        // A component with noticeably less ink than its rectangle on the page is a fragment of a
        // larger glyph: read the rectangle from the page.
        const int32_t count = CountInk(rect);
        // A component of 180 pixels in a box holding 200 is read again, as 190 > 180; with 192 it
        // is not. The nested read gets append false and so cannot come back here, which limits the
        // recursion to one level.
        if (count * 0.95 > record.inkCount) {
            const std::string refused = record.secondLabel;
            int32_t reReadTries = tries;
            score = RecognizeGlyph(*m_image, rect, record, false, false, reReadTries, rect.left, rect.top);
            tries = reReadTries;
            reRead = true;
            // kReRead tells MergeBrokenGlyphs that this glyph already covers the fragments lying
            // in its box.
            if (score > 0)
                record.status = COcrGuess::kReRead;
            else
                record.secondLabel = refused;
            // With the page's count stored, RefineGlyph finds no missing ink in the same box and
            // does not read it again. The page read is not charged as a try.
            record.inkCount = count;
            tries = 0;
        }
    }
    if (!maySplit || !record.IsRejected()) {
        ++tries;
        if (append) AppendGlyph(record);
        return score;
    }
    if (double(width) / height >= 0.5 && width >= 15) {
        const std::string refused = tries == 0 ? record.secondLabel : std::string();
        // The re-read moved the picture to the page: cut the component's own pixels.
        if (reRead) m_picture.SetRegion(&image, rect, cornerX, cornerY);
        if (append && ReadLigature(image, rect, record, tries, cornerX, cornerY)) return 1.0;
        m_picture.SetRegion(&image, rect, cornerX, cornerY);
        const double split = SplitGlyph(image, rect, record, tries, cornerX, cornerY);
        // The split overwrote record with its last part, so the whole glyph's runner-up is put
        // back.
        if (!refused.empty()) record.secondLabel = refused;
        return split;
    }
    // Not wide enough to cut: the refused glyph is still appended and counted once, so
    // AddComponent keeps it, and its box and second label remain for MergeBrokenGlyphs and
    // AssembleWords.
    ++tries;
    if (append) AppendGlyph(record);
    return 0.0;
}

// keep false throws the pieces away and commits the record itself, refused, so a call leaves at
// least one glyph behind. The caller must have set the record's box before.
void COcrEngine::CommitGlyphs(bool keep, COcrGuess& record) {
    if (!keep) {
        m_glyphs.clear();
        record.status = COcrGuess::kRejected;
        record.label = "*";
    }
    const size_t n = m_glyphs.size();
    if (n == 0) {
        if (record.label.empty()) record.label = "*";
        m_glyphs.push_back(record);
    }
    for (COcrGuess glyph : m_glyphs) {
        glyph.left += m_offsetX;
        glyph.right += m_offsetX;
        glyph.top += m_offsetY;
        glyph.bottom += m_offsetY;
        // Inserting before the first glyph further right keeps the list sorted by left edge, equal
        // ones in order of arrival; BuildLines depends on it.
        auto at = std::find_if(m_characters.begin(), m_characters.end(),
                               [&](const COcrGuess& c) { return c.left > glyph.left; });
        m_characters.insert(at, glyph);
    }
    if (n > 1) record.label = "*";
}

// A two-dot accent (accent 0) makes no glyph of its own and answers -1. The letter below it, whose
// accent is above 0, takes the dots on here: "a" becomes \xE4 and replaces whatever pieces the
// read appended.
double COcrEngine::AddComponent(const CImage& component, const TRect& rect, COcrGuess& record, bool maySplit) {
    m_glyphs.clear();
    if (record.accent == 0) return -1;
    int32_t tries = 0;
    const double score = RecognizeGlyph(component, rect, record, maySplit, true, tries, 0, 0);
    record.SetRect(rect);
    if (record.accent > 0 && !record.label.empty()) {
        static const std::map<char, char> kUmlauts = {{'a', '\xE4'}, {'A', '\xC4'}, {'u', '\xFC'},
                                                      {'U', '\xDC'}, {'o', '\xF6'}, {'O', '\xD6'}};
        const auto it = kUmlauts.find(record.label[0]);
        if (it != kUmlauts.end()) {
            record.label[0] = it->second;
            m_glyphs.clear();
            m_glyphs.push_back(record);
        }
    }
    // Two equally wide halves, one read and one refused, give 0.5 and are kept; a score of 0.33 or
    // a seventh try throws the pieces away. A single try is kept at any score, so refused glyphs
    // and lone dots pass.
    const bool keep = (tries <= 6 && score >= 0.5) || tries == 1;
    CommitGlyphs(keep, record);
    return score;
}

// The number counterpart of RecognizeGlyph: the same trimming and dot and dash tests, then the
// digit classifier instead of the tree, with no split and no page read. `image` is the component's
// own, so its corner is 0, 0.
double COcrEngine::RecognizeDigit(const CImage& image, TRect rect, COcrGuess& record, int32_t& tries) {
    auto reject = [&] {
        record.label = "*";
        record.secondLabel.clear();
        return 0.0;
    };
    if (rect.Height() < 2 || rect.Width() > 350 || rect.Width() < 1) return reject();
    m_picture.SetRegion(&image, rect, 0, 0);
    rect.top += m_picture.GetTop();
    rect.bottom = m_picture.GetBottom() - m_picture.GetTop() + 1 + rect.top;
    const int32_t cornerY = m_picture.GetTop();
    m_extractor.SetPicture(&m_picture);
    if (rect.Height() < 12) {
        if (rect.Width() < 12 && DetectDot(rect, image, 0, cornerY)) {
            record.label = ".";
            ++tries;
            return 0.25;
        }
        if (DetectDash(rect)) {
            record.label = "-";
            ++tries;
            return 0.25;
        }
        if (rect.Height() <= 6) return reject();
    }
    if (m_picture.GetInkDensity() == 1.0) return reject();
    m_extractor.Compute(0);
    COcrGuess glyph;
    glyph.SetRect(rect);
    glyph.status = COcrGuess::kAccepted;
    if (m_digits) {
        CDigitClassifier classifier(*m_digits);
        const TDigitGuess guess = classifier.Recognize(m_extractor);
        // A refused digit is "_", which scores 0.25 and counts no try: RecognizeNumberGlyph then
        // finds neither 0.5 nor one try and commits "*". An accepted digit passes with 1.0.
        glyph.label = guess.accepted >= 0 ? guess.label : "_";
        glyph.secondLabel = guess.secondLabel;
    } else {
        glyph.label = "_";
    }
    AppendGlyph(glyph);
    const int32_t inkCount = record.inkCount;
    record = glyph;
    record.inkCount = inkCount;
    return HoldsAny(record.label, ".-=_/") ? 0.25 : 1.0;
}

double COcrEngine::RecognizeNumberGlyph(const CImage& component, const TRect& rect, COcrGuess& record) {
    m_glyphs.clear();
    int32_t tries = 0;
    const double score = RecognizeDigit(component, rect, record, tries);
    record.SetRect(rect);
    const bool keep = (tries <= 6 && score >= 0.5) || tries == 1;
    CommitGlyphs(keep, record);
    return score;
}

// Searches by number because BuildLines sorts the lines after numbering them, so a number is no
// index. The pointer holds until BuildLines runs again.
COcrLine* COcrEngine::FindLine(int32_t lineNumber) const {
    for (const auto& line : m_lines)
        if (line->number == lineNumber) return line.get();
    return nullptr;
}

// Gives each glyph, from left to right, to the fitting line whose right end is nearest, else to a
// line it stands raised beside, else to a new line. A refused glyph cannot start a line and goes
// to m_unlined, where MergeBrokenGlyphs looks for stem pieces.
void COcrEngine::BuildLines() {
    m_lines.clear();
    m_unlined.clear();
    for (COcrGuess& glyph : m_characters) {
        COcrLine* best = nullptr;
        COcrLine* second = nullptr;
        int32_t bestGap = 1000, secondGap = 1000;
        for (const auto& owned : m_lines) {
            COcrLine& line = *owned;
            const int32_t gap = glyph.left - line.right;
            if (glyph.FitsLine(line)) {
                if (gap >= bestGap) continue;
                if (best) {
                    if (line.lastGlyph.IsRejected() && best->lastGlyph.IsRejected()) continue;
                    if (line.lastGlyph.label == "l" &&
                        glyph.Height() < 0.5 * (line.bottomReference - line.topReference))
                        continue;
                    // With two fitting lines the nearer one needs at least half the vertical
                    // overlap of the other: 9 rows against 20 lose, as 18 < 20, and 10 are enough.
                    const int32_t d = std::min(glyph.bottom, best->bottomReference);
                    const int32_t c = std::max(best->topReference, glyph.top);
                    const int32_t b = std::min(glyph.bottom, line.bottomReference);
                    const int32_t a = std::max(line.topReference, glyph.top);
                    if (2 * (b - a) < d - c) continue;
                }
                best = &line;
                bestGap = gap;
            } else if (glyph.IsRaisedBeside(line) && gap < secondGap) {
                second = &line;
                secondGap = gap;
            }
        }
        if (best) {
            best->AddGlyph(glyph);
        } else if (second) {
            second->AddGlyph(glyph);
        } else if (glyph.IsAccepted()) {
            const int32_t number = int32_t(m_lines.size()) + 1;
            glyph.lineNumber = number;
            m_lines.push_back(std::make_unique<COcrLine>(number, glyph));
        } else {
            m_unlined.push_back(glyph);
        }
    }
    std::stable_sort(m_lines.begin(), m_lines.end(),
                     [](const auto& a, const auto& b) { return a->y1 < b->y1; });
    COcrGlyphList ordered;
    // lineOrder counts 101, 102 and on in the sorted order, for GroupResultLines to sort words by.
    // Glyphs of no line are not copied and so leave the list.
    int32_t order = 100;
    for (const auto& line : m_lines) {
        ++order;
        for (const COcrGuess& glyph : m_characters)
            if (glyph.lineNumber == line->number) {
                ordered.push_back(glyph);
                ordered.back().lineOrder = order;
            }
    }
    m_characters = std::move(ordered);
}

// The glyphs are marked, not erased, so MergeBrokenGlyphs can still join them into a letter; words
// that stay refused are dropped by FinishWord.
void COcrEngine::DropLetterlessLines() {
    for (const auto& line : m_lines) {
        bool letters = false;
        for (const COcrGuess& glyph : m_characters)
            letters = letters || (glyph.lineNumber == line->number && glyph.LabelHolds(kOcrKeyboard));
        if (letters) continue;
        for (COcrGuess& glyph : m_characters)
            if (glyph.lineNumber == line->number) glyph.status = COcrGuess::kRejected;
    }
}

// Takes a box in page coordinates and reads it without a split. Without an image it answers 0,
// which the callers take as "nothing read" and keep what they have.
double COcrEngine::ReRead(const TRect& pageRect, COcrGuess& result) {
    if (!m_image) return 0;
    TRect rect = pageRect;
    rect.Offset(-m_offsetX, -m_offsetY);
    int32_t tries = 0;
    return RecognizeGlyph(*m_image, rect, result, false, false, tries, rect.left, rect.top);
}

// w becomes the union only when the page read gives something; the caller then erases a. Fields
// are copied one by one because `fresh` does not know w's line.
double COcrEngine::MergeGlyphPair(COcrGuess& w, const COcrGuess& a) {
    if (w.IsRetried() && a.IsRetried()) return 0;
    const TRect both{std::min(w.left, a.left), std::min(w.top, a.top), std::max(w.right, a.right),
                     std::max(w.bottom, a.bottom)};
    COcrGuess fresh;
    const double score = ReRead(both, fresh);
    if (score > 0) {
        w.SetRect(both);
        w.status = COcrGuess::kAccepted;
        w.secondLabel.clear();
        w.label = fresh.label;
        w.italicVotes = fresh.italicVotes;
    }
    return score;
}

// Three passes: neighbours that overlap or lie close, refused pieces before a line's first letter,
// and stems broken off their letters. They rely on erase leaving other iterators valid, as
// std::list does.
void COcrEngine::MergeBrokenGlyphs() {
    auto w = m_characters.begin();
    while (w != m_characters.end()) {
        auto a = std::next(w);
        if (a == m_characters.end()) break;
        if (a->lineNumber != w->lineNumber) {
            w = a;
            continue;
        }
        const COcrLine* line = FindLine(w->lineNumber);
        const int32_t gap = a->left - w->right;
        auto isL = [](const COcrGuess& g) { return g.label == "l" || g.label == "I"; };
        // A glyph read from the page covers its fragments: with w ending at 30 and a beginning at
        // 22, the overlap of 8 is over half of a's width of 12, so a is a part of w and goes.
        if (w->IsReRead() && a->left < w->right && w->right - a->left >= a->Width() / 2.0) {
            w = m_characters.erase(a);
        } else if (a->IsReRead() && a->left < w->right && w->right - a->left >= w->Width() / 2.0) {
            m_characters.erase(w);
            w = a;
        } else if (w->IsRejected() && gap < 5 && (a->IsRejected() || a->Width() < 2 * w->Width())) {
            w = MergeGlyphPair(*w, *a) > 0 ? m_characters.erase(a) : a;
        } else if (isL(*w) && (isL(*a) || a->label == "*")) {
            bool merged = false;
            // A low piece after a stem may be the rest of one letter, and so may two short stems
            // side by side. Two tall ones stay, so "ll" is left alone.
            if (a->Height() < 0.7 * w->Height() && gap <= w->Width())
                merged = MergeGlyphPair(*w, *a) > 0;
            else if (isL(*a) && line && !line->IsTall(*w) && !line->IsTall(*a) && gap <= w->Width())
                merged = MergeGlyphPair(*w, *a) > 0;
            w = merged ? m_characters.erase(a) : a;
        } else {
            w = a;
        }
    }
    // A stem piece once its neighbour's own pieces are joined, with the neighbour it lies closer to
    // (an "l" broken off an "m" touches the rest, the "r" before it stands a letter gap away). An
    // "r" falls apart into its stem, read "1", and its flag, read as a dash above the stem's middle.
    auto joins = [](const COcrGuess& stem, const COcrGuess& piece) {
        if (!piece.IsAccepted()) return false;
        if (piece.label != "-" && piece.label != "'") return true;
        return piece.top + piece.bottom < stem.top + stem.bottom;
    };
    // A refused stem piece left of a line's first letter started no line and was left out: an
    // italic "m" whose first stem lost its hairline reads "n" without it.
    for (auto f = m_characters.begin(); f != m_characters.end(); ++f) {
        if (f != m_characters.begin() && std::prev(f)->lineNumber == f->lineNumber) continue;
        const COcrLine* line = FindLine(f->lineNumber);
        if (!line || !f->IsAccepted() || line->smallCount == 0) continue;
        const double small = double(line->smallSum) / line->smallCount;
        for (const COcrGuess& u : m_unlined) {
            if (u.right < f->left - kStemPieceGap || u.right > f->left + kStemPieceGap || u.left >= f->left ||
                2 * u.Width() > f->Width() || u.Height() > kStemPieceHeight * small || u.Height() < 0.7 * f->Height() ||
                std::min(u.bottom, f->bottom) - std::max(u.top, f->top) < 0.8 * u.Height())
                continue;
            // The merge works on a copy, so a failed one leaves the letter as it was. The piece
            // belongs to no line, so line number and order come from the letter.
            COcrGuess whole = u;
            if (!MergeStemPiece(whole, *f)) continue;
            whole.lineNumber = f->lineNumber;
            whole.lineOrder = f->lineOrder;
            *f = whole;
            break;
        }
    }
    for (auto s = m_characters.begin(); s != m_characters.end(); ++s) {
        const COcrLine* line = FindLine(s->lineNumber);
        if (!line || !s->IsAccepted() || (s->label != "l" && s->label != "I" && s->label != "1")) continue;
        // No taller than the line's small letters where it has any ("li" keeps its tall "l").
        if (line->smallCount > 0 ? s->Height() > kStemPieceHeight * line->smallSum / line->smallCount
                                 : line->IsTall(*s))
            continue;
        const auto next = std::next(s);
        const bool hasNext = next != m_characters.end() && next->lineNumber == s->lineNumber && joins(*s, *next);
        const bool hasPrevious = s != m_characters.begin() && std::prev(s)->lineNumber == s->lineNumber &&
                                 joins(*s, *std::prev(s));
        // A missing neighbour gets a gap no test can pass; once the smaller gap is within
        // kStemPieceGap, the side chosen below does exist.
        const int32_t nextGap = hasNext ? next->left - s->right : INT32_MAX;
        const int32_t previousGap = hasPrevious ? s->left - std::prev(s)->right : INT32_MAX;
        if (std::min(nextGap, previousGap) > kStemPieceGap) continue;
        if (nextGap <= previousGap) {
            if (MergeStemPiece(*s, *next)) m_characters.erase(next);
        } else {
            const auto previous = std::prev(s);
            // The stem is gone after the merge, so the walk steps back onto the joined glyph and
            // its ++ reaches the one after.
            if (MergeStemPiece(*previous, *s)) s = std::prev(m_characters.erase(s));
        }
    }
}

bool COcrEngine::MergeStemPiece(COcrGuess& w, const COcrGuess& a) {
    // Only one small letter read from both pieces at once replaces them; a stem and a whole letter
    // beside it read as none.
    const TRect both{std::min(w.left, a.left), std::min(w.top, a.top), std::max(w.right, a.right),
                     std::max(w.bottom, a.bottom)};
    COcrGuess fresh;
    if (ReRead(both, fresh) <= 0 || fresh.label.size() != 1 || !std::islower(static_cast<unsigned char>(fresh.label[0])))
        return false;
    w.SetRect(both);
    w.status = COcrGuess::kAccepted;
    w.secondLabel.clear();
    w.label = fresh.label;
    w.italicVotes = fresh.italicVotes;
    w.inkCount += a.inkCount;
    return true;
}

// Searches the page below a period, over the glyph's own height and half its width further left,
// where a comma's tail curves: a 6 by 6 dot starting at column 100 with bottom 200 is searched
// from column 97 in rows 200 to 205.
bool COcrEngine::HasTailBelow(const COcrGuess& glyph) const {
    if (!m_image) return false;
    const int32_t w = glyph.Width(), h = glyph.Height();
    const int32_t left = std::max(0, glyph.left - w / 2 - m_offsetX), right = std::min(m_image->GetWidth(), glyph.right - m_offsetX);
    const int32_t top = std::max(0, glyph.bottom - m_offsetY), bottom = std::min(m_image->GetHeight(), glyph.bottom + h - m_offsetY);
    int32_t ink = 0;
    for (int32_t y = top; y < bottom; ++y) {
        int32_t row = 0;
        for (int32_t x = left; x < right; ++x) row += m_image->GetPixel(x, y);
        // A row inked across is a line or a glyph below, no tail.
        if (row == right - left) return false;
        ink += row;
    }
    return ink >= kCommaTailInk;
}

// Corrects one glyph by its place in the line. The underscore and period checks come first,
// because the tests below go by the label they leave.
void COcrEngine::RefineGlyph(const COcrLine& line, COcrGuess& glyph) {
    line.CheckUnderscore(glyph);
    line.CheckPeriod(glyph);
    if (glyph.label == "." && HasTailBelow(glyph)) glyph.label = ",";
    const int32_t h = glyph.Height(), cx = (glyph.left + glyph.right) / 2;
    if (glyph.IsRejected()) {
        // A refused glyph becomes a marker for its kind. With a mean width of 20, up to 11 wide
        // gives "~" and from 30 on "*"; between them a descender is "$", a tall glyph "^" and the
        // rest "@". The lexicon's corrections fill all but "~".
        if (glyph.Width() <= 0.55 * line.averageWidth)
            glyph.label = "~";
        else if (glyph.Width() >= 1.5 * line.averageWidth)
            glyph.label = "*";
        else if (line.Descends(glyph))
            glyph.label = "$";
        else if (line.IsTall(glyph))
            glyph.label = "^";
        else
            glyph.label = "@";
        return;
    }
    if ((glyph.LabelHolds("l9y5") || glyph.SecondLabelHolds("l9y5")) && h <= 0.8 * line.averageHeight &&
        line.BaselineAt(cx) + 0.3 * h < glyph.bottom) {
        glyph.label = ",";
        return;
    }
    if (h < 0.4 * line.averageHeight && !glyph.LabelHolds("._-',")) {
        glyph.label = "*";
        return;
    }
    auto reRead = [&] {
        COcrGuess fresh;
        if (ReRead(glyph.Rect(), fresh) > 0) glyph.label = fresh.label;
    };
    const double reference = line.capitalCount > 1 ? double(line.capitalSum) / line.capitalCount : line.heights.upper;
    // These letters should be tall, so with a reference of 30 one of 20 or less may have lost a
    // part; it is read again only when the page shows ink its component lacks.
    if (glyph.LabelHolds("QWERTYUIOPASDFGHJKLZXCVBNMqtypdfghklb") && h <= std::ceil(2 * reference / 3)) {
        TRect rect = glyph.Rect();
        rect.Offset(-m_offsetX, -m_offsetY);
        if (CountInk(rect) * 0.99 > glyph.inkCount) reRead();
    }
    // A comma descends by nature: read again, its shape alone would make it an apostrophe.
    if (!glyph.LabelHolds("qypjgf)(,;") && line.Descends(glyph)) reRead();
    line.CheckCapitalP(glyph);
    if (glyph.LabelHolds("cosuvxzw") && line.IsTall(glyph))
        for (char& c : glyph.label) c = char(std::toupper(static_cast<unsigned char>(c)));
}

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

void MendLetterConfusions(std::string& text) {
    // A "1" leading small letters ("1yrics"), not an ordinal.
    if (text.size() >= 4 && text[0] == '1' && std::all_of(text.begin() + 1, text.end(), IsLower)) text[0] = 'l';
    // An "I" among small letters is an "l": after one ("defauIt"), or first before a vowel no word
    // starts "I" with ("Ia", "Iis"); not among "l"s alone ("llI" is a numeral).
    if (text.find_first_of("abcdefghijkmnopqrstuvwxyz") == std::string::npos) return;
    // Going left to right, a mended letter mends the next: in "smaII" the first "I" follows "a"
    // and turns "l", and the second then follows a small letter too.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != 'I') continue;
        const bool after = i > 0 && IsLower(text[i - 1]);
        const bool first = i == 0 && i + 1 < text.size() && std::string("aeiuy").find(text[i + 1]) != std::string::npos;
        if (after || first) text[i] = 'l';
    }
}

void COcrEngine::FinishWord(COcrGuess& word) {
    if (word.IsRejected()) return;
    std::string& text = word.label;
    if (text.size() > 1) {
        // A number whose zeros were read as "O" and ones as "l" or "I" ("1OO", a tempo's "1oo)"):
        // nothing else in it but digits and brackets.
        const bool number = HoldsAny(text, "0123456789") && text.find_first_not_of("0123456789OolI()") == std::string::npos;
        // A word of more letters than digits keeps its letters ("2.24.1-www.lilypond.org"); only
        // letters no digit is mistaken for count.
        const auto letters = std::count_if(text.begin(), text.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c)) && std::string("OolI").find(c) == std::string::npos;
        });
        // Only a digit other than "1" opens the second way below, as a "1" may itself be a misread
        // letter: "2OO/4" turns into "200/4", while "1yrics" is left to MendLetterConfusions.
        const auto digits = std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        // With no other letter among its digits a small "o" is a zero too ("(1oo,-16o)").
        if (number || (HoldsAny(text, "234567890") && letters <= digits))
            for (char& c : text)
                c = c == 'O' || ((number || letters == 0) && c == 'o') ? '0' : c == 'l' || c == 'I' ? '1' : c;
        // Without small letters other than "l" the text is taken as capitals: "XlV" becomes "XIV".
        // A double "l" is left as it is.
        if (!HoldsAny(text, "qwertyuiopkjhgfdsazxcvbnm") && text.find("ll") == std::string::npos)
            for (char& c : text) c = c == 'l' ? 'I' : c;
        MendLetterConfusions(text);
    }
    if (HoldsAny(text, kOcrKeyboard) || HoldsAny(text, "%&?!/=();:-_+")) m_words.push_back(word);
}

// Refines each glyph and joins it to the open word, or finishes that word when the gap or the line
// says so. Glyphs arrive grouped by line and from left to right, so one open word is enough.
void COcrEngine::AssembleWords() {
    m_words.clear();
    if (m_characters.empty()) return;
    auto it = m_characters.begin();
    const COcrLine* line = FindLine(it->lineNumber);
    if (line) RefineGlyph(*line, *it);
    COcrGuess word = *it;
    for (++it; it != m_characters.end(); ++it) {
        COcrGuess& g = *it;
        const int32_t h = g.Height(), cx = (g.left + g.right) / 2;
        if (g.IsRejected() && line) {
            // A refused glyph whose runner-up is a digit, in a word of digits: the digit (a bold
            // serif "1" of "-100").
            const auto next = std::next(it);
            const bool digitsBeside =
                HoldsAny(word.label, "0123456789") ||
                (next != m_characters.end() && next->lineNumber == g.lineNumber && next->LabelHolds("0123456789"));
            if (g.secondLabel.size() == 1 && std::isdigit(static_cast<unsigned char>(g.secondLabel[0])) &&
                g.lineNumber == word.lineNumber && digitsBeside && h > 0.6 * line->averageHeight) {
                g.label = g.secondLabel;
                g.status = COcrGuess::kAccepted;
            }
        }
        if (g.IsRejected() && line) {
            if (g.SecondLabelHolds("l19y5") && g.right > word.right && h <= 0.8 * line->averageHeight &&
                line->BaselineAt(cx) + 0.3 * h < g.bottom) {
                word.label += ",";
                // With the word ending where g ends, the append test further down fails, so g's
                // marker does not follow the comma into the word.
                word.right = g.right;
                word.top = std::min(word.top, g.top);
            } else if (h < 0.45 * word.Height()) {
                // A low refused speck is left out and neither widens the word nor becomes a
                // marker.
                continue;
            }
        }
        if (g.lineNumber == word.lineNumber && line) {
            RefineGlyph(*line, g);
            // A period hangs no lower than the letters it ends; a comma whose tail a scan cut
            // short still does.
            if (g.label == "." && HoldsAny(word.label, kOcrKeyboard) && !HoldsAny(word.label, "gjpqyJQ(),;/") &&
                g.bottom - word.bottom >= std::max(2, g.Height() / 3))
                g.label = ",";
            double gap = std::max(0, g.left - word.right);
            // A "j" reaches back under the letter before it with its tail: the gap is the stem's.
            if (g.label == "j") gap = std::max(0, g.left + g.Width() / 3 - word.right);
            // The hook of an "f" leans over the next letter and makes the gap look smaller than it
            // is.
            if (!word.label.empty() && word.label.back() == 'f') gap += line->averageWidth / 5.0;
            // m1 and m2 are the means of narrow and wide gaps. With 4 and 14 and a mean height of
            // 30, a gap must reach 7.5 first; at 10 the distances compare as 4 and 6 - 3 = 3, so
            // the letters stay together, at 11 as 3 and 7 - 3 = 4, and a new word begins.
            const double m1 = line->gaps.lower, m2 = line->gaps.upper;
            // Means this close say the line has a single kind of gap, so no gap alone parts words.
            // The 0.1 share matters for wide gaps: 38 and 41.5 differ by 3.5, less than 4.15.
            const bool oneCluster = m2 - m1 < 3 || (m2 > 10 ? m2 - m1 < 0.1 * m2 : m2 - m1 < 0.25 * m2);
            const size_t firstF = word.label.find('f');
            // Inside a number ("(0,15)", "-160") a digit follows a comma or minus at a letter gap
            // as wide as a lyric line's word gap: only a gap over the wide gaps' mean parts it. A
            // space is wider than that letter gap ("6., 7." of verse numbers).
            const bool inNumber = gap < 0.4 * g.Height() && g.label.size() == 1 &&
                                  (std::isdigit(static_cast<unsigned char>(g.label[0])) ||
                                   std::string("IlO").find(g.label[0]) != std::string::npos) &&
                                  HoldsAny(word.label, "0123456789O") &&
                                  word.label.find_first_not_of("0123456789OolI()+-,.") == std::string::npos;
            // A gap below a quarter of the line's mean glyph height parts letters, not words,
            // whatever the gaps of a short line cluster into (the serif of a large "B" before "e").
            const bool newWord =
                !oneCluster && gap >= std::max(6.0, 0.25 * line->averageHeight) &&
                (inNumber ? gap > m2
                          : (!g.label.empty() && (g.label[0] == '-' || g.label[0] == '_')) ||
                                (!word.label.empty() && (word.label.back() == '-' || word.label.back() == '_')) ||
                                gap > m2 || std::fabs(std::trunc(m2) - gap) < std::fabs(gap - std::trunc(m1)) - 3 ||
                                // Three letter gaps wide and over half the wide gaps' mean: a lyric line's
                                // syllables far apart under their notes leave its word gaps well below that mean.
                                (gap >= 3 * std::max(m1, 2.0) && 2 * gap > m2) ||
                                (firstF != std::string::npos && firstF + 1 == word.label.size() && gap > 0.7 * m2));
            // An extender line ends its syllable however close the next syllable follows.
            const bool afterExtender = !word.label.empty() && word.label.back() == '_' && !g.label.empty() &&
                                       g.label[0] != '_' && g.label[0] != '-';
            // An opening quote set apart from its word belongs to it ("\" Quotes\"").
            const bool opensQuote = !word.label.empty() && word.label.find_first_not_of("'") == std::string::npos &&
                                    !g.label.empty() && std::isalnum(static_cast<unsigned char>(g.label[0]));
            if ((newWord && !opensQuote) || afterExtender) {
                FinishWord(word);
                word = g;
            } else if (g.right > word.right) {
                word.right = g.right;
                word.top = std::min(word.top, g.top);
                word.bottom = std::max(word.bottom, g.bottom);
                word.label += g.label;
                word.secondLabel += g.secondLabel;
                word.status = std::max(word.status, g.status);
                word.italicVotes += g.italicVotes;
            }
        } else {
            FinishWord(word);
            line = FindLine(g.lineNumber);
            if (line) RefineGlyph(*line, g);
            word = g;
        }
    }
    FinishWord(word);
    // Runs on the finished list because a number is known by the words on both sides of it.
    ReadMisreadNumbers(m_words);
}

void COcrEngine::GroupResultLines() {
    m_resultLines.clear();
    std::vector<const COcrGuess*> words;
    for (const COcrGuess& word : m_words) words.push_back(&word);
    std::stable_sort(words.begin(), words.end(), [](const COcrGuess* a, const COcrGuess* b) {
        return a->lineOrder != b->lineOrder ? a->lineOrder < b->lineOrder : a->left < b->left;
    });
    const COcrGuess* previous = nullptr;
    for (const COcrGuess* word : words) {
        // Words of one line are neighbours after the sort, so a change of lineNumber begins a new
        // line.
        if (!previous || word->lineNumber != previous->lineNumber) {
            m_resultLines.emplace_back();
            m_resultLines.back().rect = word->Rect();
        }
        m_resultLines.back().words.push_back(*word);
        previous = word;
    }
}

// The order matters: BuildLines numbers the glyphs by which the later stages look up their line,
// and merging comes before the words because AssembleWords measures gaps between whole letters.
void COcrEngine::Run() {
    BuildLines();
    DropLetterlessLines();
    MergeBrokenGlyphs();
    AssembleWords();
    GroupResultLines();
}

int32_t COcrEngine::GetLineTextHeight(int32_t lineNumber) const {
    const COcrLine* line = FindLine(lineNumber);
    return line ? line->GetTextHeight() : 0;
}

// -1 marks a missing line, as 0 can be a real row.
int32_t COcrEngine::GetLineStartY(int32_t lineNumber) const {
    const COcrLine* line = FindLine(lineNumber);
    return line ? line->GetStartPoint().y : -1;
}
