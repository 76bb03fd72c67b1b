#include "viewer/map/ItemSchemaView.h"

#include "core/actors/Actor.h"
#include "core/errors/DebugStream.h"
#include "core/text/SharedStr.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/items/notify/ItemUpdate.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/FontCache.h"
#include "viewer/map/LayerInfo.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/themes/Theme.h"

#include <QFontMetricsF>

#include <cfloat>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_set>

namespace kel {
namespace {

constexpr Int32 c_ColumnStep = 80;
constexpr Int32 c_RowStep = 5;
/// Pixels kept free between the labels of neighbouring nodes.
constexpr int c_LabelGap = 4;

/// Item names match without regard to case. A label gives the name as the script spells it; a desktop stored before
/// may hold the spelling in which the process first met the name.
bool SameName(const char* a, const char* b) {
    return CompareCaseInsensitive(a, std::strlen(a), b, std::strlen(b)) == 0;
}

/// Hands every supplier that an item's visit presents to the function, and always lets the visit go on.
template <typename F>
using RecurseTreeItem = DerivedProcVisitor<F>;

/// One build: the cursor where the next node goes and the root being written; nodes are numbered in the order
/// they are written.
class SchemaBuildState {
public:
    using ChildrenOf = std::function<void(const TreeItem*, const std::function<void(const TreeItem*)>&)>;
    SchemaBuildState(SchemaNetwork& network, const ChildrenOf& children) : m_Network(network), m_Children(children) {}

    void AddRoot(const TreeItem* root, UInt32 rootIndex) {
        m_RootIndex = rootIndex;
        const UInt32 node = NodeCount();
        AddNode(root);
        m_Cursor.second += c_ColumnStep;
        m_Children(root, [&](const TreeItem* child) { AddChild(child, node); });
        m_Cursor.second -= c_ColumnStep;
        m_Cursor.first -= c_RowStep;
    }

private:
    UInt32 NodeCount() const { return UInt32(m_Network.items.size()); }
    void AddNode(const TreeItem* item) {
        m_Network.items.push_back(item);
        m_Network.locations.push_back(m_Cursor);
        m_Network.names.push_back(item->GetName());
    }
    void AddChild(const TreeItem* item, UInt32 parent) {
        const UInt32 k = NodeCount();
        AddNode(item);
        m_Cursor.second += c_ColumnStep;
        m_Children(item, [&](const TreeItem* child) { AddChild(child, k); });
        m_Cursor.second -= c_ColumnStep;
        const std::size_t link = k - m_RootIndex - 1;
        if (m_Network.from.size() <= link) {
            m_Network.from.resize(link + 1);
            m_Network.to.resize(link + 1);
        }
        m_Network.from[link] = parent;
        m_Network.to[link] = k;
        m_Cursor.first -= c_RowStep;
    }

    SchemaNetwork& m_Network;
    const ChildrenOf& m_Children;
    IPoint m_Cursor{0, 0};
    UInt32 m_RootIndex = 0;
};

/// The room that the label and the symbol of a node take at a scale, as the network layer draws them: the width
/// of the widest label and the height that the tallest label or symbol needs around its node, in pixels. Labels
/// are measured once per font height.
class NodeRoom {
public:
    NodeRoom(const FeatureLayer& layer, const std::vector<std::string>& names) : m_Layer(layer), m_Names(names) {}

    QSizeF At(double pixelsPerWorldUnit) {
        const SizeT n = SizeT(m_Names.size());
        const FontSpec label = Tallest(m_Layer.MakeLabelFontCache(n, pixelsPerWorldUnit, 1).Specs());
        const FontSpec symbol = Tallest(m_Layer.MakeSymbolFontCache(n, pixelsPerWorldUnit, 1).Specs());
        const auto [width, height] = LabelsOf(label);
        return {std::max(width, double(symbol.height)), std::max(height, double(symbol.height))};
    }

private:
    static FontSpec Tallest(const std::vector<FontSpec>& specs) {
        FontSpec tallest;
        for (const FontSpec& spec : specs)
            if (spec.height > tallest.height)
                tallest = spec;
        return tallest;
    }
    std::pair<double, double> LabelsOf(const FontSpec& spec) {
        if (spec.height == 0)
            return {0, 0};
        auto [it, added] = m_Measured.try_emplace(spec.height);
        if (added) {
            const std::optional<QFont> font = CreateFonts({spec}).front();
            const QFontMetricsF metrics(*font);
            double widest = 0;
            for (const std::string& name : m_Names)
                widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(name)));
            // A label stands on its node, its baseline through it: it reaches its ascent above the node and its
            // descent below. The nodes are centred in the port, so the room is the ascent on either side.
            it->second = {widest, 2 * metrics.ascent()};
        }
        return it->second;
    }

    const FeatureLayer& m_Layer;
    const std::vector<std::string>& m_Names;
    std::map<Int32, std::pair<double, double>> m_Measured;
};

template <typename T>
AbstrDataItem* MakeAttr(TreeItem* parent, const char* name, const AbstrUnit* domain, const AbstrUnit* values) {
    return CreateDataItem(parent, TokenID(name), domain, values);
}

template <typename T, typename V>
void WriteValues(AbstrDataItem* item, const std::vector<V>& values) {
    DataWriteLock lock(item, DwlType::NewPrimaryData);
    auto* array = debug_valcast<T>(lock.operator->());
    for (SizeT i = 0; i < SizeT(values.size()); ++i)
        array->SetIndexedValue(i, T(values[i]));
    lock.Commit();
}

} // namespace

ItemSchemaController::~ItemSchemaController() = default;

void ItemSchemaController::AddRoot(const TreeItem* item) {
    m_Roots.emplace_back(item);
}

void ItemSchemaController::TakeBackLastRoot() {
    if (m_Roots.empty())
        return;
    m_Roots.pop_back();
    BuildNetwork();
}

void ItemSchemaController::LayOut(const ChildrenOf& children) {
    m_Network = {};
    SchemaBuildState state(m_Network, children);
    for (UInt32 r = 0; r < UInt32(m_Roots.size()); ++r)
        state.AddRoot(m_Roots[r].get(), r);
}

void SubItemSchemaController::BuildNetwork() {
    LayOut([](const TreeItem* item, const std::function<void(const TreeItem*)>& add) {
        for (const TreeItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            add(sub);
    });
}

void SupplierSchemaController::BuildNetwork() {
    // Each supplier once per build: later meetings give no node; actors that are no items give none. A supplier
    // is written with its own suppliers as soon as it is met, so that one that several items share shows under the
    // first item that the depth-first visit reaches it through.
    std::unordered_set<const Actor*> met;
    LayOut([&met](const TreeItem* item, const std::function<void(const TreeItem*)>& add) {
        RecurseTreeItem visitor([&](const Actor* actor) {
            if (!met.insert(actor).second)
                return;
            if (auto* supplier = dynamic_cast<const TreeItem*>(actor))
                add(supplier);
        });
        item->VisitSuppliers(visitor);
    });
}

std::unique_ptr<ItemSchemaController> CreateSchemaController(UInt32 style) {
    switch (style) {
    case ItemSchemaView::SuppliersUpdated:
    case ItemSchemaView::Suppliers: return std::make_unique<SupplierSchemaController>();
    case ItemSchemaView::TreeUpdated:
    case ItemSchemaView::Tree: return std::make_unique<SubItemSchemaController>();
    default: return std::make_unique<ExprSchemaController>();
    }
}

namespace {
constexpr const char* c_RootsName = "SchemaRoots";
constexpr const char* c_SchemaName = "Schema";

/// Held from the moment each is made: below an item that the client gave back, the tree holds none of them.
struct NetworkItems {
    SharedPtr<AbstrUnit> nodes, links;
    SharedPtr<AbstrDataItem> location, labelText, f1, f2;
};

/// The view's network items below its context, made on first use. They are the program's own: a desktop does not
/// store them, the view builds them from its roots each time.
NetworkItems MakeNetworkItems(TreeItem* context) {
    MakeEndoLock endogenous;
    const SharedPtr<TreeItem> schema = context->CreateItem(c_SchemaName);
    const bool hadNodes = schema->GetSubTreeItemByID(TokenID("Nodes")) != nullptr;
    const bool hadLinks = schema->GetSubTreeItemByID(TokenID("Links")) != nullptr;
    NetworkItems made{};
    made.nodes = Unit<UInt32>::GetStaticClass()->CreateUnit(schema.get(), TokenID("Nodes"));
    made.links = Unit<UInt32>::GetStaticClass()->CreateUnit(schema.get(), TokenID("Links"));
    // New ones are empty until the roots are built. Those that stand keep their counts until the network is written:
    // another view below the item shows them, and a network that an older desktop stored keeps its count until it
    // is read.
    if (!hadNodes && made.nodes->IsEndogenous())
        made.nodes->SetCount(0);
    if (!hadLinks && made.links->IsEndogenous())
        made.links->SetCount(0);
    AbstrUnit* nodes = made.nodes.get();
    AbstrUnit* links = made.links.get();
    // Positions in double: large schemas go far beyond 16-bit coordinates.
    made.location = MakeAttr<DPoint>(nodes, "Location", nodes, Unit<DPoint>::GetStaticClass()->CreateDefault());
    made.labelText = MakeAttr<SharedStr>(nodes, "LabelText", nodes, Unit<SharedStr>::GetStaticClass()->CreateDefault());
    made.f1 = MakeAttr<UInt32>(links, "F1", links, nodes);
    made.f2 = MakeAttr<UInt32>(links, "F2", links, nodes);
    for (AbstrDataItem* item : {made.location.get(), made.labelText.get(), made.f1.get(), made.f2.get()})
        item->DisableStorage(true);
    return made;
}

/// The items are there before the view's stored layers load, so that a stored layer of nodes finds them again.
TreeItem* WithNetworkItems(TreeItem* context) {
    MakeNetworkItems(context);
    return context;
}
} // namespace

ItemSchemaView* ItemSchemaView::Create(TreeItem* context, UInt32 style, bool store) {
    const bool hadSchema = context->GetSubTreeItemByID(TokenID(c_SchemaName)) != nullptr;
    try {
        return new ItemSchemaView(context, style, store);
    } catch (...) {
        if (!hadSchema)
            if (TreeItem* schema = context->GetSubTreeItemByID(TokenID(c_SchemaName)))
                schema->EnableAutoDelete();
        throw;
    }
}

ItemSchemaView::ItemSchemaView(TreeItem* context, UInt32 style, bool store)
    : GraphDataView(WithNetworkItems(context), store), m_Style(style), m_Controller(CreateSchemaController(style)) {
    const NetworkItems network = MakeNetworkItems(context);
    m_Nodes = network.nodes;
    m_Links = network.links;
    m_Location = network.location;
    m_LabelText = network.labelText;
    m_F1 = network.f1;
    m_F2 = network.f2;
    // A map whose stored layers lie in another world takes no network: that is refused before the network, which
    // another view below the item may show, is written over.
    if (const AbstrUnit* world = GetViewPort().GetWorldCrdUnit();
        !HasNodeLayer() && world && world != GetLayerInfo(m_Location.get()).worldCrdUnit)
        m_Location->throwItemError("The item's coordinates are of another world unit than those of the map");
    const bool storedNetwork = !store && !m_Nodes->IsEndogenous() && !context->GetSubTreeItemByID(TokenID(c_RootsName));
    const std::vector<const TreeItem*> roots = store           ? std::vector<const TreeItem*>()
                                               : storedNetwork ? RootsOfStoredNetwork()
                                                               : StoredRoots();
    for (const TreeItem* root : roots)
        m_Controller->AddRoot(root);
    WriteNetwork();
    if (storedNetwork)
        StoreRoots();
    // A stored view keeps the region it was stored with.
    m_ZoomPending = false;
    // The nodes, their names and both ends of the links make one network layer. The view sets the labels itself:
    // the nodes have no map item through which a map would find their geometry.
    if (!HasNodeLayer()) {
        GraphDataView::AddItem(m_Location.get());
        for (const AbstrDataItem* item : {m_F1.get(), m_F2.get()})
            GraphDataView::AddItem(item);
    }
    if (auto* nodes = dynamic_cast<FeatureLayer*>(GetViewPort().GetLayerSet().GetLayer(0))) {
        nodes->SetTheme(std::make_shared<Theme>(AspectNr::LabelText, m_LabelText.get()));
        nodes->SetGroupHidden(AspectGroup::Label, false);
    }
}

bool ItemSchemaView::HasNodeLayer() const {
    const LayerSet& layers = GetViewPort().GetLayerSet();
    const auto* nodes = layers.NrEntries() ? dynamic_cast<const FeatureLayer*>(layers.GetLayer(0)) : nullptr;
    return nodes && nodes->GetFeatureAttr() == m_Location.get();
}

void ItemSchemaView::StoreRoots() {
    TreeItem* context = GetContext();
    if (!context)
        return;
    TreeItem* stored = context->CreateItem(c_RootsName);
    const auto& roots = m_Controller->GetRoots();
    for (std::size_t i = 0; i != roots.size(); ++i)
        SetDialogDataRef(stored->CreateItem(mySSPrintF("Root%d", int(i)).c_str()), roots[i].get());
}

std::vector<const TreeItem*> ItemSchemaView::StoredRoots() const {
    std::vector<const TreeItem*> roots;
    const TreeItem* context = GetContext();
    const TreeItem* stored = context ? context->GetSubTreeItemByID(TokenID(c_RootsName)) : nullptr;
    if (!stored)
        return roots;
    for (int i = 0;; ++i) {
        const TreeItem* holder = stored->GetSubTreeItemByID(TokenID(mySSPrintF("Root%d", i).c_str()));
        if (!holder)
            break;
        // A root that went from the configuration is left out; the others keep their order.
        if (const TreeItem* root = GetDialogDataRef(holder))
            roots.push_back(root);
    }
    return roots;
}

std::vector<const TreeItem*> ItemSchemaView::RootsOfStoredNetwork() const {
    // The stored nodes: names, and the parent of each node that a link reaches; the others are roots.
    std::vector<SharedStr> names;
    std::vector<std::optional<UInt32>> parents;
    try {
        const SizeT nodes = m_Nodes->GetCount(), links = m_Links->GetCount();
        PreparedDataReadLock labels(m_LabelText.get(), true), from(m_F1.get(), true), to(m_F2.get(), true);
        parents.resize(nodes);
        for (SizeT i = 0; i != nodes; ++i)
            names.push_back(m_LabelText->GetRefObj()->GetValueAsSharedStr(i));
        for (SizeT j = 0; j != links; ++j) {
            const UInt32 child = m_F2->GetRefObj()->GetValueAsUInt32(j);
            if (child < nodes)
                parents[child] = m_F1->GetRefObj()->GetValueAsUInt32(j);
        }
    } catch (const std::exception& e) {
        reportF(SeverityTypeID::ST_Warning, "The schema %s shows no items: its stored nodes could not be read: %s",
                GetContext()->GetFullNameAsSpelt().c_str(), e.what());
        return {};
    }
    const TreeItem* top = GetContext();
    while (top->GetTreeParent())
        top = top->GetTreeParent();
    // The desktops themselves give no roots.
    const TreeItem* desktops = GetContext();
    while (desktops != top && desktops->GetTreeParent() != top)
        desktops = desktops->GetTreeParent();

    std::vector<const TreeItem*> roots;
    SharedStr missed;
    for (SizeT start = 0; start != SizeT(names.size());) {
        SizeT end = start + 1;
        while (end != SizeT(names.size()) && parents[end])
            ++end;
        const TreeItem* found = nullptr;
        int matches = 0;
        for (const TreeItem* item = top->WalkConstSubTree(nullptr); item; item = top->WalkConstSubTree(item)) {
            if (item == desktops) {
                // Skip the desktops' sub-tree: the walk goes on after its last item.
                const TreeItem* last = item;
                while (const TreeItem* sub = last->_GetLastSubItem())
                    last = sub;
                item = last;
                continue;
            }
            if (!SameName(item->GetName(), names[start].c_str()))
                continue;
            std::unique_ptr<ItemSchemaController> one = CreateSchemaController(m_Style);
            one->AddRoot(item);
            one->BuildNetwork();
            const SchemaNetwork& net = one->GetNetwork();
            bool same = net.items.size() == end - start;
            for (SizeT k = 0; same && k != end - start; ++k)
                same = SameName(net.names[k].c_str(), names[start + k].c_str());
            for (SizeT j = 0; same && j != SizeT(net.to.size()); ++j)
                same = parents[start + net.to[j]] == start + net.from[j];
            if (same && ++matches == 1)
                found = item;
        }
        if (matches == 1)
            roots.push_back(found);
        else
            missed += mySSPrintF("%s%s", missed.empty() ? "" : ", ", names[start].c_str());
        start = end;
    }
    if (!missed.empty())
        reportF(SeverityTypeID::ST_Warning,
                "The schema %s was stored without its items; the configuration has no single item that gives the "
                "stored nodes of %s: add it to the schema again",
                GetContext()->GetFullNameAsSpelt().c_str(), missed.c_str());
    return roots;
}

ItemSchemaView::~ItemSchemaView() = default;

bool ItemSchemaView::AddItem(const AbstrDataItem* item) {
    return AddRoot(item);
}

bool ItemSchemaView::AddRoot(const TreeItem* item) {
    if (!item)
        return false;
    // The root is stored once the network that shows it is written: a network that cannot be written, as while a
    // client reads it, refuses the root, and the schema goes on showing the roots it had.
    m_Controller->AddRoot(item);
    try {
        WriteNetwork();
    } catch (...) {
        m_Controller->TakeBackLastRoot();
        throw;
    }
    StoreRoots();
    // Only the styles that update their roots zoom by themselves, once that is done.
    m_ZoomPending = true;
    InvalidateAll();
    return true;
}

void ItemSchemaView::WriteNetwork() {
    MakeEndoLock endogenous;
    m_Controller->BuildNetwork();
    const SchemaNetwork& network = m_Controller->GetNetwork();
    // Nothing is written while any of the network is read, or written by a client: a network written in part would
    // not hang together. Under a client's write lock the view's writes would nest and keep the old sizes.
    for (const AbstrDataItem* item : {m_Location.get(), m_LabelText.get(), m_F1.get(), m_F2.get()}) {
        RefuseWriteWhileRead(item);
        if (const std::int32_t writers = -item->GetLockCount(); writers > 0)
            item->throwItemErrorF("Cannot obtain a %s Lock because there %s %d %s Lock%s on this data", "Write",
                                  writers == 1 ? "is" : "are", writers, "Write", writers == 1 ? "" : "s");
    }
    static_cast<Unit<UInt32>*>(m_Nodes.get())->SetCount(SizeT(network.items.size()));
    static_cast<Unit<UInt32>*>(m_Links.get())->SetCount(SizeT(network.from.size()));
    std::vector<DPoint> locations;
    locations.reserve(network.locations.size());
    for (const IPoint& p : network.locations)
        locations.emplace_back(p.first, p.second);
    WriteValues<DPoint>(m_Location.get(), locations);
    std::vector<SharedStr> names;
    names.reserve(network.names.size());
    for (const std::string& n : network.names)
        names.emplace_back(n.c_str());
    WriteValues<SharedStr>(m_LabelText.get(), names);
    WriteValues<UInt32>(m_F1.get(), network.from);
    WriteValues<UInt32>(m_F2.get(), network.to);
}

bool ItemSchemaView::FollowTree() {
    // The items under the roots, or what they use, may change while the view is open: a sub-item is deleted,
    // pasted or renamed, a rule is applied. A build of the same roots tells whether the network shows them still.
    std::unique_ptr<ItemSchemaController> fresh = CreateSchemaController(m_Style);
    for (const auto& root : m_Controller->GetRoots())
        fresh->AddRoot(root.get());
    fresh->BuildNetwork();
    const SchemaNetwork &now = fresh->GetNetwork(), &shown = m_Controller->GetNetwork();
    if (now.items == shown.items && now.names == shown.names && now.from == shown.from && now.to == shown.to)
        return false;
    WriteNetwork();
    InvalidateAll();
    return true;
}

bool ItemSchemaView::UpdateView() {
    FollowTree();
    // A port that has no region yet starts with all nodes in sight, as a map starts with its layers, so that the
    // root shows whole and not at the port's corner; after that only the styles that update zoom by themselves.
    if (!GetViewPort().HasROI())
        ZoomToNodes();
    if (!GraphDataView::UpdateView())
        return false;
    // The schemas that do not update their roots never zoom by themselves: the user zooms to all of them.
    if (m_Style != SuppliersUpdated && m_Style != TreeUpdated)
        return true;
    const auto& roots = m_Controller->GetRoots();
    for (std::size_t i = 0; i != roots.size(); ++i) {
        const TreeItem* root = roots[i].get();
        const bool done = m_Style == SuppliersUpdated ? ItemUpdateImpl(root, "UpdateItem", m_UpdateInterest)
                                                      : TreeUpdateImpl(root, "UpdateTree", m_UpdateInterest);
        if (!done)
            return false; // suspended: the next idle pass goes on
        if (i == m_RootsTold) {
            ++m_RootsTold;
            TellFailures(root);
        }
    }
    // A port without a size yet zooms once it has one.
    if (m_ZoomPending && ZoomToNodes())
        m_ZoomPending = false;
    return true;
}

void ItemSchemaView::TellFailures(const TreeItem* root) const {
    // A tree of many failed items names the first few: the others mostly fail for the same reason.
    constexpr int c_MaxNamed = 5;
    SharedStr text;
    int failed = 0;
    auto tell = [&](const TreeItem* item) {
        if (!item->IsFailed())
            return;
        if (++failed <= c_MaxNamed)
            text += mySSPrintF("%s%s Failed because: \n%s", failed == 1 ? "" : "\n\n", item->GetSourceName(),
                               item->GetFailReason());
    };
    if (m_Style == SuppliersUpdated)
        tell(root);
    else
        for (const TreeItem* walk = root->WalkConstSubTree(nullptr); walk; walk = root->WalkConstSubTree(walk))
            tell(walk);
    if (failed > c_MaxNamed)
        text += mySSPrintF("\n\nand %d more failed items below %s", failed - c_MaxNamed,
                           root->GetFullNameAsSpelt().c_str());
    if (failed)
        reportD(SeverityTypeID::ST_DispError, text.c_str());
}

bool ItemSchemaView::OnCommand(ToolButtonID id) {
    if (id != ToolButtonID::ZoomAllLayers || GetNetwork().items.empty())
        return GraphDataView::OnCommand(id);
    ZoomToNodes();
    return true;
}

bool ItemSchemaView::ZoomToNodes() {
    ViewPort& port = GetViewPort();
    const QRect area = port.GetAbsDeviceRect();
    const auto* layer = dynamic_cast<const FeatureLayer*>(port.GetLayerSet().GetLayer(0));
    const SchemaNetwork& network = GetNetwork();
    if (network.items.empty() || area.isEmpty() || !layer)
        return false;
    Range<DPoint> nodes{{DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX}};
    for (const IPoint& p : network.locations) {
        nodes.first = {std::min(nodes.first.first, double(p.first)), std::min(nodes.first.second, double(p.second))};
        nodes.second = {std::max(nodes.second.first, double(p.first)), std::max(nodes.second.second, double(p.second))};
    }
    // A single row or depth is given the room of a neighbouring one, so that its labels keep apart from those
    // that a larger schema would put there.
    const double rows = std::max(nodes.second.first - nodes.first.first, double(c_RowStep));
    const double cols = std::max(nodes.second.second - nodes.first.second, double(c_ColumnStep));
    // The labels are centred across their nodes and grow with the scale, as do the symbols: at a scale the nodes
    // take their extent times the scale, and the labels and symbols at the outer nodes half their room beyond that.
    NodeRoom room(*layer, network.names);
    auto fits = [&](double scale) {
        const QSizeF r = room.At(scale);
        return cols * scale + r.width() + c_LabelGap <= area.width() &&
               rows * scale + r.height() + c_LabelGap <= area.height();
    };
    double scale = std::min(area.width() / cols, area.height() / rows);
    if (fits(0)) {
        // The largest scale at which everything fits, within a thousandth.
        double low = 0, high = scale;
        while (high - low > high * 1e-3) {
            const double mid = 0.5 * (low + high);
            (fits(mid) ? low : high) = mid;
        }
        scale = low;
    }
    // Else the labels are wider than the port at any scale: at least all nodes show, and the user zooms in.
    if (!(scale > 0))
        return false;
    const DPoint window(area.height() / scale, area.width() / scale);
    const double top = 0.5 * (nodes.first.first + nodes.second.first + window.first);
    const double left = 0.5 * (nodes.first.second + nodes.second.second - window.second);
    port.SetROI({{top - window.first, left}, {top, left + window.second}});
    return true;
}

} // namespace kel
