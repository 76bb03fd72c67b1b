// The error context that names a tree item and what is being done to it.
#pragma once

#include "core/errors/ContextHandle.h"

namespace kel {

class Class;
class TreeItem;

/// "%s(%d,%d): while in %s(%s: %s)": declaration file, line, column, the operation, the item's full name and its
/// class. Without an item the description is empty and the notification chain is left alone.
class TreeItemContextHandle : public ContextHandle {
public:
    TreeItemContextHandle(const TreeItem* item, const char* operation);
    TreeItemContextHandle(const TreeItem* item, const Class* cls, const char* operation);
    ~TreeItemContextHandle();
    /// The item that the work is for, or null.
    const TreeItem* GetItem() const { return m_Item; }
    /// The item of the calling thread's newest handle of this kind whose item has a name and, when `ultimate` is
    /// given, refers to that item in the end; null when there is none.
    static const TreeItem* FindNamedItem(const TreeItem* ultimate = nullptr);

protected:
    void GenerateDescription() override;

private:
    const char* m_Operation;
    const TreeItem* m_Item;
};

} // namespace kel
