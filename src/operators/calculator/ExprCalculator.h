// The calculator of a rule text: it parses the text, rewrites it, replaces every name by what the name stands for,
// records the items that the rule depends on and hands the finished expression to the shared data controllers.
#pragma once

#include "core/objects/SharedPtr.h"
#include "core/platform/Memory.h"
#include "core/text/SharedStr.h"
#include "operators/calculator/ExprSubstitution.h"
#include "symbols/LispRef.h"
#include "tree/calculation/AbstrCalculator.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kel {

class ExprCalculatorBase : public AbstrCalculator {
public:
    /// The class "ExprCalculatorBase"; it has no creation function, so no calculator is made by class name.
    static const Class* GetStaticClass();
    const Class* GetDynamicClass() const override;

    /// True when the rule text parses. The call that parses raises a syntax error after failing the calculator;
    /// a calculator failed at MetaInfo answers false without parsing again.
    bool CheckSyntax() const override;
    SharedStr GetExprText() const override { return m_Text; }
    std::string_view GetTextView() const { return m_Text.view(); }
    /// The RuleTextHash of the text, worked out once: the factory keys on it and the parse memo looks it up.
    std::uint64_t GetTextHash() const { return m_TextHash; }
    /// The rewritten expression with every name substituted; made once per invalidation.
    LispRef GetLispExpr() const override;
    /// The expression as parsed; made once.
    LispRef GetOrgLispExpr() const override;
    bool IsDataBlockTask() const override { return false; }

    /// Substitutes first, then visits the items that the rule names, then the controller's result.
    ActorVisitState VisitSuppliers(ActorVisitor& visitor) const override;

    /// Whether the factory is making the data controller of the calculator, which its table holds already: a lookup
    /// of the same holder, text and role meanwhile passes it by, and marks that it did (MarkPassedBy).
    bool IsBeingMade() const { return m_Bits & c_Making; }
    void MarkPassedBy() const { m_Bits |= c_PassedBy; }

    /// The items that the names of the rule denote, in ascending order of address; complete after GetLispExpr.
    std::span<const SharedPtr<const TreeItem>> GetSuppliers() const { return m_Suppliers.Items(); }

protected:
    ExprCalculatorBase(const TreeItem* holder, WeakStr text, std::uint64_t textHash, CalcRole role);
    ~ExprCalculatorBase() override;

    /// Forgets the substitution, which the next request redoes from the kept parse.
    void DoInvalidate() const override;

private:
    friend class CalcFactory;
    /// c_Making: the factory holds the calculator in its table already and is making its data controller;
    /// c_PassedBy: meanwhile a lookup of the same holder, text and role passed it by and made another one.
    enum : std::uint8_t { c_Parsed = 1, c_Substituted = 2, c_Making = 4, c_PassedBy = 8 };

    void StartMaking() const { m_Bits |= c_Making; }
    /// Ends the making; answers whether a lookup passed the calculator by meanwhile. The making ends at the
    /// calculator itself, which is still in the caches then.
    bool EndMaking() const {
        const bool passedBy = m_Bits & c_PassedBy;
        m_Bits &= ~(c_Making | c_PassedBy);
        return passedBy;
    }

    /// GetLispExpr while the expression is not substituted: out of line, as most requests find it made.
    [[gnu::noinline]] LispRef SubstituteAnew() const;

    SharedStr m_Text;
    std::uint64_t m_TextHash;
    mutable LispRef m_Parsed;
    mutable LispRef m_Substituted;
    /// The bits below lie in the list's tail padding: a model has a calculator per rule, and the arena keeps each
    /// in granules of 16 bytes.
    [[no_unique_address]] mutable SupplierList m_Suppliers;
    mutable std::uint8_t m_Bits = 0;
};

/// The one concrete expression calculator. It is made by the factory only, which shares it per holder, text and
/// role; it leaves the factory's table when its last reference goes.
class ExprCalculator final : public ExprCalculatorBase {
public:
    /// Without its data controller, which the factory makes at once after it entered the calculator in its table;
    /// errors in the rule then fail the calculator and are not raised. The hash is the RuleTextHash of the text.
    ExprCalculator(const TreeItem* holder, WeakStr text, std::uint64_t textHash, CalcRole role);

    /// A model has a calculator for each of its rules, made as its items are: they lie in the arena of model
    /// objects beside the items and the data controllers.
    static void* operator new(std::size_t size) { return AllocateModelObject(size); }
    static void operator delete(void* object) { FreeModelObject(object); }

protected:
    ~ExprCalculator() override;
};

} // namespace kel
