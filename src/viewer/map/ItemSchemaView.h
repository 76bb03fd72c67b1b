// Views of the configuration itself: items as labelled nodes of a network, and as links either the step from an
// item to its sub-items or to its suppliers.
#pragma once

#include "core/actors/InterestPtr.h"
#include "core/values/Shapes.h"
#include "viewer/map/GraphDataView.h"

#include <span>
#include <string>
#include <vector>

namespace kel {

class AbstrUnit;
class TreeItem;

enum class SchemaRelation { SubItems, Suppliers, Expression };

/// The schema of some root items, depth first from each root in turn. A node lies 80 columns right of the node
/// that reached it, on its row when it is the first child, else 5 rows below the rows used so far. Positions are
/// 32-bit, so large schemas keep their places. Link k - r - 1 reached node k, written under root r.
struct SchemaNetwork {
    std::vector<const TreeItem*> items;
    std::vector<IPoint> locations;
    std::vector<std::string> names;
    std::vector<UInt32> from, to;
};

/// Sub-items include hidden ones; suppliers are the tree items that an item's visit presents, each shown once per
/// build under the first item that reached it (roots are not counted as met). Expressions build nothing.
SchemaNetwork BuildSchemaNetwork(std::span<const TreeItem* const> roots, SchemaRelation relation);

/// A map view of one network layer whose nodes, labels and links are items that the view makes below its
/// context: "Schema/Nodes" with Location and LabelText, and "Schema/Links" with F1 and F2.
class ItemSchemaView : public GraphDataView {
public:
    /// Styles 9 and 12 show suppliers, 10 and 11 sub-items, 13 the expression (nothing); 9 and 10 also bring the
    /// roots up to date while they are shown, and zoom to all when that is done.
    ItemSchemaView(TreeItem* context, UInt32 style);
    ~ItemSchemaView() override;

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

    const SchemaNetwork& GetNetwork() const { return m_Network; }
    const AbstrUnit* GetNodes() const { return m_Nodes; }

private:
    void WriteNetwork();

    UInt32 m_Style;
    std::vector<InterestPtr<const TreeItem>> m_Roots;
    SchemaNetwork m_Network;
    InterestPtr<const TreeItem> m_UpdateInterest;
    bool m_ZoomPending = false;
    AbstrUnit* m_Nodes = nullptr;
    AbstrUnit* m_Links = nullptr;
    AbstrDataItem* m_Location = nullptr;
    AbstrDataItem* m_LabelText = nullptr;
    AbstrDataItem* m_F1 = nullptr;
    AbstrDataItem* m_F2 = nullptr;
};

} // namespace kel
