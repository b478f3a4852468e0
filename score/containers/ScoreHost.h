#pragma once

class IPageImageLibrary;

// The services a score reaches through the document that holds it; each document supplies its own.
class IScoreHost {
public:
    virtual ~IScoreHost() = default;
    // The library that reads the page images of the score's parts; null when none is supplied (the
    // page names are then kept, their pictures not loaded).
    virtual IPageImageLibrary* GetPageImageLibrary() = 0;
};
