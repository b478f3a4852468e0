#pragma once

#include <cstddef>
#include <string>

// Text conversion between the Windows code pages the score file knows and UTF-8.
// Texts in memory are code page 1252 byte strings; the file stores UTF-8.

namespace qv {

// Windows code page numbers.
constexpr int kCodePage1252 = 1252;
constexpr int kCodePage932 = 932;
constexpr int kCodePageUtf8 = 65001;

// Converts between two code pages through Unicode. Characters the target cannot hold become its
// default character ('?'); bytes the source cannot decode become U+FFFD first. The result is cut at
// the first zero character. An unknown code page gives an empty result.
std::string ConvertCodePage(const std::string& text, int fromCodePage, int toCodePage);

// The score file's everyday conversions without a wide or temporary string. Both stop at the
// first zero character, as ConvertCodePage does.
// Appends the code page 1252 form of UTF-8 text to out.
void AppendUtf8As1252(const char* text, size_t n, std::string& out);
// Writes the UTF-8 form of code page 1252 text to out, which has room for 3 * n bytes; returns the
// number written.
size_t Cp1252ToUtf8(const char* text, size_t n, unsigned char* out);
// The character of a code page 1252 byte; the five bytes the code page leaves undefined keep their
// own value.
char32_t Cp1252ToUnicode(unsigned char byte);

}  // namespace qv

// String encodings of the score file.
enum EStringEncoding : int {
    kEncoding1252 = 1,
    kEncoding932 = 2,
    kEncodingUtf8 = 3,
};

// Encoding 1 or 2 to UTF-8; 3 copies; any other code leaves out unchanged.
void ConvertToUtf8(const std::string& text, int encoding, std::string& out);
// UTF-8 to encoding 1 or 2; 3 copies; any other code leaves out unchanged.
void ConvertFromUtf8(const std::string& text, int encoding, std::string& out);
// From one encoding to another, through UTF-8 where neither side is UTF-8.
void ConvertEncoding(const std::string& text, int from, std::string& out, int to);

// The program has one string class, so the standard-string forms are the same functions.
inline void ConvertStdStringToUtf8(const std::string& text, int encoding, std::string& out) {
    ConvertToUtf8(text, encoding, out);
}
inline void ConvertStdStringFromUtf8(const std::string& text, int encoding, std::string& out) {
    ConvertFromUtf8(text, encoding, out);
}
inline void ConvertStdStringEncoding(const std::string& text, int from, std::string& out, int to) {
    ConvertEncoding(text, from, out, to);
}
