// Copying item sub-trees and the property values of items. A copy is started by making a CopyTreeContext on the
// stack and calling Apply; TreeItem::Copy carries the context through the recursion.
#pragma once

#include "core/objects/PropDef.h"
#include "core/objects/SharedPtr.h"
#include "core/text/TokenID.h"

#include <cstdint>
#include <span>

namespace kel {

class AbstrUnit;
class DataController;
struct DcRefListElem;
class TreeItem;

/// The flag word of a copy. The values in use are the named combinations at the end.
enum DataCopyMode : std::uint32_t {
    DCM_CopyNone = 0,
    /// A copy that instantiates: namespaces are carried over with names relative to the copied tree, properties
    /// are copied from copy mode "subexpr" up ("expr" for the copy root), and of the source's calculator only a
    /// data block is given to the copy.
    DCM_CopyByExpr = 0x01,
    /// The copy root keeps its own properties and calculator; only the items below it get them.
    DCM_KeepRootProps = 0x02,
    /// The items that the copy makes are endogenous.
    DCM_MakeEndogenous = 0x04,
    /// Copies without a rule text and without a data block are marked TSF_CalcSetByParent.
    DCM_MarkCalcSetByParent = 0x08,
    /// Stored values that the destination already has stay, and the other properties are not copied.
    DCM_DontOverwrite = 0x10,
    /// Only existing destination items are filled; a missing one ends that branch.
    DCM_ExistingOnly = 0x20,
    /// Items that the copy makes are hidden.
    DCM_MakeHidden = 0x40,

    /// A client's copy, and that of the copy operators.
    DCM_ClientCopy = DCM_CopyByExpr,
    /// The instantiation of a template for the arguments of a call.
    DCM_Instantiate = DCM_CopyByExpr | DCM_KeepRootProps,
    /// The same for a template that is itself marked as template.
    DCM_InstantiateEndogenous = DCM_Instantiate | DCM_MakeEndogenous,
    /// The content of a referred item copied into the item that refers to it.
    DCM_FillFromReferred =
        DCM_KeepRootProps | DCM_MakeEndogenous | DCM_MarkCalcSetByParent | DCM_DontOverwrite | DCM_ExistingOnly,
    /// The same when the referred item is a cache item: its content is made, hidden.
    DCM_FillFromCacheItem =
        DCM_KeepRootProps | DCM_MakeEndogenous | DCM_MarkCalcSetByParent | DCM_DontOverwrite | DCM_MakeHidden,
    /// Added to the mode of a running copy for the content of a referred item met on the way.
    DCM_AddForReferred = DCM_KeepRootProps | DCM_ExistingOnly,
};

constexpr DataCopyMode operator|(DataCopyMode a, DataCopyMode b) {
    return DataCopyMode(std::uint32_t(a) | std::uint32_t(b));
}

/// What travels through one copy of a sub-tree. While it exists, state-change notifications are silent.
class CopyTreeContext {
public:
    /// `name` is the name of the copy; empty for a copy into the existing item `destParent`. The direct sub-items
    /// of the source root take the controllers of `dcRefs` in their order as their calculators (the arguments of
    /// a template call); the caller holds the list while the copy runs.
    CopyTreeContext(TreeItem* destParent, const TreeItem* sourceRoot, const char* name, DataCopyMode mode,
                    std::span<const DcRefListElem> dcRefs = {});
    ~CopyTreeContext();
    CopyTreeContext(const CopyTreeContext&) = delete;
    CopyTreeContext& operator=(const CopyTreeContext&) = delete;

    /// Runs the copy and answers its root, or null when the mode forbade making it. With DCM_MakeEndogenous, or
    /// inside a calculation that already makes endogenous items, the copies are endogenous.
    TreeItem* Apply();

    /// The item's name relative to the source root when that contains it, else its full name.
    SharedStr GetAbsOrRelName(const TreeItem* item) const;
    /// The same for a unit; a default unit (or one without a full name) is named by its value type: "UInt32".
    TokenID GetAbsOrRelUnitID(const AbstrUnit* unit) const;

    const TreeItem* GetSourceRoot() const { return m_SourceRoot; }
    TreeItem* GetCopyRoot() const { return m_CopyRoot; }
    DataCopyMode GetMode() const { return m_Mode; }
    bool HasMode(DataCopyMode bits) const { return (m_Mode & bits) != 0; }
    bool HasDcRefs() const { return !m_DcRefs.empty(); }

    /// Set by TreeItem::Copy to the first item that it makes or reuses.
    void SetCopyRoot(TreeItem* root) { m_CopyRoot = root; }
    /// The next controller of the list; the list advances.
    DataController* TakeDcRef();

private:
    TreeItem* m_DestParent;
    const TreeItem* m_SourceRoot;
    /// The copy's name as the caller spelled it.
    SharedStr m_NewName;
    TreeItem* m_CopyRoot = nullptr;
    /// The controllers not taken yet.
    std::span<const DcRefListElem> m_DcRefs;
    DataCopyMode m_Mode;
};

/// Whether the values that a copy gives are taken over as copies (StoredPropValues): so it is for the fill of an
/// item from the item that it refers to, and not for an instance or a copy that a client asks for, whose values
/// are their own.
enum class PropCopyKind : bool { own, takenOver };

/// The copy of the property values of one item onto another: those whose definition has a copy mode of at least
/// `minMode`. With `overwrite`, the destination's stored values of those definitions are dropped first and the
/// other properties with a value in the source are copied too; without it only stored values that the destination
/// lacks are added. An own copy takes the source's own values; a copy that is taken over replaces what was taken
/// over before and takes the source's values whether its own or taken over in turn, so that it follows a chain of
/// referred items.
class CopyPropsContext {
public:
    /// Brings the source's meta information up to date first.
    CopyPropsContext(TreeItem* dest, const TreeItem* source, cpy_mode minMode, bool overwrite,
                     PropCopyKind kind = PropCopyKind::own);
    void Apply();

private:
    const TreeItem* m_Source;
    TreeItem* m_Dest;
    cpy_mode m_MinMode;
    bool m_Overwrite;
    PropCopyKind m_Kind;
};

} // namespace kel
