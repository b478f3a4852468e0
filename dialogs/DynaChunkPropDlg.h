#pragma once

#include <cstdint>
#include <string>

#include "platform/qt/Dialog.h"

class CDynaSymbolChunk;
class CScore;
class CTempoSymbolChunk;
class CUndoTransaction;
class IPropertiesOwner;

// The two-slider range dialog of the dynamic and tempo symbols: a first and a second value in one
// range with an order rule between them, an optional "None" check, the defaults buttons, apply to
// all, future files and an uncommon name. The opener sets the members before DoModal.
class CDynaChunkPropDlg : public CDialog {
public:
    static constexpr int kFirstSlider = 1156;
    static constexpr int kSecondSlider = 1157;
    static constexpr int kFirstLabel = 1159;
    static constexpr int kSecondLabel = 1160;
    static constexpr int kFirstValue = 1162;
    static constexpr int kSecondValue = 1163;
    static constexpr int kNone = 1197;
    static constexpr int kBackToDefault = 1164;
    static constexpr int kResetDefaults = 1165;
    static constexpr int kApplyToAll = 1158;
    static constexpr int kFuture = 1178;
    static constexpr int kName = 1185;
    static constexpr int kNameLabel = 2017;

    CDynaChunkPropDlg();

    std::string m_caption = "Properties";
    std::string m_checkText;
    std::string m_noneText = "None";
    std::string m_label1;
    std::string m_label2;
    int m_first = 0;
    int m_second = 0;
    int m_minimum = 0;
    int m_maximum = 127;
    int m_backFirst = 0;
    int m_backSecond = 0;
    int m_factoryFirst = 0;
    int m_factorySecond = 0;
    bool m_secondNotBelowFirst = false;
    bool m_firstNotBelowSecond = false;
    bool m_hideFirst = false;
    bool m_hideSecond = false;
    bool m_hideNone = true;
    bool m_none = false;
    bool m_backNone = false;
    bool m_factoryNone = false;
    bool m_showName = false;
    bool m_applyToAll = false;
    bool m_future = false;
    bool m_resetPressed = false;
    std::string m_uncommonName;

    // A slider moved to the value (as the user drags it): the order rule pulls the other along.
    void MoveSlider(int id, int value);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    // A typed value outside the range keeps the dialog open with that value selected.
    void OnOK() override;

private:
    void ShowValues();
    void EnableSecond();
    bool m_updating = false;
};

// The factory velocity of a dynamic mark of the level (85 outside 0 to 15).
int DynamicLevelVelocity(int level);

// Fills the dialog for the dynamic mark; settings are the program's internal settings (may be null).
void SetupDynamicMarkDialog(CDynaChunkPropDlg& dialog, const CDynaSymbolChunk& mark, const IPropertiesOwner* settings);
// The dialog's values go to the mark (or every mark of its level in the score) as one "Dynamic symbol
// properties" step, and to the settings as the dialog asks. False, with nothing recorded, for a
// velocity out of range.
bool ApplyDynamicMarkProperties(CUndoTransaction* transaction, CDynaSymbolChunk& mark, const CDynaChunkPropDlg& dialog,
                                IPropertiesOwner* settings);

// The default tempo of a tempo word of the kind (1052 + kind, 1067 for "a tempo"; 120 for others).
int GetTempoWordDefault(const IPropertiesOwner* settings, int kind);
void SetTempoWordDefault(IPropertiesOwner* settings, int kind, int tempo);
void SetupTempoWordDialog(CDynaChunkPropDlg& dialog, const CTempoSymbolChunk& word, const CScore* score,
                          const IPropertiesOwner* settings);
// As one "Tempo properties" step; tempo 0 (None checked) makes the word follow the score's tempo.
bool ApplyTempoWordProperties(CUndoTransaction* transaction, CTempoSymbolChunk& word, const CDynaChunkPropDlg& dialog,
                              IPropertiesOwner* settings);
