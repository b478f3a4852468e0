#pragma once

#include <QWidget>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/Dialog.h"
#include "score/containers/DrumKitMaps.h"

class CMidiInstrument;
class QFocusEvent;
class QMouseEvent;
class QPaintEvent;
class QPainter;
class QTabBar;

// One field of the drum map: a drum key's name (kind 0, index 0 to 46 for keys 35 to 81) or a
// staff position of the kit shown (kind 1, index 0 to 24). Kind and index make its identity; its
// place, its key (the key it names, or the key linked to the position, 0 for none) and its
// anchors do not.
class CDrumField {
public:
    static constexpr int kKeyName = 0;
    static constexpr int kStaffPosition = 1;

    CDrumField() = default;
    CDrumField(int kind, int index) : m_kind(kind), m_index(index) {}

    int GetKind() const { return m_kind; }
    int GetIndex() const { return m_index; }
    bool operator!=(const CDrumField& other) const { return m_kind != other.m_kind || m_index != other.m_index; }
    bool operator==(const CDrumField& other) const { return !(*this != other); }

    QRect rect;
    int key = 0;
    // Where links attach; the second is absent (-1, -1) for a key's name.
    QPoint anchor1;
    QPoint anchor2{-1, -1};

private:
    int m_kind = kKeyName;
    int m_index = 0;
};

// The drum map of one kit: a staff with a row per position, the General MIDI drum keys in two
// columns, and a line from each mapped position to its key. Dragging from a key to a position (or
// back) links them, a key belonging to one position only; a right click unlinks a position; with
// Shift the key under the pointer sounds.
class CDrumStatic : public QWidget {
public:
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 400;
    static constexpr int kFirstKey = 35;
    static constexpr int kLastKey = 81;
    static constexpr int kKeyCount = kLastKey - kFirstKey + 1;

    // How a key sounds: played until stopped (key 0 stops).
    using TAuditionSink = std::function<void(int key, const CMidiInstrument* instrument)>;
    static TAuditionSink SetAuditionSink(TAuditionSink sink);
    // The instrument every drum map sounds with while one exists; null otherwise.
    static const CMidiInstrument* GetAuditionInstrument();

    explicit CDrumStatic(QWidget* parent = nullptr);
    ~CDrumStatic() override;

    // The kits edited (125 bytes) and the line count of the kit shown; the layout is rebuilt.
    void SetKit(uint8_t* kits, int lines);
    // Rebuilds the fields from the kit of the current line count.
    void BuildLayout();
    // Stores the current kit into the kits.
    void StoreKit();
    // The current kit becomes the default one for the line count.
    void SetDefaultKit();
    int GetLines() const { return m_lines; }
    const std::array<uint8_t, TDrumKitMaps::kPositions>& GetCurrentKit() const { return m_kit; }

    // The field at the point, key fields before positions, the last added first.
    bool HitTest(const QPoint& point, CDrumField& field) const;
    // The middle of a key's field and of a position's field (tests and screenshots).
    QPoint KeyPoint(int key) const;
    QPoint PositionPoint(int position) const;
    // The staff positions of the kit shown that lie on the staff.
    static int FirstStaffPosition(int lines);
    static int LastStaffPosition(int lines);

    // The names of keys 35 to 81 from the "General Midi Drums" name set; a key's name, empty for
    // any other key.
    void LoadKeyNames();
    std::string GetKeyName(int key) const;

    // The drag under way: the field it began on and the field it points at.
    void BeginDrag(const CDrumField& start);
    void SetDragTarget(const CDrumField& target);
    void ClearDragTarget() { m_hasTarget = false; }
    void EndDrag();
    bool IsDragging() const { return m_dragging; }
    bool HasDragTarget() const { return m_hasTarget; }
    const CDrumField& GetDragStart() const { return m_source; }
    const CDrumField& GetDragTarget() const { return m_target; }
    // During a drag: the field it began on, or the field it points at while it has one.
    bool IsDragEndpoint(const CDrumField& field) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Paint(QPainter& painter);
    void DrawStaff(QPainter& painter);
    void DrawKeyField(QPainter& painter, const CDrumField& field, bool highlighted);
    void DrawLink(QPainter& painter, const CDrumField& a, const CDrumField& b);
    const CDrumField* KeyField(int key) const;
    void Sound(const QPoint& point);
    void StopSound();

    uint8_t* m_kits = nullptr;
    int m_lines = 1;
    std::vector<CDrumField> m_keyFields;
    std::vector<CDrumField> m_positionFields;
    std::array<uint8_t, TDrumKitMaps::kPositions> m_kit{};
    std::array<std::string, kKeyCount> m_names;
    bool m_dragging = false;
    CDrumField m_source;
    bool m_hasTarget = false;
    CDrumField m_target;
    int m_sounding = 0;
};

// Drum Set: the five drum kits of a percussion staff, one per line count, on five tabs.
class CDrumSetDlg : public CDialog {
public:
    static constexpr int kTemplateId = 102;
    static constexpr int kIdcMap = 1088;
    static constexpr int kIdcDefault = 1024;
    static constexpr int kIdcTabs = 2015;

    CDrumSetDlg();

    // The staff's kits and the line count of the kit to show first.
    void SetKits(const TDrumKitMaps& kits, int lines);
    const TDrumKitMaps& GetKits() const { return m_kits; }
    int GetLines() const { return m_lines; }
    CDrumStatic* GetMap() const { return m_map; }
    // Shows the kit of another line count, as its tab does.
    void SelectLines(int lines);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControlCommand(int id) override;
    void OnDestroy() override;

private:
    void OnTabChanged(int index);

    TDrumKitMaps m_kits;
    int m_lines = 1;
    CDrumStatic* m_map = nullptr;
    QTabBar* m_tabs = nullptr;
};
