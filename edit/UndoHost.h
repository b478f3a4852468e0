#pragma once

#include <cstdint>
#include <typeinfo>

class COperation;

// What an atom acts on. Each model layer reaches its own root through an interface of its own
// that the context also implements (a score atom asks for the score's).
class IAtomContext {
public:
    IAtomContext() = default;
    IAtomContext(const IAtomContext&) {}
    IAtomContext& operator=(const IAtomContext&) { return *this; }
    virtual ~IAtomContext() = default;

    // The layer's interface this context implements, or null. Atoms ask at every step: the answer
    // is looked up once and kept (for the last interface asked, which a copy does not take over).
    template <class T>
    T* GetLayerInterface() {
        if (m_layerType != &typeid(T)) {
            m_layerInterface = dynamic_cast<T*>(this);
            m_layerType = &typeid(T);
        }
        return static_cast<T*>(m_layerInterface);
    }

private:
    const std::type_info* m_layerType = nullptr;
    void* m_layerInterface = nullptr;
};

// The document an undo history and its transaction serve, as far as they need it.
class IUndoHost : public IAtomContext {
public:
    // Marks the document as changed since it was saved.
    virtual void SetModifiedFlag(bool modified = true) = 0;
    // One undoable edit (a push, an undo or a redo) happened; autosave counts them.
    virtual void OnUndoableEdit() = 0;
    // An atom or a step of atoms was just applied to the model, whether it found its target or not:
    // when an atom is done, its step undone or redone, or a step rolled back.
    virtual void OnOperationApplied(const COperation& /*operation*/) {}
};
