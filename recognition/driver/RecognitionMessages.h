#pragma once

#include <string>

// Message boxes of a recognition worker, answered by the application; ids are string-table ids.
class IRecognitionMessages {
public:
    virtual ~IRecognitionMessages() = default;
    // `text` is the message with its %d already filled in.
    virtual void ShowMessage(int textId, const std::string& text, int captionId) = 0;
};

constexpr int kMessageNotEnoughMemory = 24647;
constexpr const char* kTextNotEnoughMemory =
    "Not enought memory. Check whether you really process music notation sheet and whether staffline are "
    "horizaonally oriented";
constexpr int kCaptionError = 24642;
constexpr int kMessageTooManyStaves = 24728;
constexpr int kCaptionWarning = 24597;
// A page of a resolution beyond what the recognition reads; the text names both.
constexpr int kMessageResolutionTooHigh = 24790;

// Shows a message when there is a receiver.
inline void ShowRecognitionMessage(IRecognitionMessages* messages, int textId, const std::string& text, int captionId) {
    if (messages) messages->ShowMessage(textId, text, captionId);
}
