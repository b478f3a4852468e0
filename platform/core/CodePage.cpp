/*
 * Converts text between code page 1252, code page 932 and UTF-8. The general route decodes into
 * UTF-32 and encodes from there, while conversions between 1252 and UTF-8 have direct loops, some
 * of which move runs of ASCII eight bytes at a time. Code page 932 goes through one shared pair of
 * iconv converters behind a lock. Bad input does not stop a conversion: it becomes U+FFFD when
 * decoding, and a character the target page lacks becomes a question mark. The functions at the
 * end translate encoding numbers into code pages and use UTF-8 as the middle step.
 */
#include "platform/core/CodePage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace qv {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kDefaultChar = '?';

// Code page 1252, bytes 0x80 to 0x9F. Windows maps the five bytes without a character
// (81, 8D, 8F, 90, 9D) to the C1 controls of the same value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

}  // namespace

// Only 0x80 to 0x9F need the table: 0x80 gives U+20AC, while 0xE9 stays U+00E9.
char32_t Cp1252ToUnicode(unsigned char b) {
    if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80];
    return b;
}

namespace {

// The reverse of Cp1252ToUnicode. The five bytes mapped to controls come back through the table
// too, so every byte survives a round trip; `out` is untouched on failure.
bool UnicodeToCp1252(char32_t c, char& out) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        out = static_cast<char>(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c) {
            out = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

// Decodes the character at i and advances i; malformed input gives one U+FFFD.
char32_t NextUtf8(const unsigned char* p, size_t n, size_t& i) {
    const unsigned char b = p[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    size_t extra;
    char32_t c;
    char32_t minimum;
    // The lead byte tells how many bytes follow. `minimum` is the smallest character that needs
    // this length, used below to reject overlong forms.
    if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    size_t j = 1;
    for (; j <= extra; ++j) {
        // The byte that breaks the sequence is not consumed, so it is decoded by itself next. E2
        // 82 41 gives one U+FFFD and then the letter A.
        if (i + j >= n || (p[i + j] & 0xC0) != 0x80) break;
        c = (c << 6) | (p[i + j] & 0x3F);
    }
    // Counts the lead byte and the continuation bytes accepted, so `i` moves by at least one and
    // the callers' loops end.
    i += j;
    if (j <= extra) return kReplacement;  // truncated sequence
    // Rejects overlong forms, values beyond Unicode and surrogates. C0 80 decodes to 0, below the
    // minimum 0x80, and so cannot smuggle in a zero.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
    return c;
}

std::u32string DecodeUtf8(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) out.push_back(NextUtf8(p, text.size(), i));
    return out;
}

// Does no range check and writes a surrogate or U+FFFD like any other character. U+20AC becomes E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Shift-JIS goes through the C library's CP932 converter, one character at a time so that an
// undecodable byte or an unmappable character costs only itself.
class Cp932 {
public:
    // Created on first use and shared by all callers. The converters and `consumed_` are state,
    // hence the lock in Decode and Encode.
    static Cp932& Instance() {
        static Cp932 instance;
        return instance;
    }

    std::u32string Decode(const std::string& text) {
        std::lock_guard lock(mutex_);
        std::u32string out;
        // Without a converter for the page the result is empty.
        if (toUnicode_ == reinterpret_cast<iconv_t>(-1)) return out;
        size_t i = 0;
        while (i < text.size()) {
            const auto b = static_cast<unsigned char>(text[i]);
            // ASCII bypasses iconv, so 0x5C stays a backslash whatever the converter's table says.
            if (b < 0x80) {
                out.push_back(b);
                ++i;
                continue;
            }
            // At the last byte there is no second one to try.
            size_t len = (i + 1 < text.size()) ? 2 : 1;
            char32_t c = 0;
            // Single-byte katakana (A1..DF) and lead bytes need one or two bytes.
            if (!ConvertOne(toUnicode_, text.data() + i, 1, &c) &&
                !(len == 2 && ConvertOne(toUnicode_, text.data() + i, 2, &c))) {
                // Only one byte is given up, so the byte after it gets its own chance to decode.
                out.push_back(kReplacement);
                ++i;
                continue;
            }
            out.push_back(c);
            // One or two, as set by the attempt that succeeded: B1 is a katakana by itself, while
            // 82 fails alone and 82 A0 together give U+3042.
            i += ConsumedLast();
        }
        return out;
    }

    std::string Encode(const std::u32string& text) {
        std::lock_guard lock(mutex_);
        std::string out;
        if (fromUnicode_ == reinterpret_cast<iconv_t>(-1)) return out;
        for (char32_t c : text) {
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
                continue;
            }
            char buf[8];
            char* in = reinterpret_cast<char*>(&c);
            size_t inLeft = sizeof(c);
            char* dst = buf;
            size_t outLeft = sizeof(buf);
            // Returns the converter to its initial state, so a character that failed before cannot
            // affect this one.
            iconv(fromUnicode_, nullptr, nullptr, nullptr, nullptr);
            // A character the page lacks makes iconv fail and is replaced by a question mark.
            if (iconv(fromUnicode_, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
                out.push_back(kDefaultChar);
            } else {
                out.append(buf, dst - buf);
            }
        }
        return out;
    }

private:
    // The LE form carries no byte order mark and matches char32_t as it lies in memory on a
    // little-endian machine.
    Cp932() : toUnicode_(iconv_open("UTF-32LE", "CP932")), fromUnicode_(iconv_open("CP932", "UTF-32LE")) {}
    ~Cp932() {
        if (toUnicode_ != reinterpret_cast<iconv_t>(-1)) iconv_close(toUnicode_);
        if (fromUnicode_ != reinterpret_cast<iconv_t>(-1)) iconv_close(fromUnicode_);
    }

    // Succeeds only when the n bytes yield exactly one whole character. A lead byte alone is
    // incomplete input and fails, which is what makes Decode try two bytes.
    bool ConvertOne(iconv_t cd, const char* src, size_t n, char32_t* c) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(src);
        size_t inLeft = n;
        char* dst = reinterpret_cast<char*>(c);
        size_t outLeft = sizeof(*c);
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1) || outLeft != 0) return false;
        // Set only on success, so it must be read only after a call that returned true.
        consumed_ = n - inLeft;
        return true;
    }
    size_t ConsumedLast() const { return consumed_; }

    std::mutex mutex_;
    iconv_t toUnicode_;
    iconv_t fromUnicode_;
    size_t consumed_ = 1;
};

// False for a code page not handled here, with `out` left as it was.
bool Decode(const std::string& text, int codePage, std::u32string& out) {
    switch (codePage) {
        case kCodePage1252:
            out.clear();
            out.reserve(text.size());
            for (char ch : text) out.push_back(Cp1252ToUnicode(static_cast<unsigned char>(ch)));
            return true;
        case kCodePage932:
            out = Cp932::Instance().Decode(text);
            return true;
        case kCodePageUtf8:
            out = DecodeUtf8(text);
            return true;
        default:
            return false;
    }
}

// False for a code page not handled here; unlike in Decode, `out` is then empty.
bool Encode(const std::u32string& text, int codePage, std::string& out) {
    out.clear();
    switch (codePage) {
        case kCodePage1252:
            out.reserve(text.size());
            for (char32_t c : text) {
                char b;
                out.push_back(UnicodeToCp1252(c, b) ? b : kDefaultChar);
            }
            return true;
        case kCodePage932:
            out = Cp932::Instance().Encode(text);
            return true;
        case kCodePageUtf8:
            for (char32_t c : text) AppendUtf8(out, c);
            return true;
        default:
            return false;
    }
}

int CodePageOfEncoding(int encoding) {
    switch (encoding) {
        case kEncoding1252:
            return kCodePage1252;
        case kEncoding932:
            return kCodePage932;
        case kEncodingUtf8:
            return kCodePageUtf8;
        default:
            // No code page handled here is 0, so Decode and Encode refuse it.
            return 0;
    }
}

}  // namespace

namespace {
// The length of the run of plain ASCII bytes (1..0x7F) at the start of the text, eight at a time.
size_t AsciiRunLength(const unsigned char* p, size_t n) {
    size_t i = 0;
    // Reads whole words only while eight bytes remain, so it never reads past n.
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        // Copied because the text may start at any address.
        std::memcpy(&word, p + i, 8);
        // The high bit of each byte that is zero or not ASCII. A byte after a zero byte may show
        // falsely, never one before it: loaded little-endian, the lowest bit set is the first byte
        // that ends the run.
        const uint64_t zero = (word - 0x0101010101010101ull) & ~word;
        // With the bytes 41 42 E9 in front, the lowest bit set is bit 23, and 23 / 8 = 2 is the
        // run length.
        const uint64_t stops = (word | zero) & 0x8080808080808080ull;
        if (stops != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return i + static_cast<size_t>(std::countr_zero(stops)) / 8;
            } else {
                // On a big-endian machine the byte loop below finds the exact end within these
                // eight bytes.
                break;
            }
        }
    }
    while (i < n && p[i] != 0 && p[i] < 0x80) ++i;
    return i;
}

// Copies the run of plain ASCII bytes at the start of the text and answers its length. The target
// has room for n bytes.
size_t CopyAsciiRun(const unsigned char* p, size_t n, unsigned char* to) {
    // The run is copied with memcpy, so source and target must not overlap.
    const size_t run = AsciiRunLength(p, n);
    std::memcpy(to, p, run);
    return run;
}
}  // namespace

void AppendUtf8As1252(const char* text, size_t n, std::string& out) {
    // The bytes are appended as they are and converted where they lie: every character takes at
    // least one byte of UTF-8 and exactly one of code page 1252, so the converted text never
    // overtakes the bytes still to be read.
    const size_t start = out.size();
    out.append(text, n);
    auto* p = reinterpret_cast<unsigned char*>(out.data() + start);
    size_t i = AsciiRunLength(p, n);
    // Text that is all ASCII is already finished after the append.
    if (i == n) return;
    // `i` is where reading goes on and `at` where writing does; `at` never passes `i`.
    size_t at = i;
    while (i < n) {
        if (const size_t run = AsciiRunLength(p + i, n - i); run > 0) {
            // The two ranges may overlap, hence memmove. Until the first character shrinks, the
            // run already lies in place.
            if (at != i) std::memmove(p + at, p + i, run);
            at += run;
            i += run;
            continue;
        }
        // Most text that is not ASCII is Latin-1 (U+00A0 to U+00FF), two bytes that 1252 keeps as
        // one with the same value.
        if ((p[i] == 0xC2 || p[i] == 0xC3) && i + 1 < n && p[i + 1] >= (p[i] == 0xC2 ? 0xA0 : 0x80) &&
            p[i + 1] < 0xC0) {
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9. The test above leaves out C2 80 to C2 9F,
            // because those values need the table.
            p[at++] = static_cast<unsigned char>(((p[i] & 0x03) << 6) | (p[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        // Takes the rest, such as the three bytes of U+20AC, which become 0x80. Malformed bytes
        // decode to U+FFFD and end up as a question mark.
        const char32_t c = NextUtf8(p, n, i);
        // A zero byte stops the ASCII run and arrives here, where it ends the text.
        if (c == 0) break;
        char b;
        p[at++] = static_cast<unsigned char>(UnicodeToCp1252(c, b) ? b : kDefaultChar);
    }
    // Drops the leftover source bytes behind the converted text; what `out` held before the call
    // is kept.
    out.resize(start + at);
}

// One input byte can take three output bytes (0x80 becomes E2 82 AC), so the caller must provide
// room for 3 * n. Stops at a zero byte, writes no terminator and returns the length written.
size_t Cp1252ToUtf8(const char* text, size_t n, unsigned char* out) {
    unsigned char* at = out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n; ++i) {
        if (const size_t run = CopyAsciiRun(p + i, n - i, at); run > 0) {
            at += run;
            i += run;
            // The run may reach the end of the text, where there is no byte left to look at.
            if (i == n) break;
        }
        const auto b = p[i];
        if (b == 0) break;
        if (b < 0x80) {
            *at++ = b;
            continue;
        }
        const char32_t c = Cp1252ToUnicode(b);
        // The table holds 16-bit values, so two or three bytes are enough for any character here.
        if (c < 0x800) {
            *at++ = static_cast<unsigned char>(0xC0 | (c >> 6));
        } else {
            *at++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *at++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        }
        *at++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return static_cast<size_t>(at - out);
}

// The converted text ends at the first zero character. An unknown code page on either side gives
// an empty result.
std::string ConvertCodePage(const std::string& text, int fromCodePage, int toCodePage) {
    std::string out;
    // The score file's everyday conversions go directly, without a wide intermediate.
    if (fromCodePage == kCodePage1252 && toCodePage == kCodePageUtf8) {
        // The extra quarter is only an estimate for accented letters; the string grows when it is
        // not enough.
        out.reserve(text.size() + text.size() / 4);
        for (char ch : text) {
            const auto b = static_cast<unsigned char>(ch);
            if (b == 0) break;
            if (b < 0x80) {
                out.push_back(ch);
            } else {
                AppendUtf8(out, Cp1252ToUnicode(b));
            }
        }
        return out;
    }
    if (fromCodePage == kCodePageUtf8 && toCodePage == kCodePage1252) {
        out.reserve(text.size());
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        for (size_t i = 0; i < text.size();) {
            const char32_t c = NextUtf8(p, text.size(), i);
            if (c == 0) break;
            char b;
            out.push_back(UnicodeToCp1252(c, b) ? b : kDefaultChar);
        }
        return out;
    }
    std::u32string wide;
    if (!Decode(text, fromCodePage, wide)) return out;
    // Cuts at the first zero so that this route ends the text where the direct ones do.
    if (auto zero = wide.find(U'\0'); zero != std::u32string::npos) wide.resize(zero);
    Encode(wide, toCodePage, out);
    return out;
}

}  // namespace qv

// An encoding it does not know leaves `out` unchanged. UTF-8 input is copied whole, without
// validation and without stopping at a zero.
void ConvertToUtf8(const std::string& text, int encoding, std::string& out) {
    if (encoding == kEncodingUtf8) {
        out = text;
    } else if (encoding == kEncoding1252 || encoding == kEncoding932) {
        out = qv::ConvertCodePage(text, qv::CodePageOfEncoding(encoding), qv::kCodePageUtf8);
    }
}

// The mirror of ConvertToUtf8, with the same treatment of unknown encodings and of UTF-8.
void ConvertFromUtf8(const std::string& text, int encoding, std::string& out) {
    if (encoding == kEncodingUtf8) {
        out = text;
    } else if (encoding == kEncoding1252 || encoding == kEncoding932) {
        out = qv::ConvertCodePage(text, qv::kCodePageUtf8, qv::CodePageOfEncoding(encoding));
    }
}

void ConvertEncoding(const std::string& text, int from, std::string& out, int to) {
    if (from == kEncodingUtf8) {
        ConvertFromUtf8(text, to, out);
    } else if (to == kEncodingUtf8) {
        ConvertToUtf8(text, from, out);
    } else {
        // Neither side is UTF-8, so the text passes through it. An unknown source leaves this
        // string empty, and a known target then makes `out` empty as well.
        std::string utf8;
        ConvertToUtf8(text, from, utf8);
        ConvertFromUtf8(utf8, to, out);
    }
}
