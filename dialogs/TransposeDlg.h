#pragma once
// The Transpose sheet: a Type page (clef, key or half steps, with the options of the job) and a
// Limits page (which measures, staff and voice), kept as program settings between uses.
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/Dialog.h"

class IPropertiesOwner;
class QPaintEvent;
class QScrollBar;
class QTabBar;
class CTransposeSheet;

// The ten choices of a transposition, stored in the program's internal settings.
struct TTransposeSettings {
    static constexpr int32_t kSettingFlags = 784;
    static constexpr int32_t kSettingMode = 785;
    static constexpr int32_t kSettingDirection = 786;
    static constexpr int32_t kSettingHalfSteps = 787;
    static constexpr int32_t kSettingOctaves = 788;
    static constexpr int32_t kSettingStrategy = 789;
    static constexpr int32_t kFlagEnharmonically = 1;
    static constexpr int32_t kFlagAdjustStems = 2;
    static constexpr int32_t kFlagTransposeSymbols = 4;
    static constexpr int32_t kFlagAsk = 8;
    static constexpr int32_t kFlagMoveRests = 16;

    int32_t mode = 1;       // 0 change clef, 1 change key, 2 change pitch
    int32_t direction = 2;  // 0 notes stay, 1 up, -1 down, 2 closest
    int32_t halfSteps = 0;
    bool enharmonically = false;
    int32_t octaves = 0;
    bool adjustStems = false;
    bool transposeSymbols = true;
    bool ask = false;
    bool moveRests = false;
    int32_t strategy = 1;  // 0 keep line and space, 1 link accidentals to the key

    // Fields an owner without internal settings does not hold keep their values.
    void Load(const IPropertiesOwner* owner);
    void Save(IPropertiesOwner* owner) const;
};

// "C Major" ... for a key of -7 to 7 fifths (flats negative), and the minor key of the same
// signature.
std::string TransposeMajorKeyName(int32_t key);
std::string TransposeMinorKeyName(int32_t key);

// A small staff with a clef and a key signature in the music font; grey where the page's mode
// does not change it, blank in pitch mode.
class CThumbKey : public QWidget {
public:
    void Show(int32_t mode, int32_t clef, int32_t key);
    int32_t GetMode() const { return m_mode; }
    int32_t GetClef() const { return m_clef; }
    int32_t GetKey() const { return m_key; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int32_t m_mode = 1;
    int32_t m_clef = 1;
    int32_t m_key = 0;
};

// The Type page: the mode with its clef or key chooser, the interval and the options.
class CTransposeTypePage {
public:
    static constexpr int kIdcClef = 1056;
    static constexpr int kIdcKey = 1057;
    static constexpr int kIdcPitch = 1058;
    static constexpr int kIdcPreview = 1088;
    static constexpr int kIdcMajorName = 1089;
    static constexpr int kIdcMinorName = 1090;
    static constexpr int kIdcChooser = 1168;
    static constexpr int kIdcHalfStepSpin = 1169;
    static constexpr int kIdcOctaveSpin = 1170;
    static constexpr int kIdcHalfSteps = 1152;
    static constexpr int kIdcOctaves = 1153;
    static constexpr int kIdcMoveNotes = 1040;
    static constexpr int kIdcEnharmonically = 1041;
    static constexpr int kIdcAdjustStems = 1042;
    static constexpr int kIdcTransposeSymbols = 1043;
    static constexpr int kIdcAsk = 1044;
    static constexpr int kIdcMoveRests = 1045;
    static constexpr int kIdcUp = 1059;
    static constexpr int kIdcDown = 1060;
    static constexpr int kIdcClosest = 1061;
    static constexpr int kIdcStrategy = 1136;

    int32_t mode = 1;
    int32_t direction = 1;
    int32_t halfSteps = 0;
    bool enharmonically = false;
    int32_t octaves = 0;
    bool adjustStems = true;
    bool transposeSymbols = true;
    bool moveRests = false;
    bool ask = false;
    int32_t strategy = 1;
    int32_t key = 0;   // -7 to 7 fifths
    int32_t clef = 1;  // clef type 1 to 9
    int32_t startingKey = 0;
    int32_t startingClef = 1;

    void Apply(const TTransposeSettings& settings);
    void ReadBack(TTransposeSettings& settings) const;

private:
    friend class CTransposeSheet;
    void AddControls(CTransposeSheet& sheet);
    // The scroll bar's range and position for the mode, the key names and the preview.
    void ConfigureChooser();
    void ShowChoice();
    void Scroll(int action);
    void ChangeMode(int32_t newMode);
    void Enable();
    void ReadDirection();
    void ShowDirection();
    // Reads the edits and boxes; false (with a message) when a number is not a whole number.
    bool ReadControls();

    CTransposeSheet* m_sheet = nullptr;
    QScrollBar* m_chooser = nullptr;
    CThumbKey* m_preview = nullptr;
    int32_t m_rememberedKey = 0;
    int32_t m_rememberedClef = 1;
    int m_keyModePart = 0;
    int m_clefModePart = 1;
};

// The Limits page: the whole score, the selected area or measures from..through, the staff and
// the voice.
class CTransposeRangePage {
public:
    // The page's control ids within the sheet (its dialog ids offset by kIdBase).
    static constexpr int kIdBase = 10000;
    static constexpr int kIdcEntire = kIdBase + 1056;
    static constexpr int kIdcSelected = kIdBase + 1057;
    static constexpr int kIdcMeasure = kIdBase + 1058;
    static constexpr int kIdcFrom = kIdBase + 1152;
    static constexpr int kIdcThrough = kIdBase + 1153;
    static constexpr int kIdcFromSpin = kIdBase + 1168;
    static constexpr int kIdcThroughSpin = kIdBase + 1169;
    static constexpr int kIdcPart = kIdBase + 1136;
    static constexpr int kIdcVoice = kIdBase + 1137;
    enum ERange { kEntireScore = 0, kSelectedArea = 1, kMeasures = 2 };

    int range = kEntireScore;
    int32_t from = 1;
    int32_t through = 1;
    int part = 0;   // 0 all parts, n the staff n - 1
    int voice = 0;  // 0 all voices, n voice n
    int32_t firstMeasure = 1;
    int32_t lastMeasure = 1;
    bool hasSelection = false;
    std::vector<std::string> staffNames;

    // Starts on the selected area with its measure numbers, or on the entire score.
    void Start(bool selection, int32_t lowest, int32_t highest, int32_t first, int32_t last);

private:
    friend class CTransposeSheet;
    friend class CTransposeTypePage;
    void AddControls(CTransposeSheet& sheet);
    void ShowPart(int newPart);
    void Enable();
    bool ReadControls();

    CTransposeSheet* m_sheet = nullptr;
};

// The sheet: OK reads both pages back (half steps clamped to -12..12, octaves to -2..2) and stores
// the settings; Cancel leaves them.
class CTransposeSheet : public CDialog {
public:
    static constexpr int kIdcTabs = 12320;

    // The editor's current staff (-1 without one) is the clef mode's first staff choice.
    CTransposeSheet(const TTransposeSettings& settings, int32_t startingKey, int32_t startingClef, int currentStaff);

    CTransposeTypePage& GetTypePage() { return m_type; }
    CTransposeRangePage& GetRangePage() { return m_range; }
    const TTransposeSettings& GetSettings() const { return m_settings; }
    int GetCurrentTab() const { return m_tab; }
    void SelectTab(int tab);
    // A scroll bar action on the clef or key chooser, as QAbstractSlider names them.
    void ScrollChooser(int action);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override;

private:
    friend class CTransposeTypePage;
    friend class CTransposeRangePage;
    void AddRadio(int id, const std::string& text, TDialogRect rect, int group);
    void AddSpin(int id, int editId, TDialogRect rect, int minimum, int maximum);
    void ShowPageControls();
    bool IntOf(int id, int& value, int minimum, int maximum, bool clamp);

    TTransposeSettings m_settings;
    CTransposeTypePage m_type;
    CTransposeRangePage m_range;
    QTabBar* m_tabs = nullptr;
    int m_tab = 0;
    std::vector<QWidget*> m_typeWidgets;
    std::vector<QWidget*> m_rangeWidgets;
    bool m_updating = false;
};
