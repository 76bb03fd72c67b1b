// Views of the configuration itself: items as labelled nodes of a network, and as links either the step from an
// item to its sub-items or to its suppliers.
#pragma once

#include "core/actors/InterestPtr.h"
#include "core/objects/SharedPtr.h"
#include "core/values/Shapes.h"
#include "viewer/map/GraphDataView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kel {

class AbstrUnit;
class TreeItem;

/// The schema of some root items, depth first from each root in turn. A node lies 80 columns right of the node
/// that reached it, on its row when it is the first child, else 5 rows below the rows used so far. Positions are
/// 32-bit, so large schemas keep their places. Link k - r - 1 reached node k, written under root r.
struct SchemaNetwork {
    std::vector<const TreeItem*> items;
    std::vector<IPoint> locations;
    std::vector<std::string> names;
    std::vector<UInt32> from, to;
};

/// Turns the items added to a schema view into its network, by one relation between items. Every build starts
/// afresh from all roots in the order they were added, so the nodes of earlier roots keep their numbers.
class ItemSchemaController {
public:
    virtual ~ItemSchemaController();
    /// Appends a root, held with an interest; an item added twice is a root twice.
    void AddRoot(const TreeItem* item);
    /// Takes back the root added last, for an add that was refused; the network is rebuilt without it.
    void TakeBackLastRoot();
    const std::vector<InterestPtr<const TreeItem>>& GetRoots() const { return m_Roots; }
    /// Rebuilds the network from all roots.
    virtual void BuildNetwork() = 0;
    const SchemaNetwork& GetNetwork() const { return m_Network; }

protected:
    /// Hands each child of the item to the function in turn; the function writes the child's whole subtree before
    /// the next child is asked for, so that a child may depend on what was written before it.
    using ChildrenOf = std::function<void(const TreeItem*, const std::function<void(const TreeItem*)>&)>;
    /// Writes the network anew, the children of each item in the order that `children` gives them.
    void LayOut(const ChildrenOf& children);

private:
    std::vector<InterestPtr<const TreeItem>> m_Roots;
    SchemaNetwork m_Network;
};

/// Each item with all its sub-items, hidden ones included.
class SubItemSchemaController final : public ItemSchemaController {
public:
    void BuildNetwork() override;
};

/// Each item with the tree items that its visit of suppliers presents, each shown once per build under the first
/// item that reached it (roots are not counted as met); other suppliers, such as calculators, give no node.
class SupplierSchemaController final : public ItemSchemaController {
public:
    void BuildNetwork() override;
};

/// The expression of an item, which builds nothing.
class ExprSchemaController final : public ItemSchemaController {
public:
    void BuildNetwork() override {}
};

/// The controller of a schema view's style: suppliers for 9 and 12, sub-items for 10 and 11, else the expression.
std::unique_ptr<ItemSchemaController> CreateSchemaController(UInt32 style);

/// A map view of one network layer whose nodes, labels and links are items that the view makes below its
/// context: "Schema/Nodes" with Location and LabelText, and "Schema/Links" with F1 and F2.
class ItemSchemaView : public GraphDataView {
public:
    /// Styles 9 and 12 show suppliers, 10 and 11 sub-items, 13 the expression (nothing); 9 and 10 also bring the
    /// roots up to date while they are shown, and zoom to all when that is done.
    /// A view stored with its desktop (`store` false) comes back with its region and its roots as they were
    /// stored; a new one (`store` true) writes its settings into the context item.
    ItemSchemaView(TreeItem* context, UInt32 style, bool store = true);
    ~ItemSchemaView() override;
    /// A new view as the constructor makes it. One that cannot be made takes back the network items that it made
    /// below its context, so that the refusal leaves the configuration as it was.
    static ItemSchemaView* Create(TreeItem* context, UInt32 style, bool store);

    /// The view styles of schema views.
    enum Style : UInt32 { SuppliersUpdated = 9, TreeUpdated = 10, Tree = 11, Suppliers = 12, Expression = 13 };

    bool CanContain(const AbstrDataItem*) const override { return true; }
    /// Adds a root and builds the network anew; any tree item can be a root.
    bool AddRoot(const TreeItem* item);
    bool AddItem(const AbstrDataItem* item) override;
    bool UpdateView() override;
    /// Zooming to all layers shows all nodes with their labels (ZoomToNodes).
    bool OnCommand(ToolButtonID id) override;
    /// Shows all nodes with their labels and symbols, centred, as large as the port allows with the labels and
    /// symbols in the sizes that the layer draws at that scale, however close that brings the labels of
    /// neighbouring rows; false while the port has no size or there are no nodes.
    bool ZoomToNodes();

    const SchemaNetwork& GetNetwork() const { return m_Controller->GetNetwork(); }
    const AbstrUnit* GetNodes() const { return m_Nodes.get(); }

private:
    void WriteNetwork();
    /// Builds the network anew when the items that it shows changed since it was written; true when it did.
    bool FollowTree();
    /// The roots in the context item, one sub-item of "SchemaRoots" each, so that a stored view shows them again.
    void StoreRoots();
    /// The stored roots that still exist, in their order.
    std::vector<const TreeItem*> StoredRoots() const;
    /// For a desktop that stored the network instead of the roots: the items that give exactly the stored network
    /// of each root, found by the root's name. A root that no item, or more than one, gives is left out and the
    /// user is told.
    std::vector<const TreeItem*> RootsOfStoredNetwork() const;
    /// Whether the layer of the nodes came back with the stored view.
    bool HasNodeLayer() const;
    /// Tells the user, in one error box, which items of an updated root ended failed and why: the root itself for
    /// style 9, the root and its sub-tree for style 10. A user who asked for the update learns of its failure at
    /// once, not first when a view reads the item.
    void TellFailures(const TreeItem* root) const;

    UInt32 m_Style;
    std::unique_ptr<ItemSchemaController> m_Controller;
    InterestPtr<const TreeItem> m_UpdateInterest;
    bool m_ZoomPending = false;
    /// The number of roots, counted from the first, whose update ended and was told.
    std::size_t m_RootsTold = 0;
    /// Held: a client may give the context item back, which lets the tree's holds on the items below it go, while
    /// the view still shows them.
    SharedPtr<AbstrUnit> m_Nodes;
    SharedPtr<AbstrUnit> m_Links;
    SharedPtr<AbstrDataItem> m_Location;
    SharedPtr<AbstrDataItem> m_LabelText;
    SharedPtr<AbstrDataItem> m_F1;
    SharedPtr<AbstrDataItem> m_F2;
};

} // namespace kel
