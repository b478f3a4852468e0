#pragma once

#include <string>

// Renders every page of a PDF file at 350 dots per inch in 8-bit grey into one multi-page LZW TIFF
// file, through the library's TIFF writer. 0 on success; -1 when the PDF is missing, locked or
// unreadable, a page cannot be rendered or the TIFF cannot be written, and then no TIFF file is left.
int ConvertPdfToTiff(const std::string& pdfPath, const std::string& tiffPath);

constexpr int kPdfDpi = 350;
