#pragma once

class CPart;

// Breaks a part's columns into lines and its lines into pages.
class CPageBreaker {
public:
    // Throws the part's pages away and builds new ones: as many consecutive columns on a line as
    // its usable width holds (a column glued to the one before by its barline always joins it; a
    // page-breaking barline starts a new line on a new page) and as many lines on a page as its
    // height holds, each page in the format the part's page templates hand out in turn. With
    // singleLine every column goes on one line of one page, only as tall as the line needs.
    static void Relayout(CPart& part, bool singleLine);
    // The same on one line when the part's score is in its single-line layout mode (3).
    static void RelayoutPart(CPart& part);
};
