// The controller of an operator call: it holds the controllers of its arguments, chooses the operator of the group
// once from the classes of the argument results, calculates the arguments as the operator's policies say, and
// lets the group make (and when asked, calculate) the result item.
#pragma once

#include "tree/calculation/DataController.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace kel {

class AbstrOperGroup;
class Operator;

/// One argument of a call: the shared controller of the argument's expression.
struct DcRefListElem {
    SharedPtr<DataController> m_DC;
};

/// The arguments of a call, side by side in their order: the usual few in place, more in one block of their own. A
/// call is made for every operator in every rule, and most take one to three arguments, so they need no block; the
/// place of the few holds the block of the many, which keeps the call a granule of the model arena smaller.
class CallArgs {
public:
    /// `count` arguments, without controllers yet.
    explicit CallArgs(std::uint32_t count);
    ~CallArgs();
    CallArgs(const CallArgs&) = delete;
    CallArgs& operator=(const CallArgs&) = delete;

    std::span<DcRefListElem> Elems() { return {First(), m_Count}; }
    std::span<const DcRefListElem> Elems() const { return {First(), m_Count}; }

private:
    static constexpr std::uint32_t c_InPlace = 3;

    bool InPlace() const { return m_Count <= c_InPlace; }
    DcRefListElem* First() { return InPlace() ? m_InPlace.data() : m_Block.get(); }
    const DcRefListElem* First() const { return InPlace() ? m_InPlace.data() : m_Block.get(); }

    /// The one that the count chooses lives.
    union {
        std::array<DcRefListElem, c_InPlace> m_InPlace;
        std::unique_ptr<DcRefListElem[]> m_Block;
    };
    std::uint32_t m_Count;
};

/// A controller whose result the data store manager may map to the calculation cache.
class MappableDC : public DataController {
protected:
    using DataController::DataController;
};

/// Makes the result of the controller follow whether the file exists: at the next update after the file came or
/// went, the result is made again. For operators whose result depends on a file that no storage reads.
void FollowFileExistence(const TreeItemDualRef& result, WeakStr file);

class FuncDC : public MappableDC {
public:
    /// Makes the controllers of all arguments at once.
    FuncDC(LispPtr key, const AbstrOperGroup* group);
    ~FuncDC() override;

    /// The operator of the group for the classes of the argument results; chosen once, and again after
    /// invalidation. Raises the group's "Cannot find operator" error when none fits. Asked at every making of the
    /// result and for every result class: the chosen one is answered inline.
    const Operator* GetOperator() const { return m_Operator ? m_Operator : ChooseOperator(); }
    const AbstrOperGroup* GetGroup() const { return m_Group; }
    /// The arguments in their order; they last as long as the call.
    std::span<const DcRefListElem> GetArgs() const { return m_Args.Elems(); }
    /// For a call that reads the text of a property (PropValue): the latest change of the stored properties of the
    /// item read about (LastPropertyTextChange); for one that expands placeholders for an item (expand): the latest
    /// change of the data folders that the model sets; 0 for other calls, and before the call was made.
    unsigned LastPropertyTextChangeRead() const;

    TreeItem* CalcResult(bool mustCalc) const override;
    bool IsIndirect() const override;
    bool HasExternalEffects() const override;
    const Class* GetResultClass() const override;
    ActorVisitState VisitSuppliers(ActorVisitor& visitor) const override;
    /// Whether one of its arguments is a name of an item that has left the tree since it was found.
    bool FoundItemLeftTree() const override;
    /// The name at the head of the call.
    TokenID GetID() const override;
    const Class* GetDynamicClass() const override;
    static const Class* GetStaticClass();

    /// Builds the result, and its data when `mustCalc`, which is raised when all arguments turn out to be ready.
    /// False when an argument has no result yet or the work was suspended.
    virtual bool MakeResult(bool& mustCalc) const;

protected:
    void DoInvalidate() const override;
    /// A call that reads the text of a property (PropValue) also follows that text, whose change leaves the item
    /// that holds it as it was.
    unsigned DetermineLastSupplierChange(SharedStr& failReason, ProgressState& failState) const override;

private:
    /// Chooses the operator and keeps it.
    const Operator* ChooseOperator() const;
    /// A result that the calculation cache knows is taken from there; false when it must be calculated. Most
    /// results are unknown to the cache, which the controller's flags tell inline.
    bool TakeFromCache() const { return GetDCF(DCF_DataInCache | DCF_RangeInCache) && TakeKnownFromCache(); }
    bool TakeKnownFromCache() const;
    /// Maps a calculated data item that the swap-file rule sends to the cache to this controller, before it is made.
    /// Only a result that the cache may keep is looked at further, which its flag tells inline.
    inline void MapResultToCache() const;
    void MapDcResultToCache(const TreeItem* result) const;

    /// The position of one of the arguments among them.
    std::uint32_t PositionOf(const DcRefListElem& elem) const { return std::uint32_t(&elem - GetArgs().data()); }

    CallArgs m_Args;
    const AbstrOperGroup* m_Group;
    mutable const Operator* m_Operator = nullptr;
};

} // namespace kel
