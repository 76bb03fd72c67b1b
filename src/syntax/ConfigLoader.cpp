#include "syntax/ConfigLoader.h"

#include "core/text/CodePage.h"

#include "syntax/ConfigGrammar.h"
#include "syntax/ConfigLoadServices.h"
#include "syntax/ConfigProd.h"
#include "syntax/DataBlockGrammar.h"
#include "syntax/DataBlockTask.h"

#include "core/actors/UpdateMarker.h"
#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/IniFile.h"
#include "core/platform/NativePath.h"
#include "core/platform/PathNames.h"
#include "core/streams/FileBuffers.h"
#include "core/streams/FileMapHandle.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/ItemAsLisp.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/reports/ConfigSave.h"
#include "tree/reports/XmlTreeParser.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace kel {

ConfigReadContext* ConfigReadContext::s_Curr = nullptr;
IncludeFrame* IncludeFrame::s_Curr = nullptr;

ConfigReadContext::ConfigReadContext(WeakStr configFolder) : m_ConfigFolder(configFolder) {
    s_Curr = this;
}

ConfigReadContext::~ConfigReadContext() {
    s_Curr = nullptr;
}

SharedStr ConfigReadContext::InternFileName(WeakStr fileName) {
    for (const SharedStr& known : m_FileNames)
        if (strcasecmp(known.c_str(), fileName.c_str()) == 0)
            return known;
    m_FileNames.emplace_back(fileName);
    return m_FileNames.back();
}

IncludeFrame::IncludeFrame(WeakStr includeName, WeakStr fullPath)
    : m_FileName(ConfigReadContext::Curr() ? ConfigReadContext::Curr()->InternFileName(includeName)
                                           : SharedStr(includeName)),
      m_Base(getFileNameBase(includeName.c_str())), m_ResolvedPath(GetResolvedPath(fullPath)), m_Previous(s_Curr) {
    // Compared by the resolved path: two spellings of one file, such as one through "..", are the same file.
    for (const IncludeFrame* frame = s_Curr; frame; frame = frame->m_Previous)
        if (frame->m_ResolvedPath == m_ResolvedPath)
            KelException::throwMsgF("recursive inclusion of configuration file %s", includeName);
    s_Curr = this;
}

IncludeFrame::~IncludeFrame() {
    s_Curr = m_Previous;
}

SharedStr CurrentIncludeFileName() {
    return IncludeFrame::Curr() ? SharedStr(IncludeFrame::Curr()->GetFileName()) : SharedStr();
}

NotifyChangeLock::NotifyChangeLock() {
    ++TreeItem::s_NotifyChangeLockCount;
}
NotifyChangeLock::~NotifyChangeLock() {
    --TreeItem::s_NotifyChangeLockCount;
}
ConfigReadLock::ConfigReadLock() {
    ++TreeItem::s_ConfigReadLockCount;
}
ConfigReadLock::~ConfigReadLock() {
    --TreeItem::s_ConfigReadLockCount;
}

namespace {

WeakStr ConfigFolder() {
    static const SharedStr none;
    return ConfigReadContext::Curr() ? ConfigReadContext::Curr()->GetConfigFolder() : WeakStr(none);
}

/// How many loads of the client's desktops run: while one does, a desktop file that fails is left out instead of
/// failing the configuration.
int s_DesktopLoads = 0;

std::vector<TreeItem*> SubItemsOf(const TreeItem* context) {
    std::vector<TreeItem*> items;
    if (context)
        for (TreeItem* sub = context->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            items.push_back(sub);
    return items;
}

/// Lets go of the items below the context that are not among those it had before.
void DropItemsMadeSince(const TreeItem* context, const std::vector<TreeItem*>& before) {
    for (TreeItem* sub : SubItemsOf(context))
        if (std::find(before.begin(), before.end(), sub) == before.end())
            sub->EnableAutoDelete();
}

/// A desktop file beside the main file, when it is there. One that does not load is left out and told, and stays as
/// it is: a save raises instead of writing over it.
void AppendTopDesktopFile(WeakStr folder, const char* fileName, TreeItem* root) {
    const SharedStr fullPath = DelimitedConcat(folder.c_str(), fileName);
    if (!IsFileOrDirAccessible(fullPath))
        return;
    const std::vector<TreeItem*> before = SubItemsOf(root);
    try {
        AppendTreeFromConfiguration(fileName, root);
    } catch (const KelException& error) {
        DropItemsMadeSince(root, before);
        reportF(SeverityTypeID::ST_DispError, "The desktop file %s did not load and is left out:\n%s",
                GetResolvedPath(fullPath), error.GetAsText());
        KeepUnloadedConfigFile(fullPath);
    }
}

/// The files of the older layout come first, the list of desktops and then their templates. The client writes only
/// the desktop root's file, so that file is read after them as well: otherwise what it saved beside an older list,
/// or in place of one that did not load, would not come back, and the next save would write over it.
void AppendDesktopsFrom(WeakStr folder, TreeItem* root) {
    if (IsFileOrDirAccessible(DelimitedConcat(folder.c_str(), "Desktops.kel"))) {
        AppendTopDesktopFile(folder, "Desktops.kel", root);
        AppendTopDesktopFile(folder, "DesktopTemplates.kel", root);
    }
    if (!root->GetSubTreeItemByID(TokenID("DesktopRoot")))
        AppendTopDesktopFile(folder, "DesktopRoot.kel", root);
}

/// The desktops of the client belong beside the main file, in the folder that accompanies it. They only keep
/// windows of the model: desktops that do not load are left out and told, and the model stays.
void AppendDesktops(TreeItem* root) {
    if (root->GetSubTreeItemByID(TokenID("Desktops")) || root->GetSubTreeItemByID(TokenID("DesktopRoot")))
        return;
    SharedStr folder = DelimitedConcat(ConfigFolder().c_str(), IncludeFrame::Curr()->GetBase().c_str());
    ForgetUnloadedConfigFilesBelow(folder);
    const std::vector<TreeItem*> before = SubItemsOf(root);
    struct Counted {
        Counted() { ++s_DesktopLoads; }
        ~Counted() { --s_DesktopLoads; }
        Counted(const Counted&) = delete;
        Counted& operator=(const Counted&) = delete;
    };
    try {
        Counted loading;
        AppendDesktopsFrom(folder, root);
    } catch (const KelException& error) {
        DropItemsMadeSince(root, before);
        reportF(SeverityTypeID::ST_DispError, "The desktops in %s did not load and are left out:\n%s", folder,
                error.GetAsText());
    }
}

} // namespace

namespace {

/// A desktop file that exists but did not load stays as the user left it, and so does its include: the next save
/// finds an item of the file's name that writes the include and leaves the file alone. The item is hidden; it also
/// keeps its name from being given to a new desktop, which would take the file.
void KeepUnloadedDesktopFile(TreeItem* context, const char* sourceFileName, WeakStr fullPath) {
    KeepUnloadedConfigFile(fullPath);
    const TokenID name(getFileNameBase(getFileName(sourceFileName)).c_str());
    if (context->GetSubTreeItemByID(name))
        return;
    try {
        TreeItem* kept = context->CreateItem(name);
        configStorePropDefPtr->SetValue(kept, TokenID(sourceFileName));
        kept->SetIsHidden(true);
    } catch (const KelException&) {
        // A file name that makes no item name: the file stays, its include goes with the next save.
    }
}

} // namespace

bool LoadsDesktops() {
    return s_DesktopLoads != 0;
}

TreeItem* AppendDesktopFile(const char* sourceFileName, TreeItem* context) {
    if (!s_DesktopLoads)
        return AppendTreeFromConfiguration(sourceFileName, context);
    const std::vector<TreeItem*> before = SubItemsOf(context);
    // The file's place as the include finds it.
    SharedStr name = ConvertDosFileName(SharedStr(sourceFileName));
    SharedStr fullPath = DelimitedConcat(
        ConfigFolder().c_str(),
        (IncludeFrame::Curr() ? DelimitedConcat(IncludeFrame::Curr()->GetBase().c_str(), name.c_str()) : name).c_str());
    try {
        return AppendTreeFromConfiguration(sourceFileName, context);
    } catch (const KelException& error) {
        DropItemsMadeSince(context, before);
        reportF(SeverityTypeID::ST_DispError, "The desktop file %s did not load and is left out:\n%s",
                GetResolvedPath(fullPath), error.GetAsText());
        if (context && IsFileOrDirAccessible(fullPath))
            KeepUnloadedDesktopFile(context, sourceFileName, fullPath);
        return nullptr;
    }
}

namespace {

/// Counts the values of a data block, as the script reader does.
class DataBlockCounter final : public AbstrDataBlockProd {
public:
    void DoValue() override { ++m_ValueCount; }
    [[noreturn]] void ThrowError(WeakStr message) override { throwErrorD("DataBlock", message.c_str()); }
};

/// The includes and data blocks of an XML configuration, read as those of a script.
class XmlLoadActions final : public XmlTreeActions {
public:
    TreeItem* Include(TreeItem* context, WeakStr fileName) override {
        SharedStr name(fileName);
        TreeItem* result = AppendTreeFromConfiguration(name.c_str(), context);
        if (!result)
            throwErrorF("Semantic", "Parse error in included config file %s", name);
        return result;
    }

    void DataBlock(TreeItem* item, WeakStr text) override {
        if (!item || !item->IsDataItem()) {
            if (item)
                item->throwItemError("DataBlockAssignment: assignee must be a DataItem");
            throwErrorD("Semantic", "DataBlockAssignment: assignee must be a DataItem");
        }
        // An XML writer gives the values without the brackets of the script form.
        SharedStr block(text);
        const char* first = block.c_str();
        while (*first == ' ' || *first == '\t' || *first == '\n' || *first == '\r')
            ++first;
        if (*first != '[')
            block = SharedStr("[") + block + SharedStr("]");
        CharPtrRange range(block.c_str(), block.c_str() + block.ssize());
        DataBlockCounter counter;
        counter.m_WideIntegers = ReadsWideIntegers(static_cast<AbstrDataItem*>(item)->GetValuesUnitName());
        try {
            if (!datablock_grammar::ParseWhole(counter, range))
                item->throwItemError("DATA: the element holds no data block");
        } catch (const ParserError& error) {
            item->throwItemError(datablock_grammar::ErrorText(error, range));
        }
        item->SetCalculator(new DataBlockTask(static_cast<AbstrDataItem*>(item), range.begin(), range.end(),
                                              std::uint32_t(counter.m_ValueCount)));
    }
};

TreeItem* ReadXmlConfiguration(WeakStr fullPath, TreeItem* context) {
    FileInpStreamBuff buffer(fullPath, ConfigLoadServices::CurrentWriters(), true);
    XmlLoadActions actions;
    XmlTreeParser parser(&buffer, &actions);
    return parser.ReadTree(context);
}

} // namespace

TreeItem* AppendTreeFromConfiguration(const char* sourceFileName, TreeItem* context) {
    KEL_PRECONDITION(sourceFileName);
    CDebugContextHandle debug("AppendTreeFromConfiguration", sourceFileName, true);
    SharedStr name = ConvertDosFileName(SharedStr(sourceFileName));
    SharedStr includeName =
        IncludeFrame::Curr() ? DelimitedConcat(IncludeFrame::Curr()->GetBase().c_str(), name.c_str()) : name;
    SharedStr fullPath = DelimitedConcat(ConfigFolder().c_str(), includeName.c_str());
    IncludeFrame frame(includeName, fullPath);
    if (!IsFileOrDirAccessible(fullPath))
        throwErrorF("File Open",
                    "Cannot open configuration file %s.\nNote that #include statements are relative from the subdir "
                    "that accompanies the referent",
                    includeName);

    TreeItem* root = nullptr;
    if (strcasecmp(getFileNameExtension(includeName.c_str()), "xml") == 0)
        root = ReadXmlConfiguration(fullPath, context);
    else {
        ConfigProd prod(context);
        root = ParseConfigFile(prod, fullPath);
    }
    if (root) {
        configStorePropDefPtr->SetValue(root, TokenID(sourceFileName));
        if (!context)
            AppendDesktops(root);
    }
    return root;
}

namespace {

TreeItem* RunParse(ConfigProd& prod, CharPtrRange text, ConfigOrigin origin, WeakStr fullPath) {
    ParseConfigText(static_cast<ConfigActions&>(prod), text, origin, fullPath);
    prod.SetDone();
    return prod.GetCurrentItem();
}

} // namespace

TreeItem* ParseConfigFile(ConfigProd& prod, WeakStr fullPath) {
    FileMapHandle file;
    file.OpenForRead(fullPath, nullptr, true);
    file.Map(false, fullPath, nullptr);
    const char* begin = file.GetView();
    const char* end = begin ? begin + file.GetSize() : begin;
    return RunParse(prod, {begin, end}, ConfigOrigin::file, fullPath);
}

TreeItem* ParseConfigString(ConfigProd& prod, const char* text) {
    return RunParse(prod, {text, text + std::strlen(text)}, ConfigOrigin::string, SharedStr());
}

namespace {

/// Opens the session on the root. A load that gives no tree, or fails, opens no cache and lets its session go; a
/// failure to open lets the root go too.
template <typename Load>
TreeItem* LoadInSession(Load&& load) {
    TreeItem* root = nullptr;
    try {
        root = load();
        if (root)
            SessionData::Curr()->Open(root);
    } catch (...) {
        if (root)
            root->EnableAutoDelete();
        SessionData::Release();
        throw;
    }
    if (!root) {
        SessionData::Release();
        // No item definition is no failure: the caller that asks finds no error text, not that of an earlier call
        // or of a problem that the parse met and got over.
        SetLastErrorMsg(SharedStr());
    }
    return root;
}

} // namespace

TreeItem* CreateTreeFromConfiguration(const char* fileName) {
    KEL_PRECONDITION(fileName);
    CDebugContextHandle debug("KEL_CreateTreeFromConfiguration", fileName, true);
    StartWorkerThreads(); // while the memory that the model's calculations will need is free
    SharedStr name = ConvertDosFileName(SharedStr(fileName));
    SharedStr folder = splitFullPath(name.c_str());
    SharedStr relativeName = folder.empty() ? name : SharedStr(getFileName(name.c_str()));

    SessionData* session = SessionData::Create(folder, getFileNameBase(relativeName.c_str()));
    return LoadInSession([&]() -> TreeItem* {
        SharedStr iniFile = DelimitedConcat(session->GetConfigDir().c_str(), "config.ini");
        session->SetConfigPointColFirst(GetConfigKeyValue(iniFile, "general", "ConfigPointColRow", 0) != 0);
        // Every client of the libraries follows the configuration's threshold; without one, the program's holds, not
        // that of a configuration loaded before.
        const int swapFileMinSize = GetConfigKeyValue(iniFile, "CalcCache", "SwapFileMinSize", -1);
        SetConfigSwapFileMinSize(swapFileMinSize >= 0 ? std::optional(std::uint32_t(swapFileMinSize)) : std::nullopt);
        ConfigReadContext context(folder);
        NotifyChangeLock notify;
        ConfigReadLock reading;
        UpdateMarker::ChangeSourceLock source(nullptr, "CreateTreeFromConfigFile");
        return AppendTreeFromConfiguration(relativeName.c_str(), nullptr);
    });
}

TreeItem* CreateTreeFromString(const char* text) {
    KEL_PRECONDITION(text);
    // The text stands in the context of every message of the load, which stays valid UTF-8.
    const SharedStr shown = AsDisplayText(SharedStr(text));
    CDebugContextHandle debug("KEL_CreateTreeFromString", shown.c_str(), true);
    StartWorkerThreads();
    SessionData::Create(GetCurrentDir(), SharedStr());
    return LoadInSession([&]() -> TreeItem* {
        ConfigReadContext context{SharedStr()};
        NotifyChangeLock notify;
        ConfigReadLock reading;
        UpdateMarker::ChangeSourceLock source(nullptr, "CreateTreeFromString");
        ConfigProd prod(nullptr);
        return ParseConfigString(prod, text);
    });
}

} // namespace kel
