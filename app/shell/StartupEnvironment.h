#pragma once

#include <string>
#include <vector>

// What start-up asks of the machine, in one place so that a test can stand in for it and record
// the order of start-up. The application notes each of its own steps through OnStep too.
class IStartupEnvironment {
public:
    virtual ~IStartupEnvironment() = default;

    // A start-up step by name, in the order they run.
    virtual void OnStep(const char* step) {}

    // The folder of the program file, without a trailing separator.
    virtual std::string GetProgramFolder() = 0;
    // True when the built music font Notane11 is there.
    virtual bool HasCurrentMusicFont() = 0;
    // Runs the installation's first-run program when the "firstrun" file asks for it.
    virtual void RunFirstRunHook(const std::string& programFolder) = 0;
    // Names of the installed printers.
    virtual std::vector<std::string> GetPrinterNames() = 0;
    // Copies the sample scores into the user's documents folder.
    virtual void InstallSampleFiles() = 0;
    virtual void CreateUserDataFolder() = 0;
    // True when the editor's cursor images are there.
    virtual bool LoadCursorLibrary() = 0;
    // Registers the score file type with the desktop from the template's document string.
    virtual void RegisterFileType(const std::string& docString) = 0;
    virtual bool HasScannerSourceManager() = 0;
    // The open command of the other notation program; empty when it is not installed.
    virtual std::string ReadOtherNotationOpenCommand() = 0;
    virtual bool HasAutosaveFiles() = 0;
    // The About dialog in its start-up form.
    virtual void ShowAboutAtStartup() = 0;
    // Opens a file (an absolute path) or an address with the desktop's program for it; false when
    // the desktop cannot.
    virtual bool OpenWithDesktop(const std::string& target) = 0;
};

// The environment of a real start.
class CMachineEnvironment : public IStartupEnvironment {
public:
    std::string GetProgramFolder() override;
    bool HasCurrentMusicFont() override;
    void RunFirstRunHook(const std::string& programFolder) override;
    std::vector<std::string> GetPrinterNames() override;
    void InstallSampleFiles() override;
    void CreateUserDataFolder() override;
    bool LoadCursorLibrary() override;
    void RegisterFileType(const std::string& docString) override;
    bool HasScannerSourceManager() override { return false; }
    std::string ReadOtherNotationOpenCommand() override { return {}; }
    bool HasAutosaveFiles() override;
    void ShowAboutAtStartup() override {}
    bool OpenWithDesktop(const std::string& target) override;
};

// The desktop entry and the shared-mime-info package that make the desktop open "*.enf" files with
// the program (under $XDG_DATA_HOME, else ~/.local/share). The Exec line quotes the program path as
// the desktop-entry rules ask. False when a file cannot be written.
bool WriteDesktopFileType(const std::string& dataHome, const std::string& programPath, const std::string& typeId,
                          const std::string& typeName, const std::string& extension);
// A path quoted for the Exec key of a desktop entry.
std::string QuoteDesktopExecArgument(const std::string& path);
