// EXEC(command[, folder]) and EXEC(program, command, folder) start an outside program and wait until it ends;
// EXECDLL(library, procedure, texts...) calls a procedure of an outside library. Both act only when calculated,
// after the resource holders were asked to let go of what they can. storage_name(item) gives the name of the
// storage that holds an item, expand(item, text) the text with the item's placeholders replaced.

#include "core/errors/DebugStream.h"
#include "core/platform/ChildProcess.h"
#include "core/platform/Environment.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Library.h"
#include "operators/element/OperArgs.h"
#include "storage/odbc/ODBCStorageManager.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kel {

namespace {

/// The groups of the operators that act outside the item tree.
class ExecOperGroup final : public CommonOperGroup {
public:
    explicit ExecOperGroup(const char* name) : CommonOperGroup(name, oper_policy::external_effects) {}
};

ExecOperGroup& ExecGroup() {
    static ExecOperGroup group("EXEC");
    return group;
}
ExecOperGroup& ExecDllGroup() {
    static ExecOperGroup group("EXECDLL");
    return group;
}

constexpr oper_arg_policy s_ItemArgPolicies[2] = {oper_arg_policy::keep_item_ref, oper_arg_policy::calc_as_result};

SpecialOperGroup& StorageNameGroup() {
    static SpecialOperGroup group("storage_name", 1, s_ItemArgPolicies, oper_policy::none);
    return group;
}
SpecialOperGroup& ExpandGroup() {
    static SpecialOperGroup group("expand", 2, s_ItemArgPolicies, oper_policy::none);
    return group;
}

const Class* TextClass() {
    return DataArray<SharedStr>::GetStaticClass();
}

/// The texts of the arguments, each checked to be a parameter, first to last.
std::vector<SharedStr> TextArgs(const ArgSeqType& args) {
    std::vector<SharedStr> texts;
    for (std::size_t i = 0; i != args.size(); ++i)
        CheckVoidDomainDataItem(ArgTreeItem(args, i), i + 1);
    for (std::size_t i = 0; i != args.size(); ++i)
        texts.push_back(GetFirstStringValue(ArgTreeItem(args, i), i + 1));
    return texts;
}

/// How long the system is given to take back what was released, in milliseconds.
constexpr unsigned c_ReleasePause = 100;

/// Lets the resource holders release what they can and gives the system a moment, before an outside module runs.
void PrepareForOutsideModule() {
    ReduceResources();
    Wait(c_ReleasePause);
}

bool IsEnterableFolder(const char* folder) {
    struct stat info {};
    return ::stat(folder, &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder, X_OK) == 0;
}

/// One outside program: its name (or none, then the command's first word), its command line and its folder (or
/// none, then the current folder). The program runs in that folder; this process does not change its own.
class AbstrExecOperator : public Operator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        if (!result.GetOld())
            result.SetNew(TreeItem::CreateCacheRoot());
        if (!mustCalc)
            return true;
        const std::vector<SharedStr> texts = TextArgs(args);
        const bool hasProgram = args.size() == 3;
        const char* program = hasProgram ? texts[0].c_str() : nullptr;
        std::string command(texts[hasProgram ? 1 : 0].c_str());
        const char* folder = args.size() >= 2 ? texts.back().c_str() : "";
        // A program given without a command line is named by its own name in the messages.
        const char* shown = command.empty() && program ? program : command.c_str();
        if (*folder && !IsEnterableFolder(folder))
            GetGroup().throwOperErrorF("the working folder '%s' cannot be entered; '%s' was not started", folder,
                                       shown);
        PrepareForOutsideModule();
        const int exitCode = ExecuteChildProcess(program, command.empty() ? nullptr : command.data(), folder);
        if (exitCode != 0)
            reportF(SeverityTypeID::ST_Warning, "EXEC: '%s' ended with exit code %d", shown, exitCode);
        result.GetOld()->SetDataInMem();
        return true;
    }

protected:
    AbstrExecOperator(const Class* const* argClasses, arg_index n)
        : Operator(ExecGroup(), TreeItem::GetStaticClass(), argClasses, n) {}
};

template <arg_index N>
class ExecOperator final : public AbstrExecOperator {
public:
    ExecOperator() : AbstrExecOperator(m_ArgClasses, N) {
        for (auto& argClass : m_ArgClasses)
            argClass = TextClass();
    }

private:
    const Class* m_ArgClasses[N];
};

/// EXECDLL with N texts: the library, the procedure and N - 2 texts for the procedure, whose result is not used.
class OperExecDllN final : public VarOperator {
public:
    explicit OperExecDllN(arg_index n) : VarOperator(ExecDllGroup(), TreeItem::GetStaticClass(), n) {
        for (arg_index i = 0; i != n; ++i)
            SetArgClass(i, TextClass());
    }

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        if (!result.GetOld())
            result.SetNew(TreeItem::CreateCacheRoot());
        if (!mustCalc)
            return true;
        const std::vector<SharedStr> texts = TextArgs(args);
        const char* library = texts[0].c_str();
        const char* procedure = texts[1].c_str();
        PrepareForOutsideModule();
        switch (texts.size() - 2) {
        case 0: RunDllProc0(library, procedure); break;
        case 1: RunDllProc1(library, procedure, texts[2].c_str()); break;
        case 2: RunDllProc2(library, procedure, texts[2].c_str(), texts[3].c_str()); break;
        case 3: RunDllProc3(library, procedure, texts[2].c_str(), texts[3].c_str(), texts[4].c_str()); break;
        default:
            throwErrorF("Exec", "Proc %s in dll %s called with %d arguments: Not supported", procedure, library,
                        int(texts.size() - 2));
        }
        result.GetOld()->SetDataInMem();
        return true;
    }
};

AbstrDataItem* StringParam(TreeItemDualRef& result) {
    if (!result.GetOld())
        result.SetNew(CreateCacheDataItem(Unit<Void>::GetStaticClass()->CreateDefault(),
                                          Unit<SharedStr>::GetStaticClass()->CreateDefault(), VC_Single));
    return static_cast<AbstrDataItem*>(result.GetOld());
}

void WriteText(AbstrDataItem* item, const SharedStr& text) {
    DataWriteLock lock(item, DwlType::CalcResult);
    static_cast<DataArray<SharedStr>*>(lock.operator->())->SetIndexedValue(0, text);
    lock.Commit();
}

} // namespace

namespace {

class OperGetCurrentStorage final : public UnaryOperator {
public:
    OperGetCurrentStorage() : UnaryOperator(StorageNameGroup(), TextClass(), PersistentObject::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        AbstrDataItem* item = StringParam(result);
        if (!mustCalc)
            return true;
        SharedStr name("");
        if (const TreeItem* parent = ArgTreeItem(args, 0)->GetStorageParent(false))
            if (AbstrStorageManager* manager = parent->GetStorageManager()) {
                // An Access database is named by its file; other connections by their storage name.
                if (auto* odbc = dynamic_cast<ODBCStorageManager*>(manager))
                    name = odbc->GetDatabaseFilename(parent);
                if (name.empty())
                    name = AbstrStorageManager::MaskPassword(manager->GetNameStr());
            }
        WriteText(item, name);
        return true;
    }
};

class OperExpand final : public BinaryOperator {
public:
    OperExpand() : BinaryOperator(ExpandGroup(), TextClass(), PersistentObject::GetStaticClass(), TextClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        AbstrDataItem* item = StringParam(result);
        if (!mustCalc)
            return true;
        const AbstrDataItem* textItem = ArgDataItem(args, 1);
        DataReadLock lock(textItem, true);
        const auto& texts = static_cast<const DataArray<SharedStr>*>(textItem->GetRefObj())->GetDataRead();
        SharedStr expanded = UNDEFINED_VALUE<SharedStr>(); // a text without elements has nothing to expand
        if (texts.size() != 0) {
            const auto text = texts[0];
            expanded = AbstrStorageManager::Expand(ArgTreeItem(args, 0), SharedStr(text.begin(), text.end()));
        }
        WriteText(item, expanded);
        return true;
    }
};

struct ExecOperators {
    ExecOperator<1> m_Exec;
    ExecOperator<2> m_ExecInDir;
    ExecOperator<3> m_CmdInDir;
    OperExecDllN m_Dll2{2}, m_Dll3{3}, m_Dll4{4}, m_Dll5{5};
    OperGetCurrentStorage m_StorageName;
    OperExpand m_Expand;
};

const ExecOperators s_ExecOperators;

} // namespace

} // namespace kel
