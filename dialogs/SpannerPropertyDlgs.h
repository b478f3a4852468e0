#pragma once

#include <cstdint>

#include "platform/qt/Dialog.h"

class CAccelerandoChunkData;
class CArpeggioChunk;
class CDynaChunkPropDlg;
class CDynamicsChunkData;
class CSlurChunkData;
class CTrillChunkData;
class CTupletChunkData;
class CUndoTransaction;
class IPropertiesOwner;

// The range dialog for hairpins, crescendo and decrescendo words, slurs and the accelerando family,
// and what OK stores (one undo step; the settings as the dialog asks). The apply functions refuse,
// with nothing recorded, values outside the dialog's range.
void SetupHairpinDialog(CDynaChunkPropDlg& dialog, const CDynamicsChunkData& hairpin, const IPropertiesOwner* settings);
bool ApplyHairpinProperties(CUndoTransaction* transaction, CDynamicsChunkData& hairpin, const CDynaChunkPropDlg& dialog,
                            IPropertiesOwner* settings);
void SetupCrescendoWordDialog(CDynaChunkPropDlg& dialog, const CDynamicsChunkData& words,
                              const IPropertiesOwner* settings);
bool ApplyCrescendoWordProperties(CUndoTransaction* transaction, CDynamicsChunkData& words,
                                  const CDynaChunkPropDlg& dialog, IPropertiesOwner* settings);
void SetupSlurDialog(CDynaChunkPropDlg& dialog, const CSlurChunkData& slur, const IPropertiesOwner* settings);
bool ApplySlurProperties(CUndoTransaction* transaction, CSlurChunkData& slur, const CDynaChunkPropDlg& dialog,
                         IPropertiesOwner* settings);
// Kinds 3 (accelerando), 4 (decelerando) and 9 (ritenuto); false for another kind.
bool SetupAccelerandoDialog(CDynaChunkPropDlg& dialog, const CAccelerandoChunkData& line, const IPropertiesOwner* settings);
bool ApplyAccelerandoProperties(CUndoTransaction* transaction, CAccelerandoChunkData& line,
                                const CDynaChunkPropDlg& dialog, IPropertiesOwner* settings);

// Trill Properties: the permutation level 1 to 32 with the subnotes it makes, apply to all trills
// and future files.
class CTrillPropDlg : public CDialog {
public:
    static constexpr int kSlider = 1156;
    static constexpr int kValue = 1185;
    static constexpr int kApplyToAll = 1182;
    static constexpr int kFuture = 1178;
    static constexpr int kBackToDefault = 1164;
    static constexpr int kResetDefaults = 1165;
    static constexpr int kFirstExample = 2101;
    static constexpr int kMinimum = 1;
    static constexpr int kMaximum = 32;

    explicit CTrillPropDlg(IPropertiesOwner* settings = nullptr);
    // The subnotes a trill of the level makes on a whole, half, quarter, eighth and 16th note.
    static int Subnotes(int level, int example);
    void MoveSlider(int level);

    int m_level = 5;
    bool m_applyToAll = false;
    bool m_future = false;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    void ShowLevel(int level);
    IPropertiesOwner* m_settings;
};

bool ApplyTrillProperties(CUndoTransaction* transaction, CTrillChunkData& trill, const CTrillPropDlg& dialog);

// Arpeggio properties: the playback style on five slider positions (0, 32, 64, 96, 128).
class CArpeggioPropDlg : public CDialog {
public:
    static constexpr int kSlider = 1156;
    static constexpr int kApplyToAll = 1158;
    static constexpr int kFuture = 1178;
    static constexpr int kBackToDefault = 1164;
    static constexpr int kResetDefaults = 1165;

    explicit CArpeggioPropDlg(IPropertiesOwner* settings = nullptr);
    static int PositionOfStyle(int style);
    static int StyleOfPosition(int position);

    int m_position = 1;
    bool m_applyToAll = false;
    bool m_future = false;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    IPropertiesOwner* m_settings;
};

bool ApplyArpeggioProperties(CUndoTransaction* transaction, CArpeggioChunk& arpeggio, const CArpeggioPropDlg& dialog,
                             IPropertiesOwner* settings);

// Tuplet Properties: division and value (1 to 100), whether the number shows the value and whether
// the bracket is hidden, and how far each choice reaches.
class CTupletPropertiesDlg : public CDialog {
public:
    static constexpr int kDivision = 1185;
    static constexpr int kValue = 1162;
    static constexpr int kHideValue = 1158;
    static constexpr int kHideSymbol = 1182;
    static constexpr int kNumberScope = 2036;
    static constexpr int kSymbolScope = 2037;
    static constexpr int kMinimum = 1;
    static constexpr int kMaximum = 100;

    CTupletPropertiesDlg();
    void SetFromTuplet(const CTupletChunkData& tuplet);

    int m_division = 3;
    int m_value = 2;
    bool m_hideValue = false;
    bool m_hideSymbol = false;
    int m_numberScope = 0;  // 0 only this symbol, 1 all symbols
    int m_symbolScope = 0;  // 0 only this symbol, 1 all subsequent symbols

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};

// As one "Properties" step: the numbers and text to the tuplet (or every tuplet of the score with the
// same numbers), the hidden flag to it (or every later tuplet of its staff with the same numbers).
bool ApplyTupletProperties(CUndoTransaction* transaction, CTupletChunkData& tuplet, const CTupletPropertiesDlg& dialog);
