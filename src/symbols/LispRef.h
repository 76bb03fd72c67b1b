// Symbolic expressions: interned numbers, symbols, strings and list cells, and the references that hold them.
//
// Every distinct expression exists exactly once (hash-consing), so two expressions are equal exactly when they are
// the same object and tables may key on object identity. The empty list is the null pointer, not an object.
// Reference counts are not atomic: an expression stays on one thread at a time.
#pragma once

#include "core/objects/Class.h"
#include "core/objects/PersistentObject.h"
#include "core/text/TokenID.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace kel {

class FormattedOutStream;
class LispObj;
class LispRef;

/// A non-owning pointer to an expression; null is the empty list. Every operation is safe on null.
class LispPtr {
public:
    constexpr LispPtr() = default;
    constexpr LispPtr(std::nullptr_t) {}
    constexpr LispPtr(const LispObj* object) : m_Object(object) {}

    const LispObj* get() const { return m_Object; }
    const LispObj* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    friend bool operator==(LispPtr a, LispPtr b) { return a.m_Object == b.m_Object; }

    bool IsNumb() const;
    bool IsSymb() const;
    bool IsVar() const;
    bool IsStrn() const;
    /// True for null too: the empty list is a list.
    bool IsList() const;
    /// A list cell, not null.
    bool IsRealList() const;
    /// True exactly for null.
    bool IsEndp() const { return m_Object == nullptr; }
    /// Whether more than one reference holds the object. A walk from a root meets an object that only its parent
    /// holds once per visit of that parent, so a memo of the walk needs entries for shared objects only.
    bool IsShared() const;

    double GetNumbVal() const;
    const char* GetSymbStr() const;
    TokenID GetSymbId() const;
    const char* GetStrngStr() const;
    const char* GetStrngEnd() const;
    LispPtr Left() const;
    LispPtr Right() const;

    /// The bracketed S-Lisp form; null writes "() ".
    void Print(FormattedOutStream& out) const;
    /// The function-call form name(arg, arg); null writes nothing.
    void PrintAsFLisp(FormattedOutStream& out) const;

    /// The deepest list nesting that either printer writes; deeper lists write "[...]".
    static unsigned MAX_PRINT_LEVEL;
    static const LispPtr null;

protected:
    const LispObj* m_Object = nullptr;
};

/// A pointer that owns one count of its expression. Constructors intern: equal contents give the same object.
class LispRef : public LispPtr {
public:
    LispRef() = default;
    LispRef(std::nullptr_t) {}
    LispRef(LispPtr p);
    LispRef(const LispRef& other) : LispRef(LispPtr(other)) {}
    LispRef(LispRef&& other) noexcept : LispPtr(other) { other.m_Object = nullptr; }
    ~LispRef();
    LispRef& operator=(const LispRef& other);
    LispRef& operator=(LispRef&& other) noexcept;

    /// The number; 0.0 and -0.0 are one object, and every NaN is the one NaN object.
    explicit LispRef(double value);
    /// The symbol of a name; an extra word other than 0 makes a pattern variable.
    LispRef(TokenID name, unsigned extra);
    LispRef(const char* name, unsigned extra = 0);
    /// The string of [begin, end), compared over its full length; an empty range gives the shared empty string.
    LispRef(const char* begin, const char* end);
    /// The list cell (left . right).
    LispRef(LispPtr left, LispPtr right);

    /// The list (e1 e2 ... en . tail) of the elements: the cells that LispRef(left, right) gives from the last
    /// element to the first, looked up in one visit to the table of cells; the tail itself for no elements.
    static LispRef List(std::span<const LispPtr> elements, LispPtr tail = LispPtr());
    static LispRef List(std::span<const LispRef> elements, LispPtr tail = LispPtr());

private:
    void Assign(const LispObj* object);
};

/// The four kinds of expression object.
enum class LispKind : std::uint8_t { number, symbol, string, list };

/// The abstract expression object; its getters raise "Illegal Abstract" on the wrong kind.
class LispObj : public PersistentSharedObjST {
public:
    LispObj(const LispObj&) = delete;
    LispObj& operator=(const LispObj&) = delete;

    virtual bool IsNumb() const { return false; }
    virtual double GetNumbVal() const;
    virtual bool IsSymb() const { return false; }
    virtual const char* GetSymbStr() const;
    virtual const char* GetSymbEnd() const;
    virtual TokenID GetSymbId() const;
    virtual std::uint32_t GetChroId() const;
    virtual bool IsVar() const { return false; }
    virtual bool IsStrn() const { return false; }
    virtual const char* GetStrngStr() const;
    virtual const char* GetStrngEnd() const;
    virtual bool IsList() const { return false; }
    virtual LispPtr Left() const;
    virtual LispPtr Right() const;
    virtual void Print(FormattedOutStream& out) const = 0;
    virtual void PrintAsFLisp(FormattedOutStream& out) const { Print(out); }

    const Class* GetDynamicClass() const override;
    /// Frees the object when its last count goes; the sides of freed cells are freed in a loop, not by recursion,
    /// so that releasing a list of any length needs no stack. The references call it without a virtual call.
    void Release() const override {
        if (!DecRef())
            Free();
    }

    static const Class* GetStaticClass();

    /// The kind, which the pointers test without a virtual call.
    LispKind GetKind() const { return m_Kind; }

    /// Objects take their room from a pool of small blocks of one size (a string's text lies apart); should a kind
    /// ever outgrow a block, it gets its room from the general allocator. Only the intern tables of this library
    /// make and free objects: hidden from other libraries, so that the making inlines the pool's common case.
    [[gnu::visibility("hidden")]] static void* operator new(std::size_t size);
    [[gnu::visibility("hidden")]] static void operator delete(void* object, std::size_t size) noexcept;

    /// What a user of expressions keeps with the object, such as the controller made for it: the expression is
    /// its own key, found without a search. The object neither owns nor reads it; like the count, it is set on one
    /// thread at a time.
    void* GetAttachment() const { return m_Attachment; }
    void SetAttachment(void* attachment) const { m_Attachment = attachment; }

    /// Whether an installed rewrite rule is for the lists that this object heads: every list that a parse or a
    /// substitution makes asks about its head, and most heads have none. Kept by the installation of the rules.
    bool IsRuleHead() const { return m_RuleHead; }
    void SetRuleHead(bool ruleHead) const { m_RuleHead = ruleHead; }

protected:
    explicit LispObj(LispKind kind) : m_Kind(kind) {}

private:
    /// Removes the object from its intern table and frees it, with the sides whose counts run out.
    void Free() const;
    /// Removes the object from its intern table.
    virtual void Unintern() const = 0;

    LispKind m_Kind;
    mutable bool m_RuleHead = false;
    mutable void* m_Attachment = nullptr;
};

class NumbObj final : public LispObj {
public:
    explicit NumbObj(double value) : LispObj(LispKind::number), m_Value(value) {}
    bool IsNumb() const override { return true; }
    double GetNumbVal() const override { return m_Value; }
    void Print(FormattedOutStream& out) const override;
    const Class* GetDynamicClass() const override;
    /// The object's own fields; the stream writes its class and number around them.
    void WriteObj(PolymorphOutStream& out) const override;
    static const Class* GetStaticClass();

private:
    void Unintern() const override;
    double m_Value;
};

class SymbObj final : public LispObj {
public:
    SymbObj(TokenID name, std::uint32_t extra) : LispObj(LispKind::symbol), m_Name(name), m_Extra(extra) {}
    bool IsSymb() const override { return true; }
    const char* GetSymbStr() const override { return m_Name.GetStr(); }
    const char* GetSymbEnd() const override { return m_Name.GetStrEnd(); }
    TokenID GetSymbId() const override { return m_Name; }
    std::uint32_t GetChroId() const override { return m_Extra; }
    bool IsVar() const override { return m_Extra != 0; }
    void Print(FormattedOutStream& out) const override;
    void PrintAsFLisp(FormattedOutStream& out) const override;
    const Class* GetDynamicClass() const override;
    /// The object's own fields; the stream writes its class and number around them.
    void WriteObj(PolymorphOutStream& out) const override;
    static const Class* GetStaticClass();

private:
    void Unintern() const override;
    TokenID m_Name;
    std::uint32_t m_Extra;
};

class StrnObj final : public LispObj {
public:
    /// Copies the text and a terminating NUL; the empty text owns nothing.
    StrnObj(const char* begin, const char* end);
    ~StrnObj() override;
    bool IsStrn() const override { return true; }
    const char* GetStrngStr() const override { return m_Begin; }
    const char* GetStrngEnd() const override { return m_End; }
    void Print(FormattedOutStream& out) const override;
    const Class* GetDynamicClass() const override;
    /// The object's own fields; the stream writes its class and number around them.
    void WriteObj(PolymorphOutStream& out) const override;
    static const Class* GetStaticClass();

private:
    void Unintern() const override;
    const char* m_Begin;
    const char* m_End;
};

class ListObj final : public LispObj {
public:
    ListObj(LispPtr left, LispPtr right) : LispObj(LispKind::list), m_Left(left), m_Right(right) {}
    bool IsList() const override { return true; }
    LispPtr Left() const override { return m_Left; }
    LispPtr Right() const override { return m_Right; }
    void Print(FormattedOutStream& out) const override;
    void PrintAsFLisp(FormattedOutStream& out) const override;
    const Class* GetDynamicClass() const override;
    /// The object's own fields; the stream writes its class and number around them.
    void WriteObj(PolymorphOutStream& out) const override;
    static const Class* GetStaticClass();

private:
    void Unintern() const override;
    LispRef m_Left;
    LispRef m_Right;
};

/// Makes a Lisp object of its kind from a polymorphic object stream.
using LispReaderFunc = LispObj* (*)(PolymorphInpStream* inp);

/// The class of one kind of Lisp object. It has no creator: an object is always made from its contents.
class LispCls : public Class {
public:
    LispCls(const Class* base, TokenID name, LispReaderFunc reader);
    /// Reads an object of this kind with the class's reader: the interned object of the contents read, which may
    /// be one that exists already. The stream numbers it before its parts, as the writer did.
    PersistentObject* CreateObj(PolymorphInpStream* inp) const override;

private:
    LispReaderFunc m_Reader;
};

/// A non-owning pointer to one association pair: a cell (key . value). Null is `failed`: no such pair.
class AssocPtr : public LispPtr {
public:
    using LispPtr::LispPtr;
    explicit AssocPtr(LispPtr p) : LispPtr(p) {}
    LispPtr Key() const { return Left(); }
    LispPtr Value() const { return Right(); }
    static const AssocPtr failed;
};

/// A non-owning pointer to an association list: null, or a proper list whose elements are null or cells.
class AssocListPtr : public LispPtr {
public:
    AssocListPtr() = default;
    /// Checks the shape; raises "Invalid cast to LispList" when it does not fit.
    AssocListPtr(LispPtr list);
};

/// AssocListPtr that owns a count of its list.
class AssocList : public LispRef {
public:
    AssocList() = default;
    explicit AssocList(AssocListPtr list) : LispRef(list) {}
    /// The marker of a failed match: the cell whose left side is null and whose right side is the empty list.
    static const AssocList failed;
};

/// Raises "Lisp Error: <text> with:\n<expression in S-Lisp form>".
[[noreturn]] void LispError(const char* text, LispPtr expr);

namespace lisp_detail {
/// The number of objects of a kind in its intern table, and whether that table exists; for tests and diagnostics.
std::size_t InternedCount(LispKind kind);
bool HasInternTable(LispKind kind);
} // namespace lisp_detail

} // namespace kel

namespace kel {

// The tests and walks that every expression pass makes: inline, on the kind kept in the object.

inline bool LispPtr::IsNumb() const {
    return m_Object && m_Object->GetKind() == LispKind::number;
}
inline bool LispPtr::IsSymb() const {
    return m_Object && m_Object->GetKind() == LispKind::symbol;
}
inline bool LispPtr::IsStrn() const {
    return m_Object && m_Object->GetKind() == LispKind::string;
}
inline bool LispPtr::IsList() const {
    return !m_Object || m_Object->GetKind() == LispKind::list;
}
inline bool LispPtr::IsRealList() const {
    return m_Object && m_Object->GetKind() == LispKind::list;
}
inline bool LispPtr::IsShared() const {
    return m_Object && m_Object->GetRefCount() > 1;
}
inline TokenID LispPtr::GetSymbId() const {
    if (IsSymb())
        return static_cast<const SymbObj*>(m_Object)->SymbObj::GetSymbId();
    return m_Object ? m_Object->GetSymbId() : TokenID::GetEmptyID(); // the wrong kind raises "Illegal Abstract"
}
inline LispPtr LispPtr::Left() const {
    if (IsRealList())
        return static_cast<const ListObj*>(m_Object)->Left();
    return m_Object ? m_Object->Left() : LispPtr(); // the wrong kind raises "Illegal Abstract"
}
inline LispPtr LispPtr::Right() const {
    if (IsRealList())
        return static_cast<const ListObj*>(m_Object)->Right();
    return m_Object ? m_Object->Right() : LispPtr();
}

inline LispRef::LispRef(LispPtr p) : LispPtr(p) {
    if (m_Object)
        m_Object->IncRef();
}
inline LispRef::~LispRef() {
    if (m_Object)
        m_Object->LispObj::Release();
}
inline LispRef& LispRef::operator=(LispRef&& other) noexcept {
    if (this != &other) {
        const LispObj* old = m_Object;
        m_Object = other.m_Object;
        other.m_Object = nullptr;
        if (old)
            old->LispObj::Release();
    }
    return *this;
}

} // namespace kel

template <>
struct std::hash<kel::LispPtr> {
    std::size_t operator()(kel::LispPtr p) const noexcept { return std::hash<const void*>()(p.get()); }
};
