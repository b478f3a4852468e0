#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/DibImage.h"
#include "platform/qt/Document.h"

class QPainter;

// The page-image document: the pages of one TIFF or BMP file (a PDF is first converted into a TIFF
// beside it, which then opens in a document of its own) or of one batch of scanned pages, at most
// 32, one of them current and shown by every view. It keeps the tool settings its views share and
// the format its file is saved in.
class CImageDoc : public CDocument {
public:
    static constexpr int kMaxPages = 32;

    // Tools.
    enum { kToolNone = 0, kToolSelection = 1, kToolLine = 2, kToolBrush = 3, kToolDeskew = 4, kToolZoom = 5 };
    // Selection modes (raster operations).
    static constexpr uint32_t kOpaque = 0x00CC0020;
    static constexpr uint32_t kTransparent = 0x008800C6;

    // Save formats: the TIFF Compression codes, BMP, and the code of a compressed BMP refused on
    // reading; any other value is the Compression of an opened TIFF that is not saved back as it is.
    static constexpr int kFormatTiff = 1;
    static constexpr int kFormatTiffGroup4 = 4;
    static constexpr int kFormatTiffPackBits = 32773;
    static constexpr int kFormatBmp = 1024;
    static constexpr int kFormatCompressedBmp = 1025;

    // Commands.
    static constexpr int kCmdNextPage = 32808;
    static constexpr int kCmdPreviousPage = 32807;
    static constexpr int kCmdDeletePage = 365;
    static constexpr int kCmdImageInformation = 32815;
    static constexpr int kCmdUndo = 57643;
    static constexpr int kCmdRedo = 57644;
    static constexpr int kCmdInvert = 32771;
    static constexpr int kCmdRotateAny = 141;
    static constexpr int kCmdRotateLeft = 142;
    static constexpr int kCmdRotateRight = 143;
    static constexpr int kCmdConvertToBW = 34107;
    // Tools: the command id minus kCmdToolBase is the tool.
    static constexpr int kCmdToolBase = 370;
    static constexpr int kCmdPenBlack = 32798;
    static constexpr int kCmdPenWhite = 32802;
    static constexpr int kCmdPenToggle = 33173;
    static constexpr int kCmdSelectionTransparent = 32797;
    static constexpr int kCmdSelectionOpaque = 32801;
    // Line widths: kCmdLineWidthBase + i picks kLineWidths[i].
    static constexpr int kCmdLineWidthBase = 950;
    static constexpr int kLineWidths[] = {1, 2, 3, 4, 5, 7, 10, 15, 20, 30, 50};
    static constexpr uint32_t kPenBlack = 0x000000;
    static constexpr uint32_t kPenWhite = 0xFFFFFF;

    // Settings: the tool, line width, pen colour and selection mode are read at construction and
    // written back when the document goes; the unit of the Image Information dialog.
    static constexpr int kSettingTool = 194;
    static constexpr int kSettingLineWidth = 195;
    static constexpr int kSettingSelectionMode = 196;
    static constexpr int kSettingPenColour = 197;

    CImageDoc();
    ~CImageDoc() override;

    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    int GetCurrentPageIndex() const { return m_current; }
    TDibImage* GetCurrentPage() const { return GetPage(m_current); }
    TDibSlot* GetCurrentPageSlot();
    TDibImage* GetPage(int index) const;
    // False outside 0 to count - 1; the views are not updated.
    bool SetCurrentPage(int index);
    TDibImage* GetFloatingImage() const { return m_floating.get(); }
    int GetTool() const { return m_tool; }
    int GetLineWidth() const { return m_lineWidth; }
    uint32_t GetPenColor() const { return m_penColour; }
    uint32_t GetSelectionRop() const { return m_selectionMode; }
    void SetToolAndUpdate(int tool);
    bool IsCurrentPageBilevel() const;
    // True for no page.
    bool AreAllPagesBilevel() const;
    int GetSaveFormat() const { return m_saveFormat; }

    // The file a recognition of this document reads, and its page shown now (from 1): what File >
    // Recognize in the image window hands to the recognition.
    struct TRecognitionSource {
        std::string path;
        int currentPage = 0;
        int pageCount = 0;
    };
    TRecognitionSource GetRecognitionSource() const;

    // Takes the page as the last one; false (the caller keeps it) with 32 pages or none given.
    bool AddPage(std::unique_ptr<TDibImage>& page);

    // Whether the pages can be saved in the save format; with `reset` the format first becomes
    // Group 4 for bilevel pages and PackBits otherwise. A refused format is told when `showMessage`.
    bool CheckSaveFormat(bool reset, bool showMessage);

    // Frees every page and the floating, undo and redo images.
    void DeleteContents();

    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;
    // Save under the document's file, or Save As when the file has pages the document left out.
    bool DoFileSave() override;
    // Saves under the path (none: Save As), asking a name while the format does not suit the pages;
    // with `replace` the name becomes the document's.
    bool DoSave(const std::string& path, bool replace);
    // Asks a file name and type; false when cancelled.
    bool PromptSaveFileName(std::string& name, bool replace);

    void OnNextPage();
    void OnPreviousPage();
    void OnDeletePage();
    void OnImageInformation();

    // Editing the current page. Each edit first takes a copy of the page as the one undo step
    // (SaveUndo); Undo and Redo exchange the page with that copy. Rectangles are in image pixels,
    // right and bottom exclusive.
    bool HasUndo() const { return m_undo != nullptr; }
    bool HasRedo() const { return m_redo != nullptr; }
    bool SaveUndo();
    void OnUndo();
    void OnRedo();
    void OnInvert();
    void OnRotate(int command);
    void OnConvertToBW();
    void OnSelectTool(int command);
    void OnLineWidth(int command);
    void SetPenColour(uint32_t colour);
    void SetSelectionMode(uint32_t mode);
    // Rotates by whole degrees: expanded to hold the turned page, or clipped to its own size.
    bool RotateCurrentPage(double angle, bool expand, bool saveUndo);
    // Turns the page so that the line drawn along a staff line (view pixels) becomes level; false
    // for a line that is already level or upright.
    bool DeskewByLine(int x1, int y1, int x2, int y2);
    // The floating image becomes a copy of the rectangle (clipped to the page less its last column
    // and row); the page itself is not changed.
    bool LiftSelection(int left, int top, int right, int bottom);
    // The floating image, or else the rectangle, becomes the whole page.
    bool CropToRect(int left, int top, int right, int bottom, bool saveUndo);
    bool DropFloating();
    // The clipboard: the floating image, or else the rectangle of the page, as a BMP picture; a
    // pasted picture (BMP or PNG, from this program or another) becomes the floating image at the
    // current page's depth. False when there is nothing to copy or no picture to paste.
    static constexpr const char* kClipboardBmp = "image/bmp";
    static constexpr const char* kClipboardPng = "image/png";
    bool CopyToClipboard(int left, int top, int right, int bottom);
    bool PasteFromClipboard();
    static bool ClipboardHoldsPicture();
    // Drawing on the current page at its own size (image pixels); false, the page unchanged, when
    // it cannot be drawn. None of these takes an undo copy.
    bool EraseRect(int left, int top, int right, int bottom);
    bool DrawLineOnPage(int x1, int y1, int x2, int y2, int width, uint32_t colour);
    bool DrawStrokeOnPage(const std::vector<std::pair<int, int>>& points, int width, uint32_t colour);
    // Draws the floating image into the page with its top left corner at (x, y), as the selection
    // mode says (opaque, or ANDed so that the page's black stays), then drops it.
    bool CommitFloating(int x, int y);
    // Deskew and Zoom give way to Selection and Brush after a command that changes the page or
    // the pen.
    void ApplyToolFallback() { FallBackTool(); }

    // The path a PDF is converted to: the text after the file name's last '.' becomes "tif"
    // (".tif" is added to a name without one, and to a name that would stay the same).
    static std::string TiffPathForPdf(const std::string& pdfPath);
    // Whether the path names a PDF: its extension is "pdf" in any case, or the file starts as one
    // and is not named as a TIFF or BMP file.
    static bool IsPdfPath(const std::string& path);
    // Whether the file's first bytes are those of a TIFF, BMP or PDF file.
    static bool LooksLikeImageFile(const std::string& path);

private:
    void RegisterEditCommands();
    bool DrawOnPage(const std::function<void(QPainter&)>& draw);
    void MovePage(int step);
    void DropUndo();
    void FallBackTool();
    bool Refuse(int fileCode, bool damaged);

    std::vector<std::unique_ptr<TDibImage>> m_pages;
    std::unique_ptr<TDibImage> m_floating;
    std::unique_ptr<TDibImage> m_undo;
    std::unique_ptr<TDibImage> m_redo;
    int m_current = 0;
    int m_tool = kToolSelection;
    int m_lineWidth = 1;
    uint32_t m_penColour = 0;
    uint32_t m_selectionMode = kOpaque;
    int m_saveFormat = 0;
    // The file has more pages than the document holds.
    bool m_pagesLeftOut = false;
};

// The image file the next recognition offers first (set by the image window's Recognize while the
// application's Recognize command runs, empty otherwise).
std::string& RecognitionImagePath();
