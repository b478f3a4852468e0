#pragma once

#include <cstdint>
#include <vector>

class CLayoutLine;
class CLayoutPage;
class CLayoutStaffEntry;
class CMonoBitmap;
class CScorePainter;
class CSystem;
class IEditorQueries;
struct TChunkHitRect;
struct TLayoutColumn;
struct TRect;

// The painter walks the laid-out pages: a page's header and lines (LayoutPageDraw.cpp), a line's
// brackets, names and staff entries (LayoutLineDraw.cpp), and an entry's staff, symbols, lyrics,
// handles and overlays (LayoutStaffDraw.cpp). Drawing reads the layout's records; what it needs
// built is built before, by the Prepare functions.

// Every line of the page built for drawing; called before DrawPage, which only reads the chunks.
void PreparePageForDrawing(CScorePainter& painter, CLayoutPage& page, const IEditorQueries* editor);
// The page with its header and lines; with an editor (null when printing) its frame and the
// editor's marks too. Symbols outside the clip rectangle (device units; null for none) are left out.
void DrawPage(CScorePainter& painter, const CLayoutPage& page, const IEditorQueries* editor, const TRect* clip);
// The page's frame as an image page and, when given, its scanned image over it.
void DrawImagePage(CScorePainter& painter, const CLayoutPage& page, const CMonoBitmap* bitmap, const TRect& clip);

// Every entry of the line built for drawing (PrepareEntryForDrawing).
void PrepareLineForDrawing(CScorePainter& painter, CLayoutLine& line, const IEditorQueries* editor);
// Brackets, braces and part names, then every entry's staff, its symbols and lyrics, and the
// barlines once; with an editor (null when printing) the editor's marks of the line too.
void DrawLine(CScorePainter& painter, const CLayoutLine& line, const IEditorQueries* editor, const TRect* clip);
// The band of the line's staves tinted, or their spacing guides.
void DrawLineStaffTint(CScorePainter& painter, const CLayoutLine& line);
void DrawLineSpacingGuides(CScorePainter& painter, const CLayoutLine& line);
// Draws the line's staff handles and keeps their device rectangles for the line's FindHandleAt.
void DrawLineStaffHandles(CScorePainter& painter, const CLayoutLine& line);

// Colour flags of the entry's staff lines (and with forRecords of its symbols): full strength or
// black without an editor or in its image or all-staves mode, else full strength on the editor's
// active staff, with the editor's text and second modes for symbols.
uint32_t EntryDrawFlags(const CScorePainter& painter, const CLayoutStaffEntry& entry, const IEditorQueries* editor,
                        bool forRecords);
// Builds what drawing reads and the layout pass left unbuilt: the chunk records (their ossia
// ranges handed to the painter's row) and, on the editor's current staff in text mode, the
// handles. Called before drawing, so that drawing itself changes no chunk.
void PrepareEntryForDrawing(CScorePainter& painter, CLayoutStaffEntry& entry, const IEditorQueries* editor,
                            const std::vector<TLayoutColumn>& columns);
// Staff lines and measure furniture of every measure, then the voices' own drawing pass, from the
// records as they are. The symbols draw from the record lists.
void DrawEntry(CScorePainter& painter, CLayoutStaffEntry& entry, const IEditorQueries* editor, const TRect* clip);
// Every chunk record in list order, skipping those outside the clip rectangle.
void DrawEntryChunkRecords(CScorePainter& painter, CLayoutStaffEntry& entry, const IEditorQueries* editor,
                           const TRect* clip);
// The records made at the measures' edges (barlines): full strength with a clip, else black.
void DrawEntryEdgeRecords(CScorePainter& painter, CLayoutStaffEntry& entry, const TRect* clip);
// One symbol record of the entry drawn alone with the flags (its chunk's own marks added).
void DrawChunkRecord(CScorePainter& painter, CLayoutStaffEntry& entry, TChunkHitRect* record, uint32_t flags);
// The syllables of the entry's lyric records in order, each knowing its neighbours on the line.
void DrawLyricChain(CScorePainter& painter, const CLayoutStaffEntry& entry);
// The drag handles of the entry's symbols.
void DrawEntryHandles(CScorePainter& painter, const CLayoutStaffEntry& entry);

// The editor's overlays of an entry: a marker per vertical event with notes at the height of its
// velocity, and the tempo as a step line across the line's columns; nothing on an ossia staff.
void DrawVelocities(CScorePainter& painter, CLayoutStaffEntry& entry);
void DrawTempoCurve(CScorePainter& painter, CLayoutStaffEntry& entry, const std::vector<TLayoutColumn>& columns,
                    const CSystem* firstColumn);
