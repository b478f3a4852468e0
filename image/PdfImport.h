#pragma once

#include <string>

// Renders the pages `firstPage` to `lastPage` (from 1; 0 for the last page of the file; by
// default every page) of a PDF file at 350 dots per inch in 8-bit grey into one multi-page LZW TIFF
// file, through the library's TIFF writer. 0 on success; -1 when the PDF is missing, locked or
// unreadable, the range holds no page of it, a page cannot be rendered or the TIFF cannot be
// written, and then no TIFF file is left.
int ConvertPdfToTiff(const std::string& pdfPath, const std::string& tiffPath, int firstPage = 1, int lastPage = 0);

constexpr int kPdfDpi = 350;
