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
/// there after the model was loaded again, so they leave the container at once, also where a rule that named them
/// still holds them: it finds them no more when it looks its names up again. Items that a client added to the container
/// are not the rule's and stay.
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
    /// everything as it was. An earlier item below which a client made items of its own stays with them, and is
    /// saved with them: let go, it would take them along without a word. What the rule made below it goes all the
    /// same, as the saved script does not hold it: the item holds what the script loaded again gives it.
    void Completed() {
        for (const SharedPtr<TreeItem>& item : m_Before) {
            if (m_Made.contains(item.get()))
                continue;
            if (const TreeItem* own = FirstItemOfClient(item.get())) {
                reportF(SeverityTypeID::ST_Warning,
                        "%s is no longer made by the rule of its container, and stays only for %s, which was made "
                        "below it",
                        item->GetFullNameAsSpelt().c_str(), own->GetFullNameAsSpelt().c_str());
                LeaveMadeItemsBelow(item.get());
                continue;
            }
            item->LeaveFill();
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

    /// Lets go of the items that the rule made below an item that stays for the items of a client, but for those
    /// that lead to such items.
    static void LeaveMadeItemsBelow(TreeItem* kept) {
        std::vector<SharedPtr<TreeItem>> made;
        for (TreeItem* sub = kept->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
            if (sub->IsEndogenous())
                made.emplace_back(sub);
        for (const SharedPtr<TreeItem>& sub : made) {
            if (FirstItemOfClient(sub.get()))
                LeaveMadeItemsBelow(sub.get());
            else
                sub->LeaveFill();
        }
    }

    // Held while the fill runs, so that an item that loses its last other holder meanwhile is still there to compare.
    std::vector<SharedPtr<TreeItem>> m_Before;
    std::unordered_set<const TreeItem*> m_Made;
};

} // namespace kel
