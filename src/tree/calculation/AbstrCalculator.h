// The calculation rule of one tree item made evaluable. A calculator knows its holder and the role in which it was
// made, and holds the shared data controller of its expression, which does all the computing. The tree never parses
// a rule itself: the operator library installs the one factory (`AcConstructor`) at load.
#pragma once

#include "core/actors/Actor.h"
#include "core/objects/SharedPtr.h"
#include "symbols/LispRef.h"

#include <cstdint>

namespace kel {

class AbstrDataItem;
class ActorVisitor;
class CopyTreeContext;
class DataBlockTask;
class DataController;
class KelException;
class TreeItem;

/// The role in which a calculator was made; kept in two bits of the actor flags.
enum class CalcRole : std::uint32_t {
    Other = 0,          ///< an expression evaluated in the holder's context
    Calculator = 1,     ///< the holder's own rule: a compound result is instantiated into the holder
    IntegrityCheck = 2, ///< the holder's integrity check
};

class AbstrCalculator : public Actor {
public:
    // The factory's rules for turning text and expressions into calculators.
    static void SetConstructor(class AcConstructor* constructor);
    static AcConstructor* GetConstructor();
    static SharedPtr<AbstrCalculator> ConstructFromStr(const TreeItem* holder, WeakStr text, CalcRole role);
    static SharedPtr<AbstrCalculator> ConstructCalcFromStr(const TreeItem* holder, WeakStr text);
    static SharedPtr<AbstrCalculator> ConstructFromLispRef(const TreeItem* holder, LispPtr expression);
    static SharedPtr<AbstrCalculator> CreateCalculatorForDataController(const TreeItem* holder, CalcRole role,
                                                                        DataController* controller);
    static SharedPtr<AbstrCalculator> CreateCalculatorForTreeItem(const TreeItem* holder, CalcRole role,
                                                                  const TreeItem* source,
                                                                  const CopyTreeContext& context);
    static bool CanSubstituteByCalcSpec(const TreeItem* item);
    /// The same for the calculator of an item that is known to have it.
    static bool CanSubstituteByCalcSpec(const AbstrCalculator& calc);
    /// The text itself, or for a text that begins with '=' the value of the rest evaluated in the item's context.
    static SharedStr EvaluatePossibleStringExpr(const TreeItem* context, WeakStr text);
    /// What the first level of an evaluated text may yield: a string, as a text that begins with '=' must, or any
    /// value, whose text is taken, as the expressions of a page are shown.
    enum class FirstLevel { String, AnyValue };
    static SharedStr EvaluateExpr(const TreeItem* context, CharPtrRange text, unsigned levels,
                                  FirstLevel first = FirstLevel::String);
    static ActorVisitState VisitImplSuppl(ActorVisitor& visitor, const TreeItem* context, WeakStr text);
    /// Frees the controllers that calculators let go of while a determination ran on this thread; called once no
    /// determination runs on it any more.
    static void FreeControllersLetGoAmidDetermination();

    virtual bool CheckSyntax() const { return true; }
    virtual SharedStr GetExprText() const;
    /// The expression that is evaluated, after rewriting and name resolution.
    virtual LispRef GetLispExpr() const = 0;
    /// The expression as parsed, before rewriting.
    virtual LispRef GetOrgLispExpr() const { return GetLispExpr(); }
    virtual bool IsDataBlockTask() const { return false; }
    virtual bool HasFixedController() const { return false; }
    virtual void MakeDataController() const;
    /// For a calculator that its holder keeps through an invalidation: goes with it, at the holder's new time
    /// stamp, so that the expression is made again from the holder as it is then (a data block takes its units).
    void InvalidateWithHolder() const;
    /// Lets go of a controller that other calculators share, which they keep; the next request makes a fresh one for
    /// the same expression, which calculates it again.
    void LeaveSharedController() const;

    const TreeItem* GetHolder() const { return m_Holder; }
    CalcRole GetRole() const;
    TreeItem* CreateResultingTreeItem(bool mustCalc, bool blockSuspension) const;
    const TreeItem* GetReferredItem() const;
    void CheckResultingTreeItem(const Class* cls) const;
    DataController* GetDataController() const;
    /// The data controller made so far, without making one.
    DataController* GetCurrDataController() const { return m_Controller.get(); }
    bool HasTemplSource() const;
    const TreeItem* GetTemplSource() const;
    bool IsForEachTemplHolder() const;
    const TreeItem* GetForEachTemplSource() const;
    bool HasExternalEffects() const;
    SharedStr GetAsSLispExpr() const;
    SharedStr GetAsSLispExprOrg() const;

    SharedStr GetSourceName() const override;
    ActorVisitState VisitSuppliers(ActorVisitor& visitor) const override;
    /// Takes the suppliers first where LetGoOfSuppliersForHoldersValues let go of them.
    ActorVisitState SuspendibleUpdate(ProgressState state) const override;
    /// The holder has values that stand as they are without this rule, as those its rule's result kept in memory after
    /// the rule was invalidated: the rule, which is not asked for them, lets go of the suppliers that it took at the
    /// invalidation, and takes them again when it is next brought up to date.
    void LetGoOfSuppliersForHoldersValues() const;
    static const Class* GetStaticClass();

protected:
    AbstrCalculator(const TreeItem* holder, CalcRole role);
    ~AbstrCalculator() override;

    /// Takes the controller over; it gets this calculator's interest.
    void SetRef(SharedPtr<DataController> controller) const;
    void HandleError(const KelException& error, ProgressState state) const;
    void DoInvalidate() const override;
    void StartInterest() const override;
    void StopInterest() const override;

private:
    /// MakeDataController while there is no controller: out of line, as most requests find it made.
    [[gnu::noinline]] void MakeDataControllerAnew() const;

    const TreeItem* m_Holder;
    mutable SharedPtr<DataController> m_Controller;
};

/// The process-wide factory of calculators, installed by the operator library.
class AcConstructor {
public:
    virtual ~AcConstructor() = default;
    /// Null for an empty text.
    virtual AbstrCalculator* CreateFromText(const TreeItem* holder, WeakStr text, CalcRole role) = 0;
    virtual AbstrCalculator* CreateFromLispRef(const TreeItem* holder, LispPtr expression) = 0;
    /// The copy of a data-block calculator (one whose `IsDataBlockTask` is true) for another data item. The tree
    /// knows such a calculator only by that answer; the factory knows its class.
    virtual AbstrCalculator* CopyDataBlockTask(AbstrDataItem* target, const AbstrCalculator* source) = 0;
    /// A data-block calculator of `target` for the block text (from "[" to "]") of `valueCount` values.
    virtual AbstrCalculator* CreateDataBlockTask(AbstrDataItem* target, WeakStr blockText,
                                                 std::uint32_t valueCount) = 0;
    virtual LispRef RewriteLisp(LispPtr expression) = 0;
};

/// A calculator that stands for a controller given at construction, which it keeps on invalidation.
class DC_Ptr final : public AbstrCalculator {
public:
    DC_Ptr(const TreeItem* holder, CalcRole role, DataController* controller);
    LispRef GetLispExpr() const override;
    bool HasFixedController() const override { return true; }
    const Class* GetDynamicClass() const override;
    static const Class* GetStaticClass();
};

} // namespace kel
