// One node of the evaluation graph: the controller of one symbolic expression, which produces that expression's
// result item. Within a session there is at most one controller per expression object, so a sub-expression that
// occurs in several rules is evaluated once.
#pragma once

#include "core/actors/Actor.h"
#include "core/errors/ContextHandle.h"
#include "core/objects/SharedPtr.h"
#include "core/platform/Memory.h"
#include "symbols/LispRef.h"

namespace kel {

class SessionData;
class TreeItem;

/// Bits of the actor flag word of result references and data controllers.
enum DataControllerFlags : std::uint32_t {
    DRF_Old = 0x2000,            ///< the result is an existing item that someone else owns
    DRF_Tmp = 0x4000,            ///< the result is lent for a while; no interest is passed to it
    DCF_DataInCache = 0x10000,   ///< the calculation cache knows the result's data
    DCF_RangeInCache = 0x20000,  ///< the calculation cache knows the result's unit range
    DCF_DontCache = 0x400000,    ///< the result stays out of the calculation cache
    DCF_OutsideState = 0x800000, ///< the result depends on state outside the item tree
    /// The result was made from an item found in the result of an item's rule, which a change of that item may
    /// replace by another: the result is made again after an invalidation.
    DCF_FollowsResult = 0x1000000
};

/// A reference to a result item, held as new (owned through this reference), old (someone else's) or temporary
/// (lent; no interest is passed on).
class TreeItemDualRef : public Actor {
public:
    TreeItemDualRef();
    ~TreeItemDualRef() override;

    void SetNew(TreeItem* item) const;
    /// SetNew of a fresh item that only this thread knows yet, such as one the caller has just made and not handed
    /// out: its marks as a held cache item are plain stores.
    void SetNewUnshared(TreeItem* item) const;
    void SetOld(TreeItem* item) const;
    void SetTmp(TreeItem* item) const;
    void Clear() const;
    TreeItem* GetOld() const { return m_Result.get(); }
    bool IsOld() const { return m_State.Get(DRF_Old); }
    bool IsTmp() const { return m_State.Get(DRF_Tmp); }
    /// The flags of the reference and of a controller; the data store manager sets and clears the cache bits.
    bool GetDCF(std::uint32_t mask) const { return m_State.Get(mask); }
    void SetDCF(std::uint32_t mask, bool on) const { m_State.Set(mask, on); }

protected:
    void StartInterest() const override;
    void StopInterest() const override;
    /// Passes the interest on to the held result; StartInterest does that after the actor's own.
    void StartResultInterest() const;

private:
    friend class CompoundDC;
    /// Takes the item as the held cache item, unless a result is held already, passes the interest on and records
    /// the range of a unit; unshared: the item is fresh and only this thread knows it, so its flags change plainly.
    void TakeNew(TreeItem* item, bool unshared) const;

    mutable SharedPtr<TreeItem> m_Result;
};

class DataController : public TreeItemDualRef {
public:
    /// The session's shared controller of an expression, made on first use.
    static SharedPtr<DataController> GetDataController(LispPtr key);

    /// Controllers come from the arena of model objects: a model of many rules makes one or more per rule.
    static void* operator new(std::size_t size) { return AllocateModelObject(size); }
    static void operator delete(void* p) { FreeModelObject(p); }

    /// The result item, with its data when `mustCalc`; null when the controller failed or the work was suspended.
    virtual TreeItem* CalcResult(bool mustCalc) const = 0;
    virtual TreeItem* CalcResultInContext(bool mustCalc, TreeItem* /*context*/) const { return CalcResult(mustCalc); }
    virtual bool IsSymbolRef() const { return false; }
    /// Whether the controller is a reference to an item that has left the tree since it found it (an item that a fill
    /// no longer makes, which its holders keep): the name leads elsewhere now.
    virtual bool FoundItemLeftTree() const { return false; }
    virtual bool IsIndirect() const { return false; }
    virtual bool HasExternalEffects() const { return false; }
    virtual const Class* GetResultClass() const;
    virtual bool IsCompound() const { return false; }
    virtual bool HasTemplSource() const { return false; }
    virtual const TreeItem* GetTemplSource() const { return nullptr; }
    virtual bool IsForEachTemplHolder() const { return false; }
    virtual const TreeItem* GetForEachTemplSource() const { return nullptr; }

    LispPtr GetLispRef() const { return m_Key; }
    /// Whether the result must be worked out before its holder is updated.
    bool MustApply() const;
    /// Called by a session that goes while the controller is in its table.
    void ForgetSession(const SessionData* session) {
        if (m_Session == session)
            m_Session = nullptr;
    }
    /// Leaves the session's table: its holders keep it, and the next request for its expression makes another.
    void LeaveSession();
    /// The result stays out of the calculation cache: it is temporary, or not cacheable, or depends on outside state.
    bool IsExcludedFromCache() const;
    SharedStr GetSourceName() const override;

protected:
    /// Inline: a model makes one or more per rule.
    explicit DataController(LispPtr key) : m_Key(key) {}
    ~DataController() override;

    /// Whether the held result, or an item of its sub-tree, lacks its data. No controller asks otherwise, so it is
    /// not virtual, and MustApply, asked at every request for a held result's data, has it inline.
    bool MustApplyImpl() const;
    void DoInvalidate() const override;

private:
    LispRef m_Key;
    /// The session whose table holds this controller; null for one made without a session, and for one that its
    /// expression holds.
    SessionData* m_Session = nullptr;
    /// The serial number of the session for which the expression holds this controller; 0 when it holds none.
    std::uint64_t m_AttachedSession = 0;

    friend class SessionData;
};

/// Where no session shares the controllers of expressions, every request for one makes a controller of its own.
/// While a scope lives, its controller answers the requests on this thread for its own expression, so that a call
/// made over that expression computes from what this controller holds and not from a fresh one.
class SharedControllerScope {
public:
    explicit SharedControllerScope(DataController* controller);
    ~SharedControllerScope();
    SharedControllerScope(const SharedControllerScope&) = delete;
    SharedControllerScope& operator=(const SharedControllerScope&) = delete;

    /// The controller of the innermost scope for the expression; null without one.
    static DataController* Find(LispPtr key);

private:
    DataController* m_Controller;
    SharedControllerScope* m_Outer;
};

/// Names a controller in error texts: "Called from the DataController for (in sLisp): %s".
class DataControllerContextHandle : public ContextHandle {
public:
    /// Made at every making of a call's result: inline.
    explicit DataControllerContextHandle(const DataController* controller) : m_Controller(controller) {}

protected:
    void GenerateDescription() override;

private:
    const DataController* m_Controller;
};

} // namespace kel
