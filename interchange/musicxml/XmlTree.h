#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

class TXmlTree;

// A node of the element tree: an element or an attribute, named exactly as the parser delivered it
// (UTF-8, namespace prefixes kept). Nodes live in their tree's arena and die with it.
class CQVXmlBase {
public:
    const std::string& GetName() const { return *m_name; }
    TXmlTree* GetTree() const { return m_tree; }

protected:
    CQVXmlBase(TXmlTree* tree, const std::string* name) : m_tree(tree), m_name(name) {}

private:
    TXmlTree* m_tree;
    const std::string* m_name;
};

class CQVXmlElement;

// An attribute: its value as the parser delivered it (UTF-8, references resolved, not converted).
class CQVXmlAttribute : public CQVXmlBase {
public:
    CQVXmlAttribute(TXmlTree* tree, const std::string* name, CQVXmlElement* element, uint32_t offset,
                    uint32_t length);

    std::string GetValue() const { return std::string(GetValueView()); }
    std::string_view GetValueView() const;
    CQVXmlElement* GetElement() const { return m_element; }
    CQVXmlAttribute* GetNext() const { return m_next; }
    CQVXmlAttribute* GetPrevious() const { return m_previous; }

private:
    friend class CQVXmlElement;
    CQVXmlElement* m_element;
    CQVXmlAttribute* m_next = nullptr;
    CQVXmlAttribute* m_previous = nullptr;
    uint32_t m_offset;
    uint32_t m_length;
};

// An element: its children and attributes in document order, and all character data that stood
// directly inside it, converted to code page 1252 piece by piece; nothing is trimmed.
class CQVXmlElement : public CQVXmlBase {
public:
    // Appends the element as the parent's last child (none: a root).
    CQVXmlElement(TXmlTree* tree, const std::string* name, CQVXmlElement* parent);

    CQVXmlElement* GetParent() const { return m_parent; }
    CQVXmlElement* GetNextSibling() const { return m_next; }
    CQVXmlElement* GetPreviousSibling() const { return m_previous; }
    CQVXmlElement* GetFirstChild() const { return m_firstChild; }
    CQVXmlElement* GetLastChild() const { return m_lastChild; }
    CQVXmlAttribute* GetFirstAttribute() const { return m_firstAttribute; }
    CQVXmlAttribute* GetLastAttribute() const { return m_lastAttribute; }
    int32_t GetChildCount() const { return m_childCount; }
    bool HasChildren() const { return m_firstChild != nullptr; }
    bool HasAttributes() const { return m_firstAttribute != nullptr; }
    bool IsNamed(std::string_view name) const { return GetName() == name; }

    // The first attribute of the name (exact): its value into value and true; otherwise false and
    // value is left as it was.
    bool FindAttribute(std::string_view name, std::string& value) const;
    std::string GetText() const;
    // Whether the text equals the given one, without building it.
    bool TextEquals(std::string_view text) const;
    bool IsTextEmpty() const { return m_firstPiece == kNoPiece; }
    // Appends an already converted piece of text.
    void AppendText(std::string_view piece);

    void AddAttribute(CQVXmlAttribute* attribute);

private:
    static constexpr uint32_t kNoPiece = 0xFFFFFFFFu;

    CQVXmlElement* m_parent;
    CQVXmlElement* m_next = nullptr;
    CQVXmlElement* m_previous = nullptr;
    CQVXmlElement* m_firstChild = nullptr;
    CQVXmlElement* m_lastChild = nullptr;
    CQVXmlAttribute* m_firstAttribute = nullptr;
    CQVXmlAttribute* m_lastAttribute = nullptr;
    int32_t m_childCount = 0;
    // The text as a chain of pieces of the tree's character store.
    uint32_t m_firstPiece = kNoPiece;
    uint32_t m_lastPiece = kNoPiece;
};

// The result of one parse: the root and every node. Nodes, names, texts and values are kept in
// arenas of the tree (blocks of nodes, one interned string per distinct name, one character store),
// so that a large file costs a few allocations per thousand nodes.
class TXmlTree {
public:
    TXmlTree() = default;
    TXmlTree(const TXmlTree&) = delete;
    TXmlTree& operator=(const TXmlTree&) = delete;

    CQVXmlElement* GetRoot() const { return m_root; }
    size_t GetElementCount() const { return m_elements.size(); }
    size_t GetAttributeCount() const { return m_attributes.size(); }

    // A new element under the parent; the first element without parent becomes the root.
    CQVXmlElement* NewElement(CQVXmlElement* parent, std::string_view name);
    // A new attribute appended to the element's list; null when the character store is full.
    CQVXmlAttribute* NewAttribute(CQVXmlElement* element, std::string_view name, std::string_view value);
    // False once the character store would pass 4 GiB; nothing is stored then.
    bool IsFull() const { return m_full; }

private:
    friend class CQVXmlElement;
    friend class CQVXmlAttribute;
    struct TPiece {
        uint32_t offset;
        uint32_t length;
        uint32_t next;
    };

    const std::string* Intern(std::string_view name);
    // Appends the characters; false (nothing stored) when the store would pass 4 GiB.
    bool Store(std::string_view text, uint32_t& offset);

    CQVXmlElement* m_root = nullptr;
    // Nodes in blocks of a fixed count; the nodes hold only links, so they need no destruction.
    template <class T>
    class TArena {
    public:
        static constexpr size_t kBlock = 4096;
        template <class... A>
        T* Make(A&&... args) {
            if (m_used == kBlock || m_blocks.empty()) {
                // Left uninitialised: each node is constructed in place when it is made.
                m_blocks.push_back(std::unique_ptr<TStorage[]>(new TStorage[kBlock]));
                m_used = 0;
            }
            ++m_count;
            return new (&m_blocks.back()[m_used++]) T(std::forward<A>(args)...);
        }
        size_t size() const { return m_count; }

    private:
        struct TStorage {
            alignas(T) unsigned char bytes[sizeof(T)];
        };
        std::vector<std::unique_ptr<TStorage[]>> m_blocks;
        size_t m_used = 0;
        size_t m_count = 0;
    };

public:
    // Room for the text of a file of the size, so that the store grows once.
    void Reserve(size_t fileSize);

private:
    TArena<CQVXmlElement> m_elements;
    TArena<CQVXmlAttribute> m_attributes;
    std::unordered_set<std::string> m_names;
    std::string m_chars;
    std::vector<TPiece> m_pieces;
    bool m_full = false;
};

// Reads the file into the tree with expat; true when the whole file was read and is well-formed.
// What was built stays in the tree on failure. No message.
bool ParseXmlFile(TXmlTree& tree, const std::string& path);
// The same over bytes in memory.
bool ParseXmlBuffer(TXmlTree& tree, const char* data, size_t size);
// A run of UTF-8 character data in code page 1252 (a character the code page lacks, also one
// beyond U+FFFF, becomes one "?"), with doubly escaped references resolved once more.
std::string UnescapeXmlText(std::string_view piece);
