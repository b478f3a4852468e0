#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/LogFont.h"
#include "platform/qt/Dialog.h"

// Header: the score's title and composer with their fonts and colours, the current part's name,
// and whether the part shows the title and the composer. The texts are code page 1252, as the
// score holds them.
class CFirstPageDlg : public CDialog {
public:
    static constexpr int kTemplateId = 170;
    static constexpr int kIdcTitle = 1152;
    static constexpr int kIdcComposer = 1153;
    static constexpr int kIdcPartName = 1154;
    static constexpr int kIdcShowTitle = 1040;
    static constexpr int kIdcShowComposer = 1041;
    static constexpr int kIdcShowPartName = 1042;
    static constexpr int kIdcTitleFont = 2012;
    static constexpr int kIdcComposerFont = 2016;
    // An edit's check box has the edit's id less this.
    static constexpr int kCheckOffset = 112;

    struct TValues {
        std::string title;
        std::string composer;
        std::string partName;
        bool showTitle = false;
        bool showComposer = false;
        bool showPartName = true;
        TLogFont titleFont;
        TLogFont composerFont;
        uint32_t titleColour = 0;
        uint32_t composerColour = 0;
    };

    CFirstPageDlg();

    void SetValues(const TValues& values) { m_values = values; }
    const TValues& GetValues() const { return m_values; }
    // What the score file has room for, in its bytes (UTF-8): the title and composer together, and
    // the part name. OK refuses more.
    void SetRoom(size_t headerBytes, size_t partNameBytes);
    // The size a code page 1252 text takes in the score file.
    static size_t FileBytes(const std::string& text);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    void ChooseFont(bool title);

    TValues m_values;
    size_t m_headerRoom = SIZE_MAX;
    size_t m_partNameRoom = SIZE_MAX;
};
