#include "tree/calculation/CompoundDC.h"

#include "core/actors/InterestPtr.h"
#include "core/errors/ContextHandle.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "core/text/Format.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/items/TreeItem.h"
#include "tree/items/copy/CopyTreeContext.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kel {

namespace {

std::string PrintSLisp(LispPtr expr) {
    VectorOutStreamBuff buffer;
    {
        FormattedOutStream out(&buffer);
        expr.Print(out);
    }
    return std::string(buffer.view());
}

/// The most instances of one template that may lie inside an instance of it, all of them counted and not only those
/// along one path. A template whose sub-items call it again, directly, through other templates or through a loop,
/// would otherwise make instances inside instances without end, and one that calls itself twice would double their
/// number at every level; a real model nests a template in its own instances a few times at most.
constexpr unsigned c_MaxNestedInstances = 64;

/// Whether the item's rule, as made so far, instantiates the template.
bool IsInstanceOf(const TreeItem* item, const TreeItem* templ) {
    const AbstrCalculator* calculator = item->GetCurrCalculator();
    const DataController* controller = calculator ? calculator->GetCurrDataController() : nullptr;
    return controller && controller->HasTemplSource() && controller->GetTemplSource() == templ;
}

/// The outermost instance of the template among the parents of the item; none when the item lies in none.
const TreeItem* OutermostInstanceAbove(const TreeItem* item, const TreeItem* templ) {
    const TreeItem* outermost = nullptr;
    for (const TreeItem* parent = item->GetTreeParent(); parent; parent = parent->GetTreeParent())
        if (IsInstanceOf(parent, templ))
            outermost = parent;
    return outermost;
}

/// The items directly below the template: those that a call's arguments fill, in order.
std::size_t CountDirectSubItems(const TreeItem* templ) {
    std::size_t count = 0;
    for (const TreeItem* sub = templ->GetFirstSubItem(); sub; sub = sub->GetNextItem())
        ++count;
    return count;
}

/// How many instances of the template lie inside `outer`, up to one more than `most`. Only the items made so far are
/// walked: nothing is made or worked out here.
unsigned CountInstancesInside(const TreeItem* outer, const TreeItem* templ, unsigned most) {
    unsigned count = 0;
    const TreeItem* item = outer->_GetFirstSubItem();
    while (item && count <= most) {
        if (IsInstanceOf(item, templ))
            ++count;
        if (const TreeItem* first = item->_GetFirstSubItem()) {
            item = first;
            continue;
        }
        while (item != outer && !item->GetNextItem())
            item = item->GetTreeParent();
        item = item == outer ? nullptr : item->GetNextItem();
    }
    return count;
}

/// Whether the call lies within the item it copies, that item being no template: the item or one of its sub-items
/// has the call, as made so far, for its rule.
bool IsCalledWithin(const TreeItem* templ, const DataController* call) {
    if (templ->IsTemplate())
        return false;
    for (const TreeItem* item = templ->WalkConstSubTree(nullptr); item; item = templ->WalkConstSubTree(item)) {
        const AbstrCalculator* calculator = item->GetCurrCalculator();
        if (calculator && calculator->GetCurrDataController() == call)
            return true;
    }
    return false;
}

} // namespace

const Class* CompoundDC::GetStaticClass() {
    static Class cls(nullptr, FuncDC::GetStaticClass(), TokenID("CompoundDC"));
    return &cls;
}

const Class* CompoundDC::GetDynamicClass() const {
    return GetStaticClass();
}

TreeItem* CompoundDC::CalcResult(bool) const {
    if (WasFailed())
        return nullptr;
    // The refusal belongs to whoever asked, not to this controller: it is shared by every rule of the same call,
    // and the items whose own rule the call is must still be filled by it.
    std::string expr = PrintSLisp(GetLispRef());
    KelException::throwMsgF("The folowing expression can only be evaluated when directly assigned to a context (a "
                            "TreeItem) for in-place instantiation of its results: \n%s",
                            expr.c_str());
}

TreeItem* CompoundDC::CalcResultInContext(bool, TreeItem* context) const {
    if (context->GetTSF(TSF_DataInMem))
        return context;
    InterestPtr<const CompoundDC> keep(this);

    // The result reference is lent to the context item while the call fills it; what it held comes back
    // untouched, on every path.
    class Lend {
    public:
        Lend(const CompoundDC& dc, TreeItem* context)
            : m_DC(dc), m_Aside(std::move(dc.m_Result)), m_WasOld(dc.IsOld()) {
            dc.m_State.Clear(DRF_Old | DRF_Tmp);
            dc.SetTmp(context);
        }
        ~Lend() {
            m_DC.m_Result = std::move(m_Aside);
            m_DC.m_State.Set(DRF_Old, m_WasOld);
            m_DC.m_State.Clear(DRF_Tmp);
        }
        Lend(const Lend&) = delete;
        Lend& operator=(const Lend&) = delete;

    private:
        const CompoundDC& m_DC;
        SharedPtr<TreeItem> m_Aside;
        bool m_WasOld;
    };

    bool done;
    {
        Lend lend(*this, context);
        bool mustCalc = false;
        done = MakeResult(mustCalc);
    }
    if (!done)
        return nullptr;
    context->Flags().Set(TSF_DataInMem);
    return context;
}

bool CompoundDC::IsForEachTemplHolder() const {
    return GetGroup()->HasPolicy(oper_policy::holds_template) && GetForEachTemplSource();
}

const TreeItem* CompoundDC::GetForEachTemplSource() const {
    const std::span<const DcRefListElem> elems = GetArgs();
    for (arg_index position = 0; position != elems.size(); ++position)
        if (HasAny(GetGroup()->GetArgPolicy(position), oper_arg_policy::template_item))
            return elems[position].m_DC->CalcResult(false);
    return nullptr;
}

// ---- templates

const Class* TemplDC::GetDynamicClass() const {
    static Class cls(nullptr, CompoundDC::GetStaticClass(), TokenID("TemplDC"));
    return &cls;
}

const TreeItem* TemplDC::FindTemplSource() const {
    const TreeItem* root = GetSessionRoot();
    return root ? root->FindItem(GetLispRef().Left().GetSymbId()) : nullptr;
}

const TreeItem* TemplDC::GetTemplSource() const {
    if (const TreeItem* templ = FindTemplSource())
        return templ;
    throwErrorF("TemplateOperator", "Cannot find template with the name '%s'\n",
                GetLispRef().Left().GetSymbId().GetStr());
}

const Class* TemplDC::GetResultClass() const {
    return GetTemplSource()->GetDynamicObjClass();
}

SharedStr TemplDC::NameNote() const {
    const TreeItem* templ = FindTemplSource();
    if (!templ || templ->IsTemplate())
        return SharedStr();
    return mySSPrintF("no operator is named %s (in any letter case), so the call of that name copies the item %s "
                      "as a template",
                      templ->GetName(), templ->GetFullNameAsSpelt().c_str());
}

bool TemplDC::MakeResult(bool&) const {
    DataControllerContextHandle context(this);
    // A call of an item that is no template is mostly a misspelt operator: its errors say what the name was taken for.
    const SharedStr note = NameNote();
    std::optional<SharedStrContextHandle> named;
    if (!note.empty())
        named.emplace(note);
    Instantiate(*this, GetTemplSource(), GetArgs());
    return true;
}

namespace {

/// The direct sub-items that an earlier instantiation copied from the template and that the template no longer has
/// lose their hold and leave the instance, as a load of the changed model would not make them; they go when nothing
/// else holds them. Items
/// that a client added to the instance are not the copy's and stay.
void LetGoOfItemsNoLongerInTemplate(TreeItem* instance, const TreeItem* templ) {
    std::vector<SharedPtr<TreeItem>> gone;
    for (TreeItem* sub = instance->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
        if (sub->IsEndogenous() && !templ->GetSubTreeItemByID(sub->GetID()))
            gone.emplace_back(sub);
    for (const SharedPtr<TreeItem>& item : gone)
        item->LeaveFill();
}

} // namespace

void TemplDC::Instantiate(const TreeItemDualRef& holder, const TreeItem* templ, std::span<const DcRefListElem> args) {
    TreeItem* dest = holder.GetOld();
    if (!dest)
        throwErrorF("TemplateOperator", "Cannot instantiate template %s without an item to fill",
                    templ->GetFullNameAsSpelt().c_str());
    // A call of a unit's name reads like a conversion of values to that unit, but it is a copy of the unit, which a
    // data item cannot take.
    if (templ->IsUnit() && dest->IsDataItem())
        throwErrorF("TemplateOperator",
                    "%s is a unit: a call of its name instantiates it as a template, which the data item %s cannot "
                    "hold; values are converted to a unit with value(values, %s)",
                    templ->GetFullNameAsSpelt().c_str(), dest->GetFullNameAsSpelt().c_str(), templ->GetName());
    if (const TreeItem* outer = OutermostInstanceAbove(dest, templ);
        outer && CountInstancesInside(outer, templ, c_MaxNestedInstances) > c_MaxNestedInstances)
        throwErrorF("TemplateOperator",
                    "Recursive instantiation of template %s: its instances call it again, more than %u times inside "
                    "one another",
                    templ->GetFullNameAsSpelt().c_str(), c_MaxNestedInstances);
    // The direct sub-items of the template take the arguments in their order; an argument beyond the last of them
    // would have nowhere to go, and the call almost surely means something that the template does not do.
    if (const std::size_t takers = CountDirectSubItems(templ); args.size() > takers)
        throwErrorF("TemplateOperator",
                    "Template %s takes at most %u arguments, one for each of its items, but the "
                    "call gives %u",
                    templ->GetFullNameAsSpelt().c_str(), unsigned(takers), unsigned(args.size()));
    CopyTreeContext copy(dest, templ, "", templ->IsTemplate() ? DCM_InstantiateEndogenous : DCM_Instantiate, args);
    holder.SetNew(copy.Apply());
    LetGoOfItemsNoLongerInTemplate(dest, templ);
    if (TreeItem* result = holder.GetOld())
        result->Flags().Set(TSF_DataInMem);
    TreeItem::CompleteWaitingRefills();
}

ActorVisitState TemplDC::VisitSuppliers(ActorVisitor& visitor) const {
    // An item that is no template is calculated where it stands, its sub-items too: one of them whose rule copies it
    // would be copied into itself, which fails, and taking the item as a supplier would make that sub-item an
    // interest of its own, held through its calculator and this controller after the failure, and with them the
    // whole template, beyond the life of the configuration.
    if (const TreeItem* templ = FindTemplSource(); templ && !IsCalledWithin(templ, this))
        for (const TreeItem* item = templ->WalkConstSubTree(nullptr); item; item = templ->WalkConstSubTree(item))
            if (item->InviteActorVisitor(visitor) == AVS_SuspendedOrFailed)
                return AVS_SuspendedOrFailed;
    return FuncDC::VisitSuppliers(visitor);
}

} // namespace kel
