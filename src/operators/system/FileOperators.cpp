// Operators that act on the file system and read the running environment: copying, creating and initialising files
// from a template, choosing the one of two files that exists, making folders, the current folder, full storage names
// and the version number. Their results are string (or Float64) parameters, so that the items that use a copied
// file or a made folder depend on the item that made it.
#include "core/errors/KelException.h"
#include "core/objects/PersistentObject.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Library.h"
#include "operators/element/OperArgs.h"
#include "operators/system/SystemHelpers.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/FuncDC.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

/// The configuration root of the current session; without one, the root of the tree that holds the item.
const TreeItem* StorageHolder(const TreeItem* item) {
    if (const SessionData* session = SessionData::Curr(); session && session->GetRoot())
        return session->GetRoot();
    while (item->GetTreeParent())
        item = item->GetTreeParent();
    return item;
}

SharedStr FullStorageName(const TreeItem* argument, WeakStr name) {
    return AbstrStorageManager::GetFullStorageName(StorageHolder(argument), SharedStr(name));
}

const Class* StringClass() {
    return DataArray<SharedStr>::GetStaticClass();
}

/// Makes the string parameter of a result once per result reference.
AbstrDataItem* StringParamResult(TreeItemDualRef& result) {
    if (!result.GetOld())
        result.SetNew(CreateCacheDataItem(Unit<Void>::GetStaticClass()->CreateDefault(),
                                          Unit<SharedStr>::GetStaticClass()->CreateDefault(), VC_Single));
    return static_cast<AbstrDataItem*>(result.GetOld());
}

void WriteStringResult(AbstrDataItem* item, WeakStr text) {
    DataWriteLock lock(item, DwlType::CalcResult);
    debug_valcast<SharedStr>(lock.operator->())->SetIndexedValue(0, SharedStr(text));
    lock.Commit();
}

// ----- CopyFile, CreateFile, InitFile, ExistingFile

// The copy groups and makeDir give the full name of a file or folder, whose placeholders (%env:NAME%, %projDir%) and
// the configuration's folder may stand for another place in a later session; and what they do to the file system
// must be done again in a session that uses their result. So neither their results nor any made of them are taken
// from the calculation cache.
CommonOperGroup& CopyFileGroup() {
    static CommonOperGroup group("CopyFile", oper_policy::outside_state);
    return group;
}
CommonOperGroup& CreateFileGroup() {
    static CommonOperGroup group("CreateFile", oper_policy::outside_state);
    return group;
}
CommonOperGroup& InitFileGroup() {
    static CommonOperGroup group("InitFile", oper_policy::outside_state);
    return group;
}
// Which name it gives follows a file that may come or go between sessions, so that neither its result nor any made
// of it is taken from the calculation cache.
CommonOperGroup& ExistingFileGroup() {
    static CommonOperGroup group("ExistingFile", oper_policy::outside_state);
    return group;
}

/// One operator for the four copy groups; they differ only in its flags.
class CopyFileOperator final : public BinaryOperator {
public:
    CopyFileOperator(AbstrOperGroup& group, bool copyOverExisting, bool copyWithoutSourceTest, bool onlySelectExisting)
        : BinaryOperator(group, StringClass(), StringClass(), StringClass()), m_CopyOverExisting(copyOverExisting),
          m_CopyWithoutSourceTest(copyWithoutSourceTest), m_OnlySelectExisting(onlySelectExisting) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        AbstrDataItem* resultItem = StringParamResult(result);
        if (!mustCalc)
            return true;
        const char* category = GetGroup().GetSpelling();
        const SharedStr source = GetFirstStringValueOrUndefined(ArgTreeItem(args, 0), 1);
        const SharedStr destination = GetFirstStringValueOrUndefined(ArgTreeItem(args, 1), 2);
        if (!source.IsDefined())
            throwErrorD(category, "Source file name is undefined");
        if (!destination.IsDefined())
            throwErrorD(category, "Destination file name is undefined");
        const SharedStr fullSource = FullStorageName(ArgTreeItem(args, 0), source);
        const SharedStr fullDestination = FullStorageName(ArgTreeItem(args, 1), destination);

        if (m_OnlySelectExisting) {
            // The name follows the destination: once it comes or goes, the next update chooses again.
            FollowFileExistence(result, fullDestination);
            WriteStringResult(resultItem, IsFileOrDirAccessible(fullDestination) ? fullDestination : fullSource);
            return true;
        }
        if (m_OnlySelectExisting || (!m_CopyOverExisting && IsFileOrDirAccessible(fullDestination)) ||
            (!m_CopyWithoutSourceTest && !IsFileOrDirAccessible(fullSource))) {
            WriteStringResult(resultItem, fullDestination);
            return true;
        }
        GetWritePermission(fullDestination);
        CopyFileOrDir(fullSource.c_str(), fullDestination.c_str());
        WriteStringResult(resultItem, fullDestination);
        return true;
    }

private:
    bool m_CopyOverExisting;
    bool m_CopyWithoutSourceTest;
    bool m_OnlySelectExisting;
};

// ----- makeDir

CommonOperGroup& MakeDirGroup() {
    static CommonOperGroup group("makeDir", oper_policy::outside_state);
    return group;
}

class MakeDirOperator final : public UnaryOperator {
public:
    MakeDirOperator() : UnaryOperator(MakeDirGroup(), StringClass(), StringClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        AbstrDataItem* resultItem = StringParamResult(result);
        if (!mustCalc)
            return true;
        // An undefined name would expand to the configuration's own folder and pass for a folder that was made.
        const SharedStr name = GetFirstStringValueOrUndefined(ArgTreeItem(args, 0), 1);
        if (!name.IsDefined())
            throwErrorD(GetGroup().GetSpelling(), "Folder name is undefined");
        const SharedStr folder = FullStorageName(ArgTreeItem(args, 0), name);
        MakeDirsForFile(folder);
        MakeDir(folder);
        WriteStringResult(resultItem, folder);
        return true;
    }
};

// ----- currentDir

CommonOperGroup& CurrentDirGroup() {
    static CommonOperGroup group("currentDir", oper_policy::outside_state);
    return group;
}

class CurrentDirParamOperator final : public Operator {
public:
    CurrentDirParamOperator() : Operator(CurrentDirGroup(), StringClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType&, bool mustCalc) const override {
        AbstrDataItem* resultItem = StringParamResult(result);
        if (mustCalc)
            WriteStringResult(resultItem, GetCurrentDir());
        return true;
    }
};

// ----- fullPathName

CommonOperGroup& FullPathNameGroup() {
    static CommonOperGroup group("fullPathName", oper_policy::outside_state);
    return group;
}

class FullPathNameOperator final : public BinaryOperator {
public:
    /// The first argument may be any item: a data item is matched by the class of its data object, which the classes
    /// of tree items and of data objects share as their base.
    FullPathNameOperator()
        : BinaryOperator(FullPathNameGroup(), StringClass(), PersistentObject::GetStaticClass(), StringClass()) {}

    /// The first argument only takes part in choosing the operator; the names resolve against their own item.
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* names = ArgDataItem(args, 1);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(names->GetAbstrDomainUnit(), names->GetAbstrValuesUnit(), VC_Single));
        if (!mustCalc)
            return true;
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock readLock(names, true);
        const auto* nameArray = debug_valcast<SharedStr>(names->GetRefObj());
        DataWriteLock lock(resultItem, DwlType::CalcResult, nullptr, false);
        auto* resultArray = debug_valcast<SharedStr>(lock.operator->());
        const SizeT n = names->GetAbstrDomainUnit()->GetCount();
        // Names that a rule or a data block gives in place are no item of a configuration file: like the names of
        // the copy operators they resolve against the configuration, not against the folder the program runs in.
        const TreeItem* holder = names->IsCacheItem() ? StorageHolder(names) : names;
        {
            auto input = nameArray->GetLockedDataRead(c_AllTiles);
            auto output = resultArray->GetLockedDataWrite(c_AllTiles);
            for (SizeT i = 0; i < n; ++i) {
                const SA_ConstReference<char> name = input.m_View[i];
                if (name.IsDefined())
                    output.m_View[i] = AbstrStorageManager::GetFullStorageName(holder, name.AsSharedStr());
                else
                    output.m_View[i] = Undefined();
            }
        }
        lock.Commit();
        return true;
    }
};

// ----- constant parameters: TarkelVersion

CommonOperGroup& VersionGroup() {
    static CommonOperGroup group("TarkelVersion", oper_policy::outside_state);
    return group;
}

/// A parameter with one value fixed when the operator is built.
class AbstrConstParamOperator : public Operator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType&, bool mustCalc) const override {
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(Unit<Void>::GetStaticClass()->CreateDefault(),
                                              m_ValuesUnitClass->CreateDefault(), m_Composition));
        if (!mustCalc)
            return true;
        auto* item = static_cast<AbstrDataItem*>(result.GetOld());
        DataWriteLock lock(item, DwlType::CalcResult);
        WriteValue(lock.operator->());
        lock.Commit();
        return true;
    }

protected:
    AbstrConstParamOperator(AbstrOperGroup& group, const Class* resultClass, const UnitClass* valuesUnitClass,
                            ValueComposition composition)
        : Operator(group, resultClass), m_ValuesUnitClass(valuesUnitClass), m_Composition(composition) {}
    virtual void WriteValue(AbstrDataObject* object) const = 0;

private:
    const UnitClass* m_ValuesUnitClass;
    ValueComposition m_Composition;
};

template <typename T>
class ConstParamOperator final : public AbstrConstParamOperator {
public:
    ConstParamOperator(AbstrOperGroup& group, T value)
        : AbstrConstParamOperator(group, DataArray<T>::GetStaticClass(), Unit<T>::GetStaticClass(), VC_Single),
          m_Value(value) {}

protected:
    void WriteValue(AbstrDataObject* object) const override {
        debug_valcast<T>(object)->GetDataWrite(c_AllTiles)[0] = m_Value;
    }

private:
    T m_Value;
};

// The groups come first, then their operators.
struct FileGroups {
    FileGroups() {
        CopyFileGroup();
        CreateFileGroup();
        InitFileGroup();
        ExistingFileGroup();
        MakeDirGroup();
        CurrentDirGroup();
        FullPathNameGroup();
        VersionGroup();
    }
};

struct FileOperators : FileGroups {
    CopyFileOperator copyFile{CopyFileGroup(), true, true, false};
    CopyFileOperator createFile{CreateFileGroup(), false, true, false};
    CopyFileOperator initFile{InitFileGroup(), false, false, false};
    CopyFileOperator existingFile{ExistingFileGroup(), false, false, true};
    MakeDirOperator makeDir;
    CurrentDirParamOperator currentDir;
    FullPathNameOperator fullPathName;
    ConstParamOperator<Float64> version{VersionGroup(), GetVersionNumber()};
};

const FileOperators s_FileOperators;

} // namespace

} // namespace kel
