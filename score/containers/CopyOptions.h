#pragma once

// How a copy of columns or staves is pasted; the measure copy reads these flags.
struct TCopyOptions {
    // Columns are inserted for the copy rather than pasted over existing ones.
    bool insertColumns = false;
    // Inserted columns bring their key signature and clef.
    bool insertWithSignature = false;
    // The whole content is copied, signatures and measure parameters included.
    bool wholeCopy = false;
};
