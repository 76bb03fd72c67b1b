// The controllers of calls whose result is a container filled in place: compound operator calls and template
// instantiations. They are valid only as the whole rule of an item, which they fill.
#pragma once

#include "tree/calculation/FuncDC.h"

namespace kel {

class CompoundDC : public FuncDC {
public:
    using FuncDC::FuncDC;

    /// Out of context: raises the in-place message, which fails the calculator or the call that asked; the
    /// controller itself does not fail. A controller that failed otherwise answers null.
    TreeItem* CalcResult(bool mustCalc) const override;
    /// Fills the context item, once: an item with its contents present is answered as it is.
    TreeItem* CalcResultInContext(bool mustCalc, TreeItem* context) const override;
    bool IsIndirect() const override { return false; }
    bool IsCompound() const override { return true; }
    bool IsForEachTemplHolder() const override;
    /// The result of the first argument at a position that the group marks as a template item.
    const TreeItem* GetForEachTemplSource() const override;
    const Class* GetDynamicClass() const override;
    static const Class* GetStaticClass();
};

class TemplDC final : public CompoundDC {
public:
    using CompoundDC::CompoundDC;

    bool HasTemplSource() const override { return true; }
    /// The item named by the head of the call, found from the session's root; raises "Cannot find template with
    /// the name '%s'\n" when there is none.
    const TreeItem* GetTemplSource() const override;
    const Class* GetResultClass() const override;
    /// Copies the template's sub-tree into the holder's result, each direct sub-item of the template standing
    /// for the next argument of the list, and marks that result as filled.
    bool MakeResult(bool& mustCalc) const override;
    ActorVisitState VisitSuppliers(ActorVisitor& visitor) const override;
    const Class* GetDynamicClass() const override;

    /// Where the call names no operator and the item that the name finds is no template: that the name was taken
    /// for that item, which is copied as a template; empty otherwise. Names compare without letter case, and an
    /// operator of the name always wins: an item takes the call only where no operator has its name.
    SharedStr NameNote() const;

    /// The instantiation of `templ` into the item that `holder` holds as its result, with `args` as the arguments
    /// of the call. A template marked as such gives endogenous items.
    static void Instantiate(const TreeItemDualRef& holder, const TreeItem* templ, std::span<const DcRefListElem> args);

private:
    const TreeItem* FindTemplSource() const;
};

} // namespace kel
