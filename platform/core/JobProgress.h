#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The string id of the progress text of a load ("Loading file\n%s\nplease wait..."), which names the file.
inline constexpr unsigned kIdsLoadingFile = 262;

// A long piece of work with a progress display, as the application runs it (on a worker thread
// while a dialog shows the progress, or in place). The model reports through it and never waits
// on it.
class IProgressJob {
public:
    virtual ~IProgressJob() = default;

    virtual void SetText(const std::string& text) = 0;
    // Opens a range of steps below the current step; Step advances the innermost range.
    virtual void OpenRange(int32_t steps) = 0;
    virtual void Step() = 0;
    virtual void CloseRange() = 0;
    // Runs the work as the job's function and answers its result.
    virtual bool Run(const std::function<bool()>& work) = 0;
    // True once the user asked to stop; the work polls it between items and ends early.
    virtual bool IsCancelRequested() const { return false; }
};
