#pragma once

#include <QListWidget>
#include <QListWidgetItem>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/qt/Dialog.h"

class CPcMidiKeyboard;
class QComboBox;
class QLabel;
class QObject;

// The name of a kit key code: the key's name, then " + Shift" and " + Ctrl" for its modifiers.
std::string GetKitKeyName(uint16_t keyCode);

// The (key, percussion sound) pairs of the virtual drum kit, one item each: the sound's name, a
// tab and the key's name. Items are kept in descending note order, a new one after those of its
// note.
class CVDKListBox : public QListWidget {
public:
    // The index of the new item.
    int AddPair(uint16_t keyCode, int note);
    // False for an index outside the list.
    bool GetPair(int index, uint16_t& keyCode, int& note) const;
    // Key 0xFFFF or note 255 keeps that part. A changed note moves the item to its place; the
    // item's new index, -1 for a bad index.
    int ChangePair(int index, uint16_t keyCode, int note);
};

// Virtual Drum Kit Definition: edits which computer key plays which percussion sound. Keys
// pressed while the dialog is open play their sounds through the PC keyboard; "Change Key" and
// "Add" capture the next key instead. OK refuses a key or a sound used twice, then stores the kit.
class CMidiVDrumKitDialog : public CDialog {
public:
    enum : int {
        kDefault = 1024,
        kChangeKey = 1025,
        kChangeInstrument = 1026,
        kAdd = 1027,
        kDelete = 1028,
        kPrompt = 1088,
        kKeyHeading = 1089,
        kList = 1120,
        kInstrument = 1136,
    };
    static constexpr unsigned kIdsShift = 298;
    static constexpr unsigned kIdsCtrl = 299;
    static constexpr unsigned kIdsDuplicatedKeys = 300;
    static constexpr unsigned kIdsDuplicatedSounds = 301;
    static constexpr int kDrumNameSet = 7;

    enum class EState { Idle, CapturingKey, ChoosingSound };

    explicit CMidiVDrumKitDialog(CPcMidiKeyboard& keyboard);
    ~CMidiVDrumKitDialog() override;

    EState GetState() const { return m_state; }
    CVDKListBox* GetList() const { return m_list; }
    // A key press or release as the dialog takes it (virtual-key code); true when it was used.
    bool OnKitKey(bool down, int virtualKey, bool shift, bool ctrl, bool autoRepeat);
    // The user picks entry `index` of the sound chooser.
    void ChooseSound(int index);
    void SelectItem(int index);
    // Checks that no key and no sound is used twice; shows the message and fails otherwise.
    bool Validate();

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void SetState(EState state);
    void ApplyStates();
    void StartChoosing();
    void StartCapturing();
    void RebuildKit();
    void Fill();
    void OnDoubleClick(QListWidgetItem* item, int x);

    CPcMidiKeyboard& m_keyboard;
    CVDKListBox* m_list = nullptr;
    QComboBox* m_instrument = nullptr;
    QLabel* m_prompt = nullptr;
    QLabel* m_keyHeading = nullptr;
    EState m_state = EState::Idle;
    bool m_adding = false;
    std::unique_ptr<QObject> m_keyFilter;
};

// Runs the dialog over the program's PC keyboard.
void EditVirtualDrumKit();
