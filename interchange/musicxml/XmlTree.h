#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class TXmlTree;
class CQVXmlElement;
class CQVXmlAttribute;

// A node of the element tree: an element or an attribute, named exactly as the parser delivered it
// (UTF-8, namespace prefixes kept). Nodes live in their tree's arena and die with it; their links
// are indexes into the arena, followed through the tree.
class CQVXmlBase {
public:
    const std::string& GetName() const;
    TXmlTree* GetTree() const { return m_tree; }

protected:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    CQVXmlBase(TXmlTree* tree, uint32_t name) : m_tree(tree), m_name(name) {}
    CQVXmlElement* ElementAt(uint32_t index) const;
    CQVXmlAttribute* AttributeAt(uint32_t index) const;

private:
    TXmlTree* m_tree;
    uint32_t m_name;
};

// An attribute: its value as the parser delivered it (UTF-8, references resolved, not converted).
class CQVXmlAttribute : public CQVXmlBase {
public:
    CQVXmlAttribute(TXmlTree* tree, uint32_t name, uint32_t element, uint32_t offset, uint32_t length);

    std::string GetValue() const { return std::string(GetValueView()); }
    std::string_view GetValueView() const;
    CQVXmlElement* GetElement() const { return ElementAt(m_element); }
    CQVXmlAttribute* GetNext() const { return AttributeAt(m_next); }
    CQVXmlAttribute* GetPrevious() const { return AttributeAt(m_previous); }

private:
    friend class CQVXmlElement;
    uint32_t m_element;
    uint32_t m_next = kNone;
    uint32_t m_previous = kNone;
    uint32_t m_offset;
    uint32_t m_length;
};

// An element: its children and attributes in document order, and all character data that stood
// directly inside it, converted to code page 1252 run by run; nothing is trimmed.
class CQVXmlElement : public CQVXmlBase {
public:
    // Appends the element (at the index) as the parent's last child (none: a root).
    CQVXmlElement(TXmlTree* tree, uint32_t name, uint32_t index, CQVXmlElement* parent);

    CQVXmlElement* GetParent() const { return ElementAt(m_parent); }
    CQVXmlElement* GetNextSibling() const { return ElementAt(m_next); }
    CQVXmlElement* GetPreviousSibling() const { return ElementAt(m_previous); }
    CQVXmlElement* GetFirstChild() const { return ElementAt(m_firstChild); }
    CQVXmlElement* GetLastChild() const { return ElementAt(m_lastChild); }
    CQVXmlAttribute* GetFirstAttribute() const { return AttributeAt(m_firstAttribute); }
    CQVXmlAttribute* GetLastAttribute() const { return AttributeAt(m_lastAttribute); }
    int32_t GetChildCount() const { return m_childCount; }
    bool HasChildren() const { return m_firstChild != kNone; }
    bool HasAttributes() const { return m_firstAttribute != kNone; }
    bool IsNamed(std::string_view name) const { return GetName() == name; }

    // The first attribute of the name (exact): its value into value and true; otherwise false and
    // value is left as it was.
    bool FindAttribute(std::string_view name, std::string& value) const;
    std::string GetText() const;
    // Whether the text equals the given one, without building it.
    bool TextEquals(std::string_view text) const;
    bool IsTextEmpty() const { return m_firstRun == kNone; }
    // Appends an already converted run of text.
    void AppendText(std::string_view run);
    // Appends the attribute at the index to the list.
    void AddAttribute(CQVXmlAttribute* attribute, uint32_t index);

private:
    friend class TXmlTree;
    uint32_t m_index;
    uint32_t m_parent = kNone;
    uint32_t m_next = kNone;
    uint32_t m_previous = kNone;
    uint32_t m_firstChild = kNone;
    uint32_t m_lastChild = kNone;
    uint32_t m_firstAttribute = kNone;
    uint32_t m_lastAttribute = kNone;
    int32_t m_childCount = 0;
    // The text as a chain of runs of the tree's character store.
    uint32_t m_firstRun = kNone;
    uint32_t m_lastRun = kNone;
};

// The result of one parse: the root and every node. Nodes, names, texts and values are kept in
// arenas of the tree (blocks of nodes linked by index, one interned string per distinct name, one
// character store), so that a large file costs a few allocations per thousand nodes.
class TXmlTree {
public:
    TXmlTree() = default;
    TXmlTree(const TXmlTree&) = delete;
    TXmlTree& operator=(const TXmlTree&) = delete;

    CQVXmlElement* GetRoot() const { return m_root; }
    size_t GetElementCount() const { return m_elements.size(); }
    size_t GetAttributeCount() const { return m_attributes.size(); }

    // A new element under the parent; the first element without parent becomes the root. Null once
    // the tree is full.
    CQVXmlElement* NewElement(CQVXmlElement* parent, std::string_view name);
    // A new attribute appended to the element's list; null once the tree is full.
    CQVXmlAttribute* NewAttribute(CQVXmlElement* element, std::string_view name, std::string_view value);
    // True once the character store would pass 4 GiB or the nodes 4 G; nothing more is stored then.
    bool IsFull() const { return m_full; }
    // Room for the text of a file of the size, so that the store grows once.
    void Reserve(size_t fileSize);

private:
    friend class CQVXmlBase;
    friend class CQVXmlElement;
    friend class CQVXmlAttribute;
    struct TTextRun {
        uint32_t offset;
        uint32_t length;
        uint32_t next;
    };

    // Nodes in blocks of a fixed count, found by index; the nodes hold only numbers and pointers,
    // so they need no destruction.
    template <class T>
    class TArena {
    public:
        static constexpr uint32_t kShift = 12;
        static constexpr uint32_t kBlock = 1u << kShift;
        template <class... A>
        T* Make(A&&... args) {
            if ((m_count & (kBlock - 1)) == 0) {
                // Left uninitialised: each node is constructed in place when it is made.
                m_blocks.push_back(std::unique_ptr<TStorage[]>(new TStorage[kBlock]));
            }
            T* node = new (&m_blocks.back()[m_count & (kBlock - 1)]) T(std::forward<A>(args)...);
            ++m_count;
            return node;
        }
        T* At(uint32_t index) const {
            return reinterpret_cast<T*>(&m_blocks[index >> kShift][index & (kBlock - 1)]);
        }
        uint32_t size() const { return m_count; }

    private:
        struct TStorage {
            alignas(T) unsigned char bytes[sizeof(T)];
        };
        std::vector<std::unique_ptr<TStorage[]>> m_blocks;
        uint32_t m_count = 0;
    };

    uint32_t Intern(std::string_view name);
    // Appends the characters; false (nothing stored) when the store would pass 4 GiB.
    bool Store(std::string_view text, uint32_t& offset);

    CQVXmlElement* m_root = nullptr;
    TArena<CQVXmlElement> m_elements;
    TArena<CQVXmlAttribute> m_attributes;
    std::unordered_map<std::string, uint32_t> m_nameIndex;
    std::vector<const std::string*> m_names;
    std::string m_chars;
    std::vector<TTextRun> m_runs;
    bool m_full = false;
};

inline const std::string& CQVXmlBase::GetName() const { return *m_tree->m_names[m_name]; }
inline CQVXmlElement* CQVXmlBase::ElementAt(uint32_t index) const {
    return index == kNone ? nullptr : m_tree->m_elements.At(index);
}
inline CQVXmlAttribute* CQVXmlBase::AttributeAt(uint32_t index) const {
    return index == kNone ? nullptr : m_tree->m_attributes.At(index);
}

// Entities the document declares may add this many bytes to it; beyond that the expanded document
// may be no more than kXmlMaxAmplification times the bytes read. A document that needs more, or
// refers to an entity outside itself, is refused.
inline constexpr unsigned long long kXmlEntityAllowance = 64 * 1024;
inline constexpr float kXmlMaxAmplification = 2.0f;

// Reads the file into the tree with expat; true when the whole file was read and is well-formed.
// What was built stays in the tree on failure. No message.
bool ParseXmlFile(TXmlTree& tree, const std::string& path);
// The same over bytes in memory.
bool ParseXmlBuffer(TXmlTree& tree, const char* data, size_t size);
// A run of UTF-8 character data in code page 1252 (a character the code page lacks, also one
// beyond U+FFFF, becomes one "?"), with doubly escaped references resolved once more.
std::string UnescapeXmlText(std::string_view run);
