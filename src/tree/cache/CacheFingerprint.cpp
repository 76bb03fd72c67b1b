#include "tree/cache/CacheFingerprint.h"

#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "core/values/Shapes.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/ItemAsLisp.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"
#include "tree/items/properties/PropValueText.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageProperties.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kel {

namespace {

/// The item of that path below the root, followed by name, as the sub-items of a calculated item may be those of its
/// result, which lies outside the tree; null when there is none. `holder` becomes the last item on the way that has
/// a rule, and `below` where the name below it starts.
const TreeItem* FindByPath(const TreeItem* root, std::string_view path, const TreeItem*& holder, std::size_t& below) {
    const TreeItem* item = root;
    holder = nullptr;
    below = 0;
    for (std::size_t begin = 0; item && begin < path.size();) {
        std::size_t end = std::min(path.find('/', begin), path.size());
        item = item->GetConstSubTreeItemByID(TokenID(std::string(path.substr(begin, end - begin)).c_str()));
        begin = end + 1;
        if (item && item->HasCalculator()) {
            holder = item;
            below = begin;
        }
    }
    return item;
}

/// What made the item of that path below the root: see CacheFingerprint.
LispRef Origin(const TreeItem* root, std::string_view path) {
    const TreeItem* holder = nullptr;
    std::size_t below = 0;
    const TreeItem* item = FindByPath(root, path, holder, below);
    if (!item)
        return CacheFingerprintWord("missing");
    if (!holder || holder == item)
        return ItemSourceDescr(item, false);
    std::string_view rest = path.substr(below);
    return LispRef(ItemSourceDescr(holder, false), LispRef(LispRef(rest.data(), rest.data() + rest.size()), LispRef()));
}

} // namespace

LispRef CacheFingerprintWord(const char* word) {
    return LispRef(LispRef(word, word + std::strlen(word)), LispRef());
}

namespace {

const char* const c_GivenInTheSession = "values given in the session";

} // namespace

bool HoldsValuesGivenInTheSession(LispPtr fingerprint) {
    const LispRef word = CacheFingerprintWord(c_GivenInTheSession);
    for (LispPtr rest = fingerprint; rest.IsRealList(); rest = rest.Right())
        if (rest.Left() == LispPtr(word))
            return true;
    return false;
}

namespace {

const TokenID& PropValueHead() {
    static const TokenID head("PropValue");
    return head;
}
const TokenID& ExpandHead() {
    static const TokenID head("expand");
    return head;
}
const TokenID& StorageNameHead() {
    static const TokenID head("storage_name");
    return head;
}
const TokenID& SourceDescrHead() {
    static const TokenID head("SourceDescr");
    return head;
}

/// The item and the literal text of a PropValue or expand call whose arguments are those, with the item's path;
/// false when an argument is of another form, such as a text that a rule or a data block gives.
bool TextCallArguments(LispPtr args, LispPtr& item, LispPtr& argument, const char*& path) {
    if (!args.IsRealList() || !args.Right().IsRealList())
        return false;
    item = args.Left();
    argument = args.Right().Left();
    if (item.IsRealList() && item.Left().IsSymb() && item.Left().GetSymbId() == SourceDescrHead() &&
        item.Right().IsRealList())
        item = item.Right().Left();
    if (!item.IsSymb() || !argument.IsStrn())
        return false;
    path = item.GetSymbId().GetStr();
    return path && path[0] == '/';
}

/// Whether the item of that path below the root is a data item whose values nothing in the configuration gives: no
/// rule, no storage, no data block, and no ancestor with a rule whose result it is part of. Its values are those that
/// a client wrote in the session, which a later session does not have.
bool HasValuesGivenInTheSession(const TreeItem* root, std::string_view path) {
    const TreeItem* holder = nullptr;
    std::size_t below = 0;
    const TreeItem* item = FindByPath(root, path, holder, below);
    return item && !holder && item->IsDataItem() && !item->IsCacheItem() && !item->GetTSF(TSF_HasConfigData) &&
           !item->GetStorageParent(false);
}

/// The text of a word of the cache's own (CacheFingerprintWord); empty for anything else.
std::string_view WordOf(LispPtr head) {
    if (!head.IsRealList() || !head.Left().IsStrn() || !head.Right().IsEndp())
        return {};
    return std::string_view(head.Left()->GetStrngStr(), head.Left()->GetStrngEnd());
}

/// Whether the head of a list is the word of a read form, "read" or "readSql" (ItemReadForm).
bool IsReadForm(LispPtr head) {
    const std::string_view word = WordOf(head);
    return word == "read" || word == "readSql";
}

/// The ("placed" ...) list at the end of a read form from a grid; null without one.
LispPtr PlacementOfReadForm(LispPtr readForm) {
    for (LispPtr rest = readForm.Right(); rest.IsRealList(); rest = rest.Right())
        if (rest.Left().IsRealList() && WordOf(rest.Left().Left()) == "placed")
            return rest.Left();
    return LispPtr();
}

class Collector {
public:
    explicit Collector(const TreeItem* root) : m_Root(root) {}

    void Walk(LispPtr expr) {
        CheckStackSpace(); // expressions nest as deep as the rules that made them
        if (expr.IsSymb()) {
            Name(expr.GetSymbId());
            return;
        }
        if (!expr.IsRealList())
            return;
        // Equal expressions are one object, and a rule that names an item twice holds that item's expression twice,
        // and so on down a chain of rules: each is walked once, or the walk would double at each step. What a walk
        // adds depends on the expression alone, so a second one would add nothing. The expression is held, so that
        // its address stays its own while the walk goes on.
        if (!m_Walked.insert(expr).second)
            return;
        m_Held.emplace_back(expr);
        // A read form holds texts (storage names, SQL), not item names; only the units that place the cells of a
        // grid are named in it, by their full names.
        if (IsReadForm(expr.Left())) {
            for (LispPtr rest = PlacementOfReadForm(expr); rest.IsRealList(); rest = rest.Right())
                if (rest.Left().IsSymb())
                    Name(rest.Left().GetSymbId());
            return;
        }
        if (expr.Left().IsSymb()) {
            TokenID head = expr.Left().GetSymbId();
            // A provenance description names its own item, which it describes.
            if (head == PropValueHead() || head == ExpandHead())
                TextOfItem(head, expr.Right());
            if (head == StorageNameHead())
                StorageNameOfItem(expr.Right());
            if (head == SourceDescrHead()) {
                if (expr.Right().IsRealList()) {
                    UnitsOfItemWithoutRule(expr.Right().Left());
                    if (LispPtr described = expr.Right().Left(); described.IsSymb())
                        if (const char* path = described.GetSymbId().GetStr(); path && path[0] == '/')
                            ExplicitSuppliersAt(path);
                    Walk(expr.Right().Right());
                }
                return;
            }
        }
        for (LispPtr rest = expr; rest.IsRealList(); rest = rest.Right())
            Walk(rest.Left());
    }

    LispRef Result() const {
        LispRef list;
        if (m_GivenInTheSession)
            list = LispRef(CacheFingerprintWord(c_GivenInTheSession), list);
        for (auto i = m_Parts.rbegin(); i != m_Parts.rend(); ++i)
            list = LispRef(*i, list);
        return list;
    }

private:
    void Name(TokenID name) {
        const char* text = name.GetStr();
        if (!text || text[0] != '/' || !m_Seen.insert(name.GetNr()).second)
            return;
        LispRef origin = Origin(m_Root, std::string_view(text + 1));
        m_Parts.push_back(LispRef(LispRef(name, 0), LispRef(origin, LispRef())));
        // Also where the key is that item itself: a later session has no such values, and a rule that is only the
        // item's name, or a template's argument, would find those of the former session under that key.
        if (HasValuesGivenInTheSession(m_Root, std::string_view(text + 1)))
            m_GivenInTheSession = true;
        Walk(origin);
        ExplicitSuppliersAt(text);
    }

    /// The items that the item of the path and its ancestors name as explicit suppliers are no part of its
    /// description, but it is made after them: a file that one of them writes and the item reads, say. They are named
    /// too, so that a result is found again only when they were made the same way.
    void ExplicitSuppliersAt(const char* path) {
        const TreeItem* holder = nullptr;
        std::size_t below = 0;
        for (const TreeItem* item = FindByPath(m_Root, std::string_view(path + 1), holder, below); item;
             item = item->GetTreeParent()) {
            if (!item->HasExplicitSuppliersRecord())
                continue;
            std::vector<TokenID> names;
            try {
                for (unsigned i = 0, n = item->GetNrExplicitSuppliers(); i != n; ++i)
                    names.push_back(item->GetExplicitSupplier(i)->GetFullName());
            } catch (const KelException&) {
                continue; // a list that cannot be resolved fails the item itself
            }
            for (TokenID name : names)
                Name(name);
        }
    }

    /// A data item without a rule (one read from a storage) names its domain and values unit in its description by
    /// their names alone, and no rule names them for it: what made them (a rule that gives a range, say) decides how
    /// many values there are and what they stand for, also for its results, such as a count per element of its values
    /// unit or the bound of that unit.
    void UnitsOfItemWithoutRule(LispPtr name) {
        if (!name.IsSymb())
            return;
        const char* path = name.GetSymbId().GetStr();
        if (!path || path[0] != '/')
            return;
        const TreeItem* holder = nullptr;
        std::size_t below = 0;
        const TreeItem* item = FindByPath(m_Root, std::string_view(path + 1), holder, below);
        if (!item || !item->IsDataItem() || item->HasCalculator())
            return;
        const auto* data = static_cast<const AbstrDataItem*>(item);
        for (const AbstrUnit* unit : {data->GetAbstrDomainUnit(), data->GetAbstrValuesUnit()})
            if (unit)
                Name(unit->GetFullName());
    }

    /// The text that a PropValue or expand call reads or makes is no part of what made the item it names, but the
    /// rule gives another result when that text changes, also in another session where a placeholder such as
    /// %env:NAME% or %projDir% stands for something else: (<head> <name> <argument> <text>), once for each head,
    /// item and argument that the key holds. The text is "undefined" where the call would raise, and the item
    /// "missing" when there is none.
    void TextOfItem(TokenID head, LispPtr args) {
        LispPtr item, argument;
        const char* path = nullptr;
        if (!TextCallArguments(args, item, argument, path))
            return;
        const SharedStr text(std::string_view(argument.GetStrngStr(), argument.GetStrngEnd() - argument.GetStrngStr()));
        if (!m_SeenTexts.insert(std::string(head.GetStr()) + '\t' + path + '\t' + text.c_str()).second)
            return;
        const LispRef result = ValueOfItemAt(path, [&](const TreeItem* found) {
            const SharedStr value =
                head == PropValueHead() ? PropValueText(found, text) : AbstrStorageManager::Expand(found, text);
            return value.IsDefined() ? LispRef(value.begin(), value.end()) : CacheFingerprintWord("null");
        });
        const LispRef headSymbol(head, 0);
        m_Parts.push_back(LispRef::List(std::array<LispPtr, 4>{headSymbol, item, argument, result}));
    }

    /// The storage name that storage_name gives is no part of the description of an item with a rule, which names
    /// only its rule: (storage_name <name> <storage>), once for each item, the storage being the full name of the
    /// item's storage as the key of a read gives it, empty without one, and "undefined" where it cannot be made.
    void StorageNameOfItem(LispPtr args) {
        if (!args.IsRealList())
            return;
        LispPtr item = args.Left();
        if (item.IsRealList() && item.Left().IsSymb() && item.Left().GetSymbId() == SourceDescrHead() &&
            item.Right().IsRealList())
            item = item.Right().Left();
        if (!item.IsSymb())
            return;
        const char* path = item.GetSymbId().GetStr();
        if (!path || path[0] != '/' || !m_SeenTexts.insert(std::string("storage_name\t") + path).second)
            return;
        const LispRef result = ValueOfItemAt(path, [](const TreeItem* found) {
            SharedStr name("");
            if (const TreeItem* storage = found->GetStorageParent(false))
                name = AbstrStorageManager::MaskPassword(AbstrStorageManager::GetFullStorageName(
                    storage, AbstrCalculator::EvaluatePossibleStringExpr(storage, StorageNameOf(storage))));
            return LispRef(name.begin(), name.end());
        });
        m_Parts.push_back(LispRef::List(std::array<LispPtr, 3>{LispRef(StorageNameHead(), 0), item, result}));
    }

    /// What `valueOf` gives for the item at the full path: "missing" without such an item, "undefined" where it
    /// cannot be made.
    template <typename ValueOf>
    LispRef ValueOfItemAt(const char* path, ValueOf valueOf) const {
        const TreeItem* holder = nullptr;
        std::size_t below = 0;
        const TreeItem* found = FindByPath(m_Root, std::string_view(path + 1), holder, below);
        if (!found)
            return CacheFingerprintWord("missing");
        // Reading a text may prepare the item (the range of a unit that a rule makes, say), which is done only for an
        // item that someone holds, as a calculation holds the arguments of its operators. One that refuses to be
        // held (a failed one) is read as it is.
        InterestPtr<const TreeItem> hold;
        try {
            hold = InterestPtr<const TreeItem>(found);
        } catch (const KelException&) {
        }
        try {
            return valueOf(found);
        } catch (const KelException&) {
            return CacheFingerprintWord("undefined");
        }
    }

    const TreeItem* m_Root;
    std::unordered_set<LispPtr> m_Walked;
    std::vector<LispRef> m_Held;
    std::unordered_set<std::uint32_t> m_Seen;
    std::unordered_set<std::string> m_SeenTexts;
    std::vector<LispRef> m_Parts;
    bool m_GivenInTheSession = false;
};

} // namespace

bool ReadsTextOutsideTheKey(LispPtr call) {
    if (!call.IsRealList() || !call.Left().IsSymb())
        return false;
    const TokenID head = call.Left().GetSymbId();
    if (head != PropValueHead() && head != ExpandHead())
        return false;
    LispPtr item, argument;
    const char* path = nullptr;
    return !TextCallArguments(call.Right(), item, argument, path);
}

LispRef CacheFingerprint(const TreeItem* root, LispPtr key) {
    Collector collector(root);
    collector.Walk(key);
    LispRef result = collector.Result();
    // The configuration's point order decides which argument of point() is the row and how points and ranges of
    // points are read and written as text; it is no part of any key. Noted only when the column comes first, so that
    // the results of the usual order keep the fingerprint they were stored with.
    const SessionData* session = SessionData::Of(root);
    if (session ? session->IsConfigPointColFirst() : g_cfgColFirst)
        result = LispRef(CacheFingerprintWord("column first"), result);
    return result;
}

} // namespace kel
