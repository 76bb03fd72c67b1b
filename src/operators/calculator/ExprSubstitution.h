// Turning a parsed rule into the expression that the data controllers evaluate: operator calls keep their operator
// and get their arguments substituted under the group's argument policies, template calls get the template item in
// the operator's place, value-type names become calls of the value type's operator, and every other name becomes
// the expression that stands for the item it denotes.
#pragma once

#include "core/objects/SharedPtr.h"
#include "core/text/TokenID.h"
#include "symbols/LispRef.h"
#include "tree/calculation/operators/OperPolicy.h"

#include "core/objects/FlatHashMap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace kel {

class AbstrCalculator;
class AbstrOperGroup;
class TreeItem;

/// The items that a rule names, each held once. Most rules name one or two items, which are kept in place, so that
/// a calculator needs no allocation of its own for them; a rule that names more keeps them all in one array.
class SupplierList {
public:
    SupplierList() = default;
    SupplierList(const SupplierList&) = delete;
    SupplierList& operator=(const SupplierList&) = delete;
    /// Lets go of the items one after the other, so that the last user of a long chain of rules does not nest
    /// one destruction per link.
    ~SupplierList();

    std::span<const SharedPtr<const TreeItem>> Items() const { return {m_Many ? m_Many.get() : m_Few.data(), m_Size}; }
    std::size_t size() const { return m_Size; }

    /// Holds the items in place of those held before, which are let go only once the new ones are held: an item
    /// may be in both.
    void Assign(std::span<const TreeItem* const> items);

private:
    /// The items held before, let go now or, while a walk runs on the thread, when the outermost walk ends.
    static void LetGo(std::span<SharedPtr<const TreeItem>> items);

    static constexpr std::size_t c_InPlace = 2;
    std::array<SharedPtr<const TreeItem>, c_InPlace> m_Few;
    std::unique_ptr<SharedPtr<const TreeItem>[]> m_Many; ///< all the items, when there are more than fit in place
    std::uint32_t m_Size = 0;
};

/// A walk over the items that a supplier list holds as it begins. A visit may make the list's calculator resolve its
/// names again and so give the list other items: the walk goes on over those it began with. They stay alive without
/// a count of the walk's own on each, which would be two atomic steps per item and walk: a list that lets go of items
/// while a walk runs on the thread hands them to the outermost walk, which lets go of them as it ends. A calculator's
/// names are resolved, and its suppliers walked, on one thread at a time.
class SupplierWalk {
public:
    /// Inline, as are the ends of most walks: a model walks the suppliers of each rule several times.
    explicit SupplierWalk(const SupplierList& list) : m_Size(list.size()), m_Outermost(!t_Outermost) {
        const std::span<const SharedPtr<const TreeItem>> items = list.Items();
        m_Items = m_Size > m_Few.size() ? MakeMany() : m_Few.data();
        for (std::size_t i = 0; i != m_Size; ++i)
            m_Items[i] = items[i].get();
        if (m_Outermost)
            t_Outermost = this;
    }
    ~SupplierWalk() {
        if (!m_Outermost)
            return;
        t_Outermost = nullptr;
        if (m_LetGo)
            LetGoHandedOver();
    }
    SupplierWalk(const SupplierWalk&) = delete;
    SupplierWalk& operator=(const SupplierWalk&) = delete;

    std::span<const TreeItem* const> Items() const { return {m_Items, m_Size}; }

private:
    friend class SupplierList;

    /// The place of a walk over more items than fit on the stack.
    const TreeItem** MakeMany();
    /// Lets go of what the lists handed over, once the walk is over: their going may end objects that walk lists of
    /// their own.
    void LetGoHandedOver();

    /// The outermost walk that runs on the thread; null when none runs. Static TLS, as the substitution's stack.
    [[gnu::tls_model("initial-exec")]] static thread_local SupplierWalk* t_Outermost;

    /// The most items that a walk keeps on the stack: most rules name a few.
    static constexpr std::size_t c_Few = 4;

    std::size_t m_Size;
    const TreeItem** m_Items;
    std::array<const TreeItem*, c_Few> m_Few;
    std::unique_ptr<const TreeItem*[]> m_Many;
    /// Whether this walk began while no other ran on the thread.
    bool m_Outermost;
    /// What lists let go of while the walk ran, kept by the outermost walk and let go of as it ends; made only
    /// when a list hands something over.
    struct HandedOver;
    /// Frees where the kept items are known; takes over what `std::make_unique` made.
    struct HandedOverDeleter {
        HandedOverDeleter() = default;
        HandedOverDeleter(std::default_delete<HandedOver>) {}
        void operator()(HandedOver* handedOver) const;
    };
    std::unique_ptr<HandedOver, HandedOverDeleter> m_LetGo;
};

/// What one substitution run collects: the memo of substituted sub-expressions, keyed by expression and argument
/// policy, and the items that the names denote. Contexts stack: a calculator that asks another for its expression
/// while substituting makes that one push its own context, so that each collects its own suppliers.
/// Whether an expression is the root of a substitution run, which the run meets once only, or a part of it.
enum class SubstitutionRoot : bool { no, yes };

class SubstitutionContext {
public:
    /// Pushes the context on the calling thread's stack; the destructor pops it, on every way out.
    SubstitutionContext();
    ~SubstitutionContext();
    SubstitutionContext(const SubstitutionContext&) = delete;
    SubstitutionContext& operator=(const SubstitutionContext&) = delete;

    /// The context on top of the stack; null when no substitution runs.
    static SubstitutionContext* Curr();

    /// Hands the items that the names denote to `suppliers`, each once, in ascending order of address, in place of
    /// what it held.
    void TakeSuppliers(SupplierList& suppliers);

private:
    friend LispRef SubstituteExpr(const AbstrCalculator& calc, LispPtr expr, std::uint32_t policy,
                                  SubstitutionRoot root);
    friend LispRef ResolveIdentifier(const AbstrCalculator& calc, TokenID name, std::uint32_t policy);

    using MemoKey = std::pair<const void*, std::uint32_t>;
    struct KeyHash {
        std::size_t operator()(const MemoKey& key) const noexcept {
            return std::hash<const void*>()(key.first) * 31 + key.second;
        }
    };
    /// The key expression is held with the result, so that its address is not reused while the run lasts. Only
    /// results that are not null are kept.
    struct Substituted {
        LispRef expr;
        LispRef result;
        explicit operator bool() const { return bool(result); }
    };
    struct Kept {
        MemoKey key;
        Substituted substituted;
    };
    using MoreKept = FlatHashMap<MemoKey, Substituted, KeyHash>;
    /// The result kept for the key; null when none.
    const LispRef* FindSubstituted(const MemoKey& key) const;
    void KeepSubstituted(const MemoKey& key, LispPtr expr, LispPtr result);

    /// A rule has a handful of shared sub-expressions, and most rules none: the first few are kept in place, made
    /// as they are kept, and looked through one by one, the rest in a map made for them. Contexts nest as deep as
    /// a chain of rules, so each keeps little memory live, and one that keeps nothing costs nearly nothing to make
    /// and to end.
    static constexpr std::size_t c_FewKept = 4;
    union {
        Kept m_Few[c_FewKept]; ///< the first m_NrFew are made
    };
    std::size_t m_NrFew = 0;
    std::unique_ptr<MoreKept> m_Many;
    void AddSupplier(const TreeItem* item);

    /// In the order met, with repeats; sorted once when taken. A rule names a few items, which are kept in place;
    /// only a rule that names more fills the vector, which then holds them all once taken.
    static constexpr std::size_t c_FewSuppliers = 4;
    std::array<const TreeItem*, c_FewSuppliers> m_FewSuppliers;
    std::size_t m_NrFewSuppliers = 0;
    std::vector<const TreeItem*> m_MoreSuppliers;
    SubstitutionContext* m_Below;
};

/// The expression substituted under the current context. A root gets no entry in the memo of the run, however
/// many hold it: no other part of the run can meet it again.
LispRef SubstituteExpr(const AbstrCalculator& calc, LispPtr expr, std::uint32_t policy,
                       SubstitutionRoot root = SubstitutionRoot::no);
/// The argument list with the argument at each position substituted under the group's policy for it, counted from
/// `index`; the list itself when no argument changed.
LispRef SubstituteArgs(const AbstrCalculator& calc, LispPtr args, const AbstrOperGroup& group, std::uint32_t index);
/// What stands for the name; the bare symbol after a failure, which is recorded on the calculator.
LispRef ResolveIdentifier(const AbstrCalculator& calc, TokenID name, std::uint32_t policy);
/// The item that the name denotes, seen from the calculator's holder: "this" is the holder itself, other names and
/// paths are sought from the holder's parent (the session's root for an item without one). Null when none.
const TreeItem* FindIdentifier(const AbstrCalculator& calc, TokenID name);

} // namespace kel
