#pragma once

#include <string>
#include <vector>

#include "platform/qt/Dialog.h"
#include "platform/scanner/ScanDevice.h"

class IPropertiesOwner;

// "Place next page into scanner.": Next Page (IDOK), Finish (kFinish) or Cancel.
class CScanNextPage : public CDialog {
public:
    static constexpr int kFinish = 1024;
    static constexpr int kCount = 1088;
    explicit CScanNextPage(int pagesScanned);
    int GetPagesScanned() const { return m_pages; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;

private:
    int m_pages;
};

// "No image detected": Select driver (IDOK), Scan in B/W (kScanBw) or Cancel.
class CScanBlankPageDlg : public CDialog {
public:
    static constexpr int kScanBw = 4;
    CScanBlankPageDlg();

protected:
    void OnCreateControls() override;
    void OnControlCommand(int id) override;
};

// After a scan: Save As and Begin Recognition (IDOK), Open Pages in Image Editor (kOpenPages), Cancel.
class CPostScanDlg : public CDialog {
public:
    static constexpr int kOpenPages = 1024;
    CPostScanDlg();

protected:
    void OnCreateControls() override;
    void OnControlCommand(int id) override;
};

// The scanner list: the device chosen becomes the default one (IDOK).
class CSelectScannerDlg : public CDialog {
public:
    static constexpr int kList = 1000;
    explicit CSelectScannerDlg(std::vector<TScannerInfo> devices, const std::string& current);
    const std::string& GetChosen() const { return m_chosen; }
    // The text a device is listed by ("Noname frontend-tester (test:0)").
    static std::string DeviceText(const TScannerInfo& device);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::vector<TScannerInfo> m_devices;
    std::string m_chosen;
};

// The scanner chosen last, by its name (a string setting).
constexpr int kSettingScanner = 217;
// Select Scanner: lists the scanners and makes the one chosen the default, kept in the settings;
// grey scanning (setting 216 = 8) once one is chosen. False, with a message, when no scanner is
// found.
bool SelectScannerSource(IPropertiesOwner* settings);
// The message for a scan that found no scanner software or no scanner; empty when one is there.
std::string NoScannerMessage(EScanStatus status, bool anyDevice);
