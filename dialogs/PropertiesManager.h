#pragma once

#include <QFont>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/Dialog.h"

class CCmdTarget;
class CPropertyItem;
class CPropertySet;
class IPropertiesOwner;
class QListWidget;
struct TPropertyControlDef;

// A small up-down button beside an edit field: a press in its upper half steps +1, lower half -1.
class CSpinButton : public QWidget {
public:
    using TDelta = std::function<void(int delta)>;
    explicit CSpinButton(QWidget* parent, TDelta onDelta) : QWidget(parent), m_onDelta(std::move(onDelta)) {}
    int minimum = 0;
    int maximum = 100;
    int position = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TDelta m_onDelta;
};

// The windows a property set's control definitions make on a dialog: per item and per category.
class CPropertySetWindows {
public:
    explicit CPropertySetWindows(CPropertySet& set) : m_set(set) {}
    ~CPropertySetWindows();

    // Every group's frame and its items' controls, hidden, placed from the origin (pixels).
    void CreateControls(QWidget* dialog, QPoint origin, const QFont& font);
    void DestroyControls();
    void ShowCategory(int index);
    void FillCategoryList(QListWidget* list) const;
    // Secondary labels of every item (colour swatches, font and text labels).
    void RefreshLabels();
    QWidget* GetWindow(int id) const;
    // The rectangle that holds every window of every category.
    QRect GetBounds() const;
    // The category index shown last.
    int GetShownCategory() const { return m_shown; }
    void SetSpinHandler(std::function<void(int spinId, int delta)> handler) { m_spinHandler = std::move(handler); }
    void SetButtonHandler(std::function<void(int id)> handler) { m_buttonHandler = std::move(handler); }
    void SetSliderHandler(std::function<void(int id)> handler) { m_sliderHandler = std::move(handler); }
    void SetComboHandler(std::function<void(int id)> handler) { m_comboHandler = std::move(handler); }

private:
    void Keep(int category, int id, QWidget* window);
    void PaintItemLabel(CPropertyItem& item, const TPropertyControlDef& def);

    CPropertySet& m_set;
    std::map<int, std::vector<QWidget*>> m_byCategory;
    std::map<int, QWidget*> m_byId;
    std::vector<QPointer<QWidget>> m_all;
    int m_shown = -1;
    std::function<void(int, int)> m_spinHandler;
    std::function<void(int)> m_buttonHandler;
    std::function<void(int)> m_sliderHandler;
    std::function<void(int)> m_comboHandler;
};

// What Apply refreshes after the values changed: the active document, then the application.
struct TPropertiesRefresh {
    std::function<void()> document;
    std::function<void()> application;
};

// The generic Properties dialog over a property set: the categories on the left, the selected
// category's controls on the right; Apply copies the working copies into the values.
class CDialogPropertiesManager : public CDialog {
public:
    static constexpr int kCategoryList = 2039;
    static constexpr int kTitleBand = 2040;
    static constexpr int kRestoreDefault = 4;
    static constexpr int kApply = 3;

    CDialogPropertiesManager(bool documentFlag, int initialCategoryId);
    ~CDialogPropertiesManager() override;

    void SetSet(CPropertySet* set, CCmdTarget* ownerWindow);
    void SetRefresh(TPropertiesRefresh refresh) { m_refresh = std::move(refresh); }

    void Apply();
    void RestoreDefaults();
    // Working copies to the controls (false) or back (true).
    void UpdateData(bool save);
    void OnCommandRange(int id);
    void OnSpinDeltaPos(int spinId, int delta);
    void OnCategorySelChange();
    int GetCurrentCategory() const;
    CPropertySetWindows* GetWindows() const { return m_windows.get(); }
    QWidget* GetItemWindow(int id) const;

    // Tests answer the colour, font and file choosers here.
    using TColourChooser = std::function<bool(uint32_t& colour)>;
    static void SetColourChooser(TColourChooser chooser);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    void FitThePages();
    void HookUpdate(bool force);
    void HookSnapshot();
    int CheckedRule() const;
    bool UpdateSliderLabel(int id);

    bool m_documentFlag;
    int m_initialCategory;
    CPropertySet* m_set = nullptr;
    CCmdTarget* m_owner = nullptr;
    std::unique_ptr<CPropertySetWindows> m_windows;
    TPropertiesRefresh m_refresh;
    QFont m_controlFont;
    int m_savedUnits = -1;
    int m_savedRule = -1;
    bool m_loading = false;
};

// Runs the dialog on the owner's preferences; the dialog's result (IDOK or IDCANCEL).
int ShowPreferencesDialog(IPropertiesOwner& owner, CCmdTarget* ownerWindow, bool documentFlag, int initialCategoryId,
                          TPropertiesRefresh refresh = {});
