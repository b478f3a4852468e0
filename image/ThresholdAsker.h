#pragma once

// Asks the user for the black/white threshold of a grey page (the Thresholding dialog implements
// it). Readers given none use the automatic threshold.
class IThresholdAsker {
public:
    virtual ~IThresholdAsker() = default;
    // The chosen threshold, or the proposal when the user cancels.
    virtual int AskThreshold(int proposal) = 0;
};
