#include "tree/calculation/operators/OperGroups.h"

#include "core/objects/Class.h"
#include "core/objects/FlatHashMap.h"
#include "core/platform/Memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kel {

namespace {

/// One kept answer of the registry to a lookup by name, which any thread reads without a lock and which is written
/// under the registry's lock only. The version is odd while a write is in progress: a reader that sees it odd, or
/// changed after reading, asks the registry itself.
class AnswerSlot {
public:
    /// The group kept for the name (null when the registry has none of that name); nothing when none is kept.
    std::optional<AbstrOperGroup*> Read(TokenID name) const {
        const std::uint64_t before = m_Version.load(std::memory_order_acquire);
        const std::uint64_t key = m_Key.load(std::memory_order_relaxed);
        AbstrOperGroup* group = m_Group.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) != 0 || m_Version.load(std::memory_order_relaxed) != before || key != KeyOf(name))
            return std::nullopt;
        return group;
    }
    void Write(TokenID name, AbstrOperGroup* group) { Store(KeyOf(name), group); }
    void Clear() { Store(c_NoKey, nullptr); }

private:
    /// A name's key has a bit above the token's number, so that no name matches an empty slot.
    static constexpr std::uint64_t c_NoKey = 0;
    static std::uint64_t KeyOf(TokenID name) { return (std::uint64_t(1) << 32) | name.GetNr(); }

    void Store(std::uint64_t key, AbstrOperGroup* group) {
        const std::uint64_t version = m_Version.load(std::memory_order_relaxed);
        m_Version.store(version + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        m_Key.store(key, std::memory_order_relaxed);
        m_Group.store(group, std::memory_order_relaxed);
        m_Version.store(version + 2, std::memory_order_release);
    }

    std::atomic<std::uint64_t> m_Version = 0;
    std::atomic<std::uint64_t> m_Key = c_NoKey;
    std::atomic<AbstrOperGroup*> m_Group = nullptr;
};

/// The registry's answers to lookups by name, asked for every call of every rule. The groups change only while
/// libraries load and unload, so the answers are kept in a small table that every thread reads without a lock and
/// that a change of the groups empties. It is constant-initialised, so a lookup that finds its answer reaches neither
/// the registry nor a guard of its construction, and it holds nothing to destroy, so groups that leave the registry
/// while libraries unload may still empty it.
constexpr std::size_t c_NrAnswerSlots = 64;
constinit std::array<AnswerSlot, c_NrAnswerSlots> s_Answers;

AnswerSlot& AnswerSlotOf(TokenID name) {
    return s_Answers[name.GetNr() % s_Answers.size()];
}

/// The first registered group of that name, or null: from the answers when they have it, else from the registry.
AbstrOperGroup* FindRegistered(TokenID name);

/// Every registered group. Lookups by name are hashed; the listing by index is sorted by token number when it is
/// first asked for after a registration. It is never destroyed, so that groups in static storage of any library
/// may leave it whenever that library unloads.
class GroupRegistry {
public:
    void Add(AbstrOperGroup* group) {
        std::lock_guard lock(m_Lock);
        if (m_Groups.capacity() == 0)
            m_Groups.reserve(256);
        m_Groups.push_back(group);
        m_Live.insert(group, group);
        m_MustSort = true;
        Named& named = m_ByName.try_emplace(group->GetName(), Named{group, 0}).first->second;
        ++named.count;
        ForgetAnswers();
    }

    void Remove(const AbstrOperGroup* group) {
        std::lock_guard lock(m_Lock);
        // Static groups end in the reverse order of their registration, so the search starts at the back.
        auto pos = std::find(m_Groups.rbegin(), m_Groups.rend(), group);
        if (pos == m_Groups.rend())
            return;
        m_Groups.erase(std::next(pos).base());
        m_Live.erase(group);
        auto named = m_ByName.find(group->GetName());
        if (named != m_ByName.end() && --named->second.count == 0)
            m_ByName.erase(named);
        else if (named != m_ByName.end() && named->second.first == group) {
            // The list keeps the order of registration among groups of one name, also after sorting.
            auto next = std::ranges::find(m_Groups, group->GetName(), &AbstrOperGroup::GetName);
            named->second.first = *next;
        }
        if (m_Groups.empty()) {
            std::vector<AbstrOperGroup*>().swap(m_Groups);
            m_ByName = {};
        }
        ForgetAnswers();
    }

    /// Whether the group is registered still: the groups of a library may be gone before the operators of another
    /// that joined them, as static objects end library by library.
    bool IsLive(const AbstrOperGroup* group) {
        std::lock_guard lock(m_Lock);
        return m_Live.find(group) != nullptr;
    }

    /// The first registered group of that name, or null; keeps the answer for the next lookup of the name.
    AbstrOperGroup* FindAnew(TokenID name) {
        std::lock_guard lock(m_Lock);
        auto named = m_ByName.find(name);
        AbstrOperGroup* group = named == m_ByName.end() ? nullptr : named->second.first;
        AnswerSlotOf(name).Write(name, group);
        return group;
    }

    AbstrOperGroup* FindOrCreate(TokenID name, const char* spelling) {
        if (AbstrOperGroup* group = FindRegistered(name))
            return group;
        auto group = spelling ? std::make_unique<CommonOperGroup>(spelling, oper_policy::none)
                              : std::make_unique<CommonOperGroup>(name, oper_policy::none);
        std::lock_guard lock(m_Lock);
        return m_Owned.emplace_back(std::move(group)).get();
    }

    /// Destroys a group made by FindOrCreate; answers false for any other.
    bool DestroyOwned(const AbstrOperGroup* group) {
        std::unique_ptr<CommonOperGroup> owned;
        {
            std::lock_guard lock(m_Lock);
            auto pos = std::ranges::find(m_Owned, group, &std::unique_ptr<CommonOperGroup>::get);
            if (pos == m_Owned.end())
                return false;
            owned = std::move(*pos);
            m_Owned.erase(pos);
        }
        return true; // the group leaves the list when `owned` destroys it, outside the lock
    }

    std::uint32_t Size() {
        std::lock_guard lock(m_Lock);
        return std::uint32_t(m_Groups.size());
    }

    const AbstrOperGroup* At(std::uint32_t index) {
        std::lock_guard lock(m_Lock);
        if (m_MustSort) {
            std::ranges::stable_sort(m_Groups, {}, [](const AbstrOperGroup* g) { return g->GetName().GetNr(); });
            m_MustSort = false;
        }
        if (index >= m_Groups.size())
            throwErrorF("OperatorGroups", "Index %u out of range: %u groups are registered", index,
                        unsigned(m_Groups.size()));
        return m_Groups[index];
    }

private:
    /// Under the lock.
    static void ForgetAnswers() {
        for (AnswerSlot& slot : s_Answers)
            slot.Clear();
    }

    std::mutex m_Lock;
    std::vector<AbstrOperGroup*> m_Groups;
    FlatHashMap<const AbstrOperGroup*, const AbstrOperGroup*> m_Live;
    bool m_MustSort = false;
    /// The first registered group of each name, and how many groups have that name.
    struct Named {
        AbstrOperGroup* first;
        std::uint32_t count;
    };
    std::unordered_map<TokenID, Named> m_ByName;
    std::vector<std::unique_ptr<CommonOperGroup>> m_Owned;
};

GroupRegistry& Registry() {
    static Immortal<GroupRegistry> registry;
    return registry.get();
}

/// FindRegistered past the answers: out of line, as the answers know nearly every name asked for.
[[gnu::noinline]] AbstrOperGroup* FindRegisteredAnew(TokenID name) {
    return Registry().FindAnew(name);
}

inline AbstrOperGroup* FindRegistered(TokenID name) {
    if (const std::optional<AbstrOperGroup*> known = AnswerSlotOf(name).Read(name))
        return *known;
    return FindRegisteredAnew(name);
}

/// The template group takes its place in the registry when the library loads.
[[maybe_unused]] const TemplOperGroup& s_TemplOperGroup = TemplOperGroup::Get();

/// The classes of the arguments of the calls in progress; each choice pushes its own frame and truncates it back,
/// so nothing is allocated per call once it has grown.
[[gnu::tls_model("initial-exec")]] constinit thread_local std::vector<const Class*> s_ArgClasses;
[[gnu::tls_model("initial-exec")]] constinit thread_local const ArgClassFrame* t_TopClassFrame = nullptr;

bool Matches(const Operator& oper, std::span<const Class* const> given, bool allowExtraArgs) {
    std::size_t declared = oper.GetNrArguments();
    if (declared < given.size() && !allowExtraArgs)
        return false;
    if (declared > given.size() &&
        !HasAny(oper.GetArgCalcPolicy(arg_index(given.size())), oper_arg_policy::may_be_missing))
        return false;
    std::size_t compared = std::min(declared, given.size());
    for (std::size_t i = 0; i != compared; ++i)
        if (!given[i] || !given[i]->IsDerivedFrom(oper.GetArgClass(arg_index(i))))
            return false;
    return true;
}

} // namespace

// ---- groups

/// Most rules call a group with the same few combinations of argument classes, and a group may hold hundreds of
/// operators (one per value type, or per pair of types), each tested class by class; so the choice is kept by the
/// exact classes of calls of up to four arguments.
struct AbstrOperGroup::ChoiceMemo {
    static constexpr std::size_t max_args = 4;
    struct Key {
        std::array<const Class*, max_args> classes{};
        std::size_t count = 0;
        bool operator==(const Key&) const = default;
        bool Holds(std::span<const Class* const> argClasses) const {
            if (count != argClasses.size())
                return false;
            for (std::size_t i = 0; i != count; ++i)
                if (classes[i] != argClasses[i])
                    return false;
            return true;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            std::size_t h = key.count;
            for (std::size_t i = 0; i != key.count; ++i)
                h = h * 0x100000001B3ull ^ std::size_t(key.classes[i]);
            return h;
        }
    };
    std::mutex lock;
    FlatHashMap<Key, const Operator*, KeyHash> choices;
};

namespace {

/// Counts the changes of the members of any group: a choice seen before the last change may name an operator that
/// left, or one of a group that was at the same address before (a group without members remembers nothing).
std::atomic<std::uint64_t> s_MemberGeneration{1};

} // namespace

/// The last choice of the calling thread, one per slot by group, in front of the group's shared memo: a model
/// makes a call controller for every operator in every rule, and each asks its group once, mostly with the
/// classes of the call before it.
struct AbstrOperGroup::RecentChoice {
    std::uint64_t generation = 0;
    const AbstrOperGroup* group = nullptr;
    ChoiceMemo::Key key;
    const Operator* oper = nullptr;

    static constexpr std::size_t c_NrSlots = 16;
    using Slots = std::array<RecentChoice, c_NrSlots>;

    static RecentChoice& SlotOf(const AbstrOperGroup* group) {
        Slots* slots = t_Slots;
        if (!slots) [[unlikely]]
            slots = MakeSlots();
        // Groups are allocated at this alignment: the low bits of their addresses are the same for all of them.
        constexpr unsigned c_AlignmentBits = std::countr_zero(alignof(std::max_align_t));
        return (*slots)[(std::uintptr_t(group) >> c_AlignmentBits) % slots->size()];
    }

private:
    /// The slots lie on the heap and the thread keeps only their address: this library's thread-local block is in
    /// static TLS, of which a host that loads the libraries at run time has little to spare.
    [[gnu::tls_model("initial-exec")]] static constinit thread_local Slots* t_Slots;

    /// Lets go of the thread's slots when the thread ends; their address goes first.
    struct SlotsOwner {
        std::unique_ptr<Slots> slots;
        ~SlotsOwner() { t_Slots = nullptr; }
    };

    [[gnu::noinline]] static Slots* MakeSlots() {
        static thread_local SlotsOwner t_Owner;
        t_Owner.slots = std::make_unique<Slots>();
        t_Slots = t_Owner.slots.get();
        return t_Slots;
    }
};

[[gnu::tls_model("initial-exec")]] constinit thread_local AbstrOperGroup::RecentChoice::Slots*
    AbstrOperGroup::RecentChoice::t_Slots = nullptr;

AbstrOperGroup::AbstrOperGroup(TokenID name, oper_policy policy)
    : m_Policy(policy), m_Name(name), m_Choices(std::make_unique<ChoiceMemo>()) {
    Registry().Add(this);
}

AbstrOperGroup::AbstrOperGroup(const char* name, oper_policy policy)
    : m_Policy(policy), m_Name(name), m_Choices(std::make_unique<ChoiceMemo>()) {
    // Names ignore case, so the token's text is the spelling that the process met first, perhaps elsewhere.
    if (std::strcmp(name, m_Name.GetStr()) != 0)
        m_Spelling = SharedStr(name);
    Registry().Add(this);
}

AbstrOperGroup::~AbstrOperGroup() {
    Registry().Remove(this);
}

void AbstrOperGroup::Register(Operator* oper) {
    oper->m_Next = m_FirstMember;
    m_FirstMember = oper;
    ForgetChoices();
}

void AbstrOperGroup::UnRegister(const Operator* oper) {
    for (Operator** link = &m_FirstMember; *link; link = &(*link)->m_Next) {
        if (*link != oper)
            continue;
        *link = oper->m_Next;
        ForgetChoices();
        if (!m_FirstMember)
            Registry().DestroyOwned(this); // may destroy this group: nothing of it is used after
        return;
    }
}

void AbstrOperGroup::Leave(AbstrOperGroup* group, const Operator* oper) {
    if (Registry().IsLive(group))
        group->UnRegister(oper);
}

void AbstrOperGroup::ForgetChoices() {
    std::lock_guard guard(m_Choices->lock);
    m_Choices->choices.clear();
    s_MemberGeneration.fetch_add(1, std::memory_order_acq_rel);
}

const Operator* AbstrOperGroup::FindOperByArgs(std::span<const Class* const> argClasses) const {
    // The thread's last choice answers most calls; this path is kept short and the rest is out of line.
    if (argClasses.size() <= ChoiceMemo::max_args && m_FirstMember) {
        // The thread's slot is found once: each finding asks for the thread's storage.
        const RecentChoice& recent = RecentChoice::SlotOf(this);
        const Operator* const oper = recent.oper;
        if (recent.generation == s_MemberGeneration.load(std::memory_order_acquire) && recent.group == this &&
            recent.key.Holds(argClasses))
            return oper;
    }
    return ChooseOperByArgs(argClasses);
}

const Operator* AbstrOperGroup::ChooseOperByArgs(std::span<const Class* const> argClasses) const {
    const bool memorable = argClasses.size() <= ChoiceMemo::max_args && m_FirstMember;
    ChoiceMemo::Key key;
    const std::uint64_t generation = s_MemberGeneration.load(std::memory_order_acquire);
    RecentChoice* recent = nullptr;
    if (memorable) {
        recent = &RecentChoice::SlotOf(this);
        key.count = argClasses.size();
        std::copy(argClasses.begin(), argClasses.end(), key.classes.begin());
        std::lock_guard guard(m_Choices->lock);
        if (const Operator* const* known = m_Choices->choices.find(key)) {
            *recent = RecentChoice{generation, this, key, *known};
            return *known;
        }
    }
    const bool allowExtraArgs = HasPolicy(oper_policy::allow_extra_args);
    for (const Operator* oper = m_FirstMember; oper; oper = oper->GetNextGroupMember()) {
        if (!Matches(*oper, argClasses, allowExtraArgs))
            continue;
        if (memorable) {
            std::lock_guard guard(m_Choices->lock);
            m_Choices->choices.insert(key, oper);
            *recent = RecentChoice{generation, this, key, oper};
        }
        return oper;
    }
    return nullptr;
}

const Operator& AbstrOperGroup::GetOperByArgs(std::span<const Class* const> argClasses) const {
    if (const Operator* oper = FindOperByArgs(argClasses))
        return *oper;
    throwNoOperatorError(argClasses);
}

void AbstrOperGroup::throwNoOperatorError(std::span<const Class* const> argClasses) const {
    SharedStr list;
    for (std::size_t i = 0; i != argClasses.size(); ++i)
        list += mySSPrintF("arg%d of type %s\n", int(i + 1), argClasses[i] ? argClasses[i]->GetName() : "null");
    throwErrorF(GetSpelling(),
                "Cannot find operator for these arguments:\n%sPossible cause: argument type mismatch. Check the "
                "types of the used arguments.\n",
                list);
}

void AbstrOperGroup::throwPositionError(arg_index position, arg_index nrPositions) const {
    throwErrorF(GetSpelling(),
                "Cannot find operator for these arguments:\narg%d beyond the %d arguments that it takes\nPossible "
                "cause: too many arguments. Check the number of the used arguments.\n",
                int(position + 1), int(nrPositions));
}

void AbstrOperGroup::throwOperError(WeakStr text) const {
    throwOperError(text.c_str());
}

void AbstrOperGroup::throwOperError(const char* text) const {
    throwErrorD(mySSPrintF("Operator %s", GetSpelling()).c_str(), text);
}

bool AbstrOperGroup::CreateResultByOperName(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const {
    const Operator* oper;
    {
        OperatorContextHandle context(*this, args, mustCalc);
        ArgClassFrame classes;
        for (const TreeItem* arg : args)
            classes.push_back(arg->GetDynamicObjClass());
        oper = &GetOperByArgs(classes.AsSpan());
    }
    return CreateResultByOper(*oper, result, args, mustCalc);
}

SharedPtr<TreeItem> AbstrOperGroup::CreateResultItem(ArgStack& stack, std::span<const TreeItem* const> args) const {
    ArgSeqType window(stack, args);
    TreeItemDualRef holder;
    CreateResultByOperName(holder, window, false);
    return holder.GetOld();
}

// ---- the registry

AbstrOperGroup* AbstrOperGroup::FindOrCreate(TokenID name) {
    return Registry().FindOrCreate(name, nullptr);
}

AbstrOperGroup* AbstrOperGroup::FindOrCreate(const char* name) {
    return Registry().FindOrCreate(TokenID(name), name);
}

namespace {

/// FindName past a kept answer that names a group: out of line, so that the lookup of an answer needs no frame.
[[gnu::noinline]] const AbstrOperGroup* FindNameAnew(TokenID name) {
    if (const AbstrOperGroup* group = FindRegistered(name))
        return group;
    return &TemplOperGroup::Get();
}

} // namespace

const AbstrOperGroup* AbstrOperGroup::FindName(TokenID name) {
    if (const std::optional<AbstrOperGroup*> known = AnswerSlotOf(name).Read(name); known && *known)
        return *known;
    return FindNameAnew(name);
}

std::uint32_t AbstrOperGroup::GetNrOperatorGroups() {
    return Registry().Size();
}

const AbstrOperGroup* AbstrOperGroup::GetOperatorGroup(std::uint32_t index) {
    return Registry().At(index);
}

// ---- kinds of groups

oper_arg_policy CommonOperGroup::GetArgPolicy(arg_index) const {
    return oper_arg_policy::calc_as_result;
}

namespace {
oper_policy WithSubtreeFlag(arg_index n, const oper_arg_policy* argPolicies, oper_policy policy) {
    for (arg_index i = 0; i != n; ++i)
        if (HasAny(argPolicies[i], oper_arg_policy::expand_subtree))
            return policy | oper_policy::has_subtree_arg;
    return policy;
}
} // namespace

SpecialOperGroup::SpecialOperGroup(const char* name, arg_index nrPositions, const oper_arg_policy* argPolicies,
                                   oper_policy policy)
    : AbstrOperGroup(name, WithSubtreeFlag(nrPositions, argPolicies, policy)), m_NrPositions(nrPositions),
      m_ArgPolicies(argPolicies) {}

oper_arg_policy SpecialOperGroup::GetArgPolicy(arg_index position) const {
    if (position >= m_NrPositions)
        throwPositionError(position, m_NrPositions);
    return m_ArgPolicies[position];
}

TemplOperGroup::TemplOperGroup()
    : AbstrOperGroup(TokenID::GetEmptyID(), oper_policy::compound_result | oper_policy::template_call) {}

const TemplOperGroup& TemplOperGroup::Get() {
    static Immortal<TemplOperGroup> group;
    return group.get();
}

oper_arg_policy TemplOperGroup::GetArgPolicy(arg_index) const {
    return oper_arg_policy::keep_item_ref;
}

bool TemplOperGroup::CreateResultByOperName(TreeItemDualRef&, const ArgSeqType&, bool) const {
    throwIllegalAbstract(__FILE__, __LINE__, "TemplateOperator");
}

// ---- scratch classes

ArgClassFrame::ArgClassFrame() : m_Start(s_ArgClasses.size()), m_Below(t_TopClassFrame) {
    t_TopClassFrame = this;
}

ArgClassFrame::~ArgClassFrame() {
    t_TopClassFrame = m_Below;
    s_ArgClasses.resize(m_Start);
}

void ArgClassFrame::push_back(const Class* argClass) {
    KEL_PRECONDITION(t_TopClassFrame == this);
    s_ArgClasses.push_back(argClass);
}

std::span<const Class* const> ArgClassFrame::AsSpan() const {
    KEL_PRECONDITION(t_TopClassFrame == this);
    return {s_ArgClasses.data() + m_Start, s_ArgClasses.size() - m_Start};
}

// ---- error context

void OperatorContextHandle::GenerateDescription() {
    SharedStr text = mySSPrintF("while operator %s is %s\n", m_Group.GetSpelling(),
                                m_MustCalc ? "calculating data" : "creating a result item");
    for (std::size_t i = 0; i != m_Args.size(); ++i) {
        const TreeItem* arg = m_Args[i];
        if (i)
            text += "\n";
        text += mySSPrintF("arg%d: %s of type %s", int(i + 1), arg ? arg->GetName() : "null",
                           arg ? arg->GetDynamicObjClass()->GetName() : "null");
    }
    SetText(text);
}

} // namespace kel
