/*
 * Turns property items, their controls and their pages into short texts, so that tests can compare
 * whole preference tables as strings. ControlsText joins the texts ControlText makes for an item's
 * controls, and RectText adds the layout where a caller asks for it. StoreAnotherValue works the
 * other way: it puts a value that differs from an item's default into the shared settings store.
 * It leaves the item itself alone, so the new value shows in items defined afterwards.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "edit/PropertyGroup.h"
#include "edit/PropertySet.h"
#include "platform/core/SettingsStore.h"

namespace qvtest {

// A type without a case here, such as a file path, gives "other", so a table row that names a
// known kind fails on it.
inline std::string KindText(const CPropertyItem& item) {
    switch (item.GetTypeCode()) {
        case CPropertyItem::kTypeBool:
            return "bool";
        case CPropertyItem::kTypeInt:
            return "int";
        case CPropertyItem::kTypeDouble:
            return "double";
        case CPropertyItem::kTypeString:
            return "string";
        case CPropertyItem::kTypeDword:
            return "dword";
        case CPropertyItem::kTypeCommand:
            return "command";
        default:
            return "other";
    }
}

// The value (or the default) as the tables write it: true, 12, 4.3, "text", 0x00CC00, command 33221.
inline std::string ValueText(const CPropertyItem& item, bool ofDefault = false) {
    // Shared by the two snprintf cases below; the return copies it into a string. The casts in
    // this switch rely on the type code telling the item's real class.
    char text[64];
    switch (item.GetTypeCode()) {
        case CPropertyItem::kTypeBool: {
            const auto& b = static_cast<const CPropertyItem_bool&>(item);
            return (ofDefault ? b.GetDefault() : b.GetValue()) ? "true" : "false";
        }
        case CPropertyItem::kTypeInt: {
            const auto& i = static_cast<const CPropertyItem_int&>(item);
            return std::to_string(ofDefault ? i.GetDefault() : i.GetValue());
        }
        case CPropertyItem::kTypeDouble: {
            const auto& d = static_cast<const CPropertyItem_double&>(item);
            // %g drops trailing zeros, so 4.3 prints as "4.3" and a whole number without a decimal
            // point.
            std::snprintf(text, sizeof text, "%g", ofDefault ? d.GetDefault() : d.GetValue());
            return text;
        }
        case CPropertyItem::kTypeString:
        case CPropertyItem::kTypeFilePath: {
            const auto& s = static_cast<const CPropertyItem_string&>(item);
            // The quotes make an empty text visible in a table as "".
            return "\"" + (ofDefault ? s.GetDefault() : s.GetValue()) + "\"";
        }
        case CPropertyItem::kTypeDword: {
            const auto& w = static_cast<const CPropertyItem_dword&>(item);
            std::snprintf(text, sizeof text, "0x%06X", ofDefault ? w.GetDefault() : w.GetValue());
            return text;
        }
        case CPropertyItem::kTypeCommand:
            return "command " +
                   std::to_string(static_cast<const CPropertyItem_command&>(item).GetCommandId());
        default:
            return "?";
    }
}

// Writes left, top, right and bottom in that order, for example (120,30,280,230).
inline std::string RectText(const TPropertyRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// One control as a short text: kind (L label, B button, C check box, R radio button with its offset,
// E edit, K combo box, S slider), then its binding (= the item's own control, + its companion at
// id + 0x4000, - unbound), then what it shows. With rectangles: " @(l,t,r,b)", and "/(l,t,r,b)"
// for the second rectangle of an edit field or slider.
inline std::string ControlText(const CPropertyItem& item, const TPropertyControlDef& c, bool withRects) {
    std::string text;
    const bool isLabel = c.kind == kPropCtlLabel;
    // Radio buttons of one item have consecutive ids: those of item 112 are 112, 113, 114 and 115,
    // each of them bound with '='.
    const int32_t ownId = item.GetId() + (c.kind == kPropCtlRadioButton ? c.radioOffset : 0);
    // Stays '?' when the id fits none of the bindings, so a wrongly numbered control shows up as a
    // difference from the table.
    char binding = '?';
    if (c.controlId == ownId)
        binding = '=';
    else if (c.controlId == item.GetId() + kPropSecondaryIdOffset)
        binding = '+';
    else if (c.controlId == (isLabel ? 0 : kPropDecorationId))
        binding = '-';
    const std::string first = c.texts.empty() ? std::string() : c.texts.front();
    bool secondRect = false;
    switch (c.kind) {
        case kPropCtlLabel:
            text = std::string("L") + binding + "\"" + first + "\"";
            if (c.swatchFlag) {
                char swatch[32];
                std::snprintf(swatch, sizeof swatch, " swatch 0x%06X", c.swatchColour);
                text += swatch;
            }
            break;
        case kPropCtlButton:
            text = std::string("B") + binding + "\"" + first + "\"";
            break;
        case kPropCtlCheckBox:
            text = std::string("C") + binding + "\"" + first + "\"";
            break;
        case kPropCtlRadioButton:
            text = "R" + std::to_string(c.radioOffset) + binding + "\"" + first + "\"";
            break;
        case kPropCtlEdit:
            text = std::string("E") + binding;
            if (c.extra == kPropExtraSpin) text += "spin ";
            // Equal bounds mean that the field has no range, and then nothing is written for it.
            if (c.minimum < c.maximum) text += std::to_string(c.minimum) + ".." + std::to_string(c.maximum);
            // Removes the blank after "spin" when no range followed it, giving "E=spin" instead of
            // "E=spin ".
            if (!text.empty() && text.back() == ' ') text.pop_back();
            secondRect = c.extra == kPropExtraButton;
            break;
        case kPropCtlComboBox: {
            text = std::string("K") + binding + (c.sorted ? "sorted[" : "[");
            // The choices keep their order, which matters because an int item stores the position
            // of its choice. An empty list gives "[]".
            for (size_t i = 0; i < c.texts.size(); ++i) text += (i ? "|" : "") + c.texts[i];
            text += "]";
            break;
        }
        case kPropCtlSlider:
            text = std::string("S") + binding + std::to_string(c.minimum) + ".." + std::to_string(c.maximum);
            // The text is the unformatted pattern for the value label, such as "%d%%", not a
            // current value.
            if (c.extra == kPropExtraSliderLabel) text += " value \"" + first + "\"";
            secondRect = c.extra == kPropExtraSliderLabel;
            break;
        default:
            text = "?";
    }
    if (withRects) {
        text += " @" + RectText(c.rect);
        if (secondRect) text += "/" + RectText(c.secondRect);
    }
    return text;
}

// Joins the controls with "; " in the order the item holds them, so swapping two controls changes
// the text. An item without controls gives an empty text.
inline std::string ControlsText(const CPropertyItem& item, bool withRects) {
    std::string text;
    for (const auto& c : item.GetControlDefs()) {
        if (!text.empty()) text += "; ";
        text += ControlText(item, *c, withRects);
    }
    return text;
}

// Every page as "caption: group group ...", groups with their rectangles when asked.
inline std::vector<std::string> PagesText(const CPropertySet& set, bool withRects) {
    // Pages and groups come in the order of the set's own containers, so comparing the result also
    // checks their order.
    std::vector<std::string> pages;
    for (const auto& [index, category] : set.GetCategories()) {
        std::string page = std::to_string(category->GetCaptionId()) + ":";
        for (const auto& [groupIndex, group] : category->GetGroups()) {
            page += " " + std::to_string(group->GetCaptionId());
            if (withRects) page += "@" + RectText(group->GetRect());
        }
        pages.push_back(page);
    }
    return pages;
}

// A value other than the item's default that its controls can show.
inline void StoreAnotherValue(const CPropertyItem& item) {
    // Writes to the store under the name the item would use. Commands, file paths and other kinds
    // not listed are left without a stored value.
    CSettingsStore& store = CSettingsStore::Instance();
    const std::string name = CPropertyItem::RegistryValueName(item.GetId());
    switch (item.GetTypeCode()) {
        case CPropertyItem::kTypeBool:
            store.WriteInt("Settings", name,
                           static_cast<const CPropertyItem_bool&>(item).GetDefault() ? 0 : 1);
            break;
        case CPropertyItem::kTypeInt: {
            const auto& i = static_cast<const CPropertyItem_int&>(item);
            // Steps down when the next value is out of range: a two-way choice with default 1 does
            // not accept 2, so 0 is stored.
            store.WriteInt("Settings", name,
                           i.Accepts(i.GetDefault() + 1) ? i.GetDefault() + 1 : i.GetDefault() - 1);
            break;
        }
        case CPropertyItem::kTypeDword:
            store.WriteInt(
                "Settings", name,
                static_cast<int32_t>(static_cast<const CPropertyItem_dword&>(item).GetDefault() ^ 0x010203));
            break;
        case CPropertyItem::kTypeDouble:
            // The callers ask merely that the value read back differs from the default, so the
            // number has no meaning of its own.
            store.WriteInt("Settings", name, 1234);
            break;
        case CPropertyItem::kTypeString:
            store.WriteString("Settings", name,
                              static_cast<const CPropertyItem_string&>(item).GetDefault() + "x");
            break;
        default:
            break;
    }
}

}  // namespace qvtest
