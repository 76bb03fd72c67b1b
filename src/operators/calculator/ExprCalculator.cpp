#include "operators/calculator/ExprCalculator.h"

#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/platform/CacheLine.h"
#include "operators/calculator/CalcFactory.h"
#include "operators/calculator/ExprSubstitution.h"
#include "syntax/ExprGrammar.h"
#include "syntax/RewriteExpr.h"
#include "tree/calculation/FuncDC.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"

#include <span>

namespace kel {

ExprCalculatorBase::ExprCalculatorBase(const TreeItem* holder, WeakStr text, std::uint64_t textHash, CalcRole role)
    : AbstrCalculator(holder, role), m_Text(text), m_TextHash(textHash) {}

ExprCalculatorBase::~ExprCalculatorBase() = default;

const Class* ExprCalculatorBase::GetStaticClass() {
    static Class cls(nullptr, AbstrCalculator::GetStaticClass(), TokenID("ExprCalculatorBase"));
    return &cls;
}

const Class* ExprCalculatorBase::GetDynamicClass() const {
    return GetStaticClass();
}

LispRef ExprCalculatorBase::GetOrgLispExpr() const {
    if ((m_Bits & c_Parsed) || WasFailedAt(PS_MetaInfo))
        return m_Parsed;
    m_Parsed = LispRef();
    try {
        LispContextHandle context(m_Text.c_str(), LispPtr());
        m_Parsed = ParseExpr(m_Text, m_TextHash);
        m_Bits |= c_Parsed;
    } catch (const KelException& error) {
        HandleError(error, PS_MetaInfo);
        throw;
    }
    return m_Parsed;
}

LispRef ExprCalculatorBase::GetLispExpr() const {
    if ((m_Bits & c_Substituted) || WasFailedAt(PS_MetaInfo))
        return m_Substituted;
    return SubstituteAnew();
}

LispRef ExprCalculatorBase::SubstituteAnew() const {
    SubstitutionContext context;
    LispRef parsed = GetOrgLispExpr();
    try {
        // Most rules need no rewrite: their parse goes to substitution as it is, without another reference to it.
        LispRef rewritten;
        LispPtr expr = parsed;
        if (!RewriteLeavesAsIs(parsed)) {
            rewritten = RewriteExpr(parsed);
            expr = rewritten;
        }
        m_Substituted =
            SubstituteExpr(*this, expr, std::uint32_t(oper_arg_policy::keep_item_ref), SubstitutionRoot::yes);
    } catch (const KelException& error) {
        HandleError(error, PS_MetaInfo);
        throw;
    }
    context.TakeSuppliers(m_Suppliers);
    m_Bits |= c_Substituted;
    return m_Substituted;
}

bool ExprCalculatorBase::CheckSyntax() const {
    if (!(m_Bits & c_Parsed) && WasFailedAt(PS_MetaInfo))
        return false;
    return bool(GetOrgLispExpr());
}

ActorVisitState ExprCalculatorBase::VisitSuppliers(ActorVisitor& visitor) const {
    // A substituted rule has its list of suppliers: most visits need not ask for the expression.
    if (!(m_Bits & c_Substituted))
        GetLispExpr();
    const SupplierWalk suppliers(m_Suppliers);
    for (const TreeItem* supplier : suppliers.Items())
        if (visitor.Visit(supplier) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
    // The rest of the visit, and in an update the making of the data after it, reads the controller and its result,
    // which a model of many rules made long before: asked for here at once, their misses overlap instead of
    // following one another. Most controllers of rules are calls; a prefetch past a smaller one does no harm.
    if (const DataController* controller = GetCurrDataController()) {
        PrefetchLines(controller, sizeof(FuncDC));
        if (const TreeItem* result = controller->GetOld())
            PrefetchLines(result, sizeof(AbstrDataItem));
    }
    return AbstrCalculator::VisitSuppliers(visitor);
}

void ExprCalculatorBase::DoInvalidate() const {
    m_Bits &= ~c_Substituted;
    AbstrCalculator::DoInvalidate();
}

ExprCalculator::ExprCalculator(const TreeItem* holder, WeakStr text, std::uint64_t textHash, CalcRole role)
    : ExprCalculatorBase(holder, text, textHash, role) {}

ExprCalculator::~ExprCalculator() {
    CalcFactory::Forget(this);
    ClearFail();
}

} // namespace kel
