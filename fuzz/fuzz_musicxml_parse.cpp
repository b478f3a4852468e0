// The XML element tree over any bytes: the parse ends, and every node of what it built (also of a
// refused document) can be walked, with its names, texts and values.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "interchange/musicxml/XmlTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TXmlTree tree;
    ParseXmlBuffer(tree, reinterpret_cast<const char*>(data), size);
    size_t elements = 0;
    size_t characters = 0;
    // Depth first without recursion: the nesting is the input's.
    for (const CQVXmlElement* e = tree.GetRoot(); e != nullptr;) {
        ++elements;
        characters += e->GetName().size() + e->GetText().size();
        for (const CQVXmlAttribute* a = e->GetFirstAttribute(); a != nullptr; a = a->GetNext()) {
            if (a->GetElement() != e) std::abort();
            characters += a->GetName().size() + a->GetValueView().size();
        }
        if (e->GetFirstChild() != nullptr) {
            if (e->GetFirstChild()->GetParent() != e) std::abort();
            e = e->GetFirstChild();
            continue;
        }
        while (e != nullptr && e->GetNextSibling() == nullptr) e = e->GetParent();
        if (e != nullptr) e = e->GetNextSibling();
    }
    if (elements != tree.GetElementCount()) std::abort();
    // Text is never much longer than the input that held it: references shrink, and what the
    // document's entities add is bounded by the parser.
    if (double(characters) > double(kXmlMaxAmplification) * double(size) + double(kXmlEntityAllowance) + 64) std::abort();
    return 0;
}
