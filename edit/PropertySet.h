#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "edit/PropertyCategory.h"
#include "edit/PropertyItem.h"

class CEnfReader;
class CEnfWriter;

// The items of one group of settings by ascending id, with the dialog pages that edit them.
// A persisting set writes every change made through its setters to the settings store at once.
class CPropertySet {
public:
    explicit CPropertySet(bool persist) : m_persist(persist) {}
    ~CPropertySet();
    CPropertySet(const CPropertySet&) = delete;
    CPropertySet& operator=(const CPropertySet&) = delete;

    bool IsPersistent() const { return m_persist; }
    const std::string& GetCaption() const { return m_caption; }
    void SetCaption(const std::string& caption) { m_caption = caption; }

    CPropertyCategory* AddCategory(int index, uint32_t captionId);
    const std::map<int, std::unique_ptr<CPropertyCategory>>& GetCategories() const { return m_categories; }

    // Takes the item; an item with the same id is replaced.
    CPropertyItem* AddItem(std::unique_ptr<CPropertyItem> item);
    CPropertyItem* FindItem(int32_t id) const;
    // The item with the id when it is exactly of the kind T (a file path is no string here).
    template <typename T>
    T* FindItemOf(int32_t id) const;
    const std::map<int32_t, std::unique_ptr<CPropertyItem>>& GetItems() const { return m_items; }

    void ApplyWorkingValues(bool toValue);
    void SaveAllToRegistry();
    void ResetWorkingToDefaults();
    void LoadAllFromRegistry(bool intoWorkingCopy);
    // Every int item whose value its own controls cannot show takes its default (a value read while
    // the item was declared, before its controls were).
    void ResetValuesOutOfRange();

    // Each item as its id and record, then a 4-byte 0.
    void WriteToStream(CEnfWriter& writer) const;
    // Reads ids and records up to the 0 end mark; unknown ids are passed over.
    void ReadFromStream(CEnfReader& reader);

    // Value getters: false, -1, -1.0, "error", 0 when the id is missing or of another kind.
    bool GetBool(int32_t id) const;
    int32_t GetInt(int32_t id) const;
    double GetDouble(int32_t id) const;
    std::string GetString(int32_t id) const;
    uint32_t GetDword(int32_t id) const;

    // Value setters: ignored when the id is missing or of another kind; a persisting set also
    // writes the item to the settings store.
    void SetBool(int32_t id, bool value);
    void SetInt(int32_t id, int32_t value);
    void SetString(int32_t id, const std::string& value);
    void SetDword(int32_t id, uint32_t value);

private:
    bool m_persist;
    std::string m_caption;
    std::map<int, std::unique_ptr<CPropertyCategory>> m_categories;
    std::map<int32_t, std::unique_ptr<CPropertyItem>> m_items;
};

template <typename T>
T* CPropertySet::FindItemOf(int32_t id) const {
    CPropertyItem* item = FindItem(id);
    return item && item->GetTypeCode() == T::kType ? static_cast<T*>(item) : nullptr;
}
