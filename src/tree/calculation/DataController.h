// One node of the evaluation graph: the controller of one symbolic expression, which produces that expression's
// result item. Within a session there is at most one controller per expression object, so a sub-expression that
// occurs in several rules is evaluated once.
#pragma once

#include "core/actors/Actor.h"
#include "core/errors/ContextHandle.h"
#include "core/objects/SharedPtr.h"
#include "symbols/LispRef.h"

namespace kel {

class TreeItem;

/// A reference to a result item, held as new (owned through this reference), old (someone else's) or temporary
/// (lent; no interest is passed on).
class TreeItemDualRef : public Actor {
public:
    TreeItemDualRef();
    ~TreeItemDualRef() override;

    void SetNew(TreeItem* item) const;
    void SetOld(TreeItem* item) const;
    void SetTmp(TreeItem* item) const;
    void Clear() const;
    TreeItem* GetOld() const { return m_Result.get(); }
    bool IsOld() const;
    bool IsTmp() const;

protected:
    void StartInterest() const override;
    void StopInterest() const override;

private:
    mutable SharedPtr<TreeItem> m_Result;
};

class DataController : public TreeItemDualRef {
public:
    /// The session's shared controller of an expression, made on first use.
    static SharedPtr<DataController> GetDataController(LispPtr key);

    /// The result item, with its data when `mustCalc`; null when the controller failed or the work was suspended.
    virtual TreeItem* CalcResult(bool mustCalc) const = 0;
    virtual TreeItem* CalcResultInContext(bool mustCalc, TreeItem*) const { return CalcResult(mustCalc); }
    virtual bool IsSymbolRef() const { return false; }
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
    /// The result stays out of the calculation cache: it is temporary, or not cacheable, or depends on outside state.
    bool IsExcludedFromCache() const;
    SharedStr GetSourceName() const override;

protected:
    explicit DataController(LispPtr key);
    ~DataController() override;

    virtual bool MustApplyImpl() const;
    void DoInvalidate() const override;

private:
    LispRef m_Key;
};

/// Names a controller in error texts: "Called from the DataController for (in sLisp): %s".
class DataControllerContextHandle : public ContextHandle {
public:
    explicit DataControllerContextHandle(const DataController* controller);

protected:
    void GenerateDescription() override;

private:
    const DataController* m_Controller;
};

} // namespace kel
