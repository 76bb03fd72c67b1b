// A container that a rule fills again: what the earlier fill made and the new one does not make goes.
#pragma once

#include "core/errors/DebugStream.h"
#include "core/objects/SharedPtr.h"
#include "tree/items/TreeItem.h"

#include <unordered_set>
#include <vector>

namespace kel {

/// Taken when a rule starts to fill its container. The items that an earlier fill made (endogenous sub-items) and
/// that this fill makes again stay, so that whoever holds them keeps an item that follows the rule. Those of names,
/// counts or templates that the rule no longer gives lose their hold once the fill has completed: they would not be
/// there after the model was loaded again. Items that a client added to the container are not the rule's and stay.
class RefilledContainer {
public:
    explicit RefilledContainer(TreeItem* container) {
        for (TreeItem* sub = container->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
            if (sub->IsEndogenous())
                m_Before.emplace_back(sub);
    }
    RefilledContainer(const RefilledContainer&) = delete;
    RefilledContainer& operator=(const RefilledContainer&) = delete;

    /// Notes a direct sub-item that this fill made or made again, and passes it on.
    TreeItem* Made(TreeItem* item) {
        if (item)
            m_Made.insert(item);
        return item;
    }

    /// After a fill that completed: the earlier items that it did not make again are let go. A failed fill leaves
    /// everything as it was. An earlier item below which a client made items of its own stays with them, as it
    /// stood, and is saved with them: let go, it would take them along without a word.
    void Completed() {
        for (const SharedPtr<TreeItem>& item : m_Before) {
            if (m_Made.contains(item.get()))
                continue;
            if (const TreeItem* own = FirstItemOfClient(item.get())) {
                reportF(SeverityTypeID::ST_Warning,
                        "%s is no longer made by the rule of its container, and stays as it was, as it holds %s, "
                        "which was made below it",
                        item->GetFullNameAsSpelt().c_str(), own->GetFullNameAsSpelt().c_str());
                continue;
            }
            item->EnableAutoDelete();
        }
        m_Before.clear();
    }

private:
    /// The first item below the made item that is not the rule's: one that a client made there; null when none is.
    static const TreeItem* FirstItemOfClient(const TreeItem* made) {
        for (const TreeItem* below = made->WalkSubTree(made); below; below = made->WalkSubTree(below))
            if (!below->IsEndogenous())
                return below;
        return nullptr;
    }

    // Held while the fill runs, so that an item that loses its last other holder meanwhile is still there to compare.
    std::vector<SharedPtr<TreeItem>> m_Before;
    std::unordered_set<const TreeItem*> m_Made;
};

} // namespace kel
