#include "tree/reports/ConfigSave.h"

#include "core/api/Services.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/markup/OutStreamKel.h"
#include "core/markup/OutStreamXml.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/platform/PathNames.h"
#include "core/streams/FileBuffers.h"
#include "core/streams/SafeFileWriter.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageNames.h"
#include "tree/storage/StorageProperties.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace kel {

namespace {

/// The control character that, like the end of the text, ends the leading comment block of a configuration.
constexpr char c_EndOfHeader = 22;

/// The state of the save that runs: the folder that included files go to, and the writers of all its files.
struct SaveState {
    SharedStr folder;
    SafeFileWriterArray* writers = nullptr;
};

/// The resolved paths of the configuration files kept as they stand.
struct KeptFiles {
    std::mutex mutex;
    std::vector<std::string> paths;
};

KeptFiles& Kept() {
    static KeptFiles kept;
    return kept;
}

SaveState& CurrentSave() {
    static SaveState state;
    return state;
}

/// Makes a save the current one for its duration, and gives back the previous state on every way out.
class SaveScope {
public:
    SaveScope(SharedStr folder, SafeFileWriterArray& writers) : m_Previous(CurrentSave()) {
        CurrentSave() = SaveState{std::move(folder), &writers};
    }
    ~SaveScope() { CurrentSave() = m_Previous; }
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;

private:
    SaveState m_Previous;
};

SyntaxType SyntaxOfExtension(const char* ext, const TreeItem* item, WeakStr fileName) {
    if (!strcasecmp(ext, "kel"))
        return SyntaxType::KEL;
    if (!strcasecmp(ext, "xml"))
        return SyntaxType::XML;
    if (!strcasecmp(ext, "html"))
        return SyntaxType::HTM;
    throwErrorF("XML", "ItemSave(%s,%s): cannot write configuration data to the unknown format '%s'", item->GetName(),
                fileName, ext);
}

std::unique_ptr<OutStreamBase> MakeWriter(OutStreamBuff* buffer, SyntaxType syntax) {
    switch (syntax) {
    case SyntaxType::KEL: return std::make_unique<OutStream_KEL>(buffer);
    case SyntaxType::XML: return std::make_unique<OutStream_XML>(buffer, "KEL");
    case SyntaxType::HTM: return std::make_unique<OutStream_HTM>(buffer, "KEL");
    }
    return nullptr;
}

/// The item's own configuration file in the given format: the path that the ConfigStore names of the item and
/// its ancestors give. Empty when none of them names one: the name would then be the current folder itself, whose
/// contents a root's save would copy.
SharedStr OwnConfigFile(const TreeItem* item, const char* ext) {
    bool named = false;
    for (const TreeItem* i = item; i && !named; i = i->GetTreeParent())
        named = !ConfigStoreOf(i).empty() && ConfigStoreOf(i).IsDefined();
    if (!named)
        return SharedStr();
    return AbstrStorageManager::GetFullStorageName(item, SharedStr()) + SharedStr(".") + SharedStr(ext);
}

/// The comment block at the head of the item's own script, which may be empty; none when there is no such script.
std::optional<SharedStr> ReadHeader(WeakStr source) {
    if (source.empty() || !IsFileOrDirAccessible(source))
        return std::nullopt;
    FileInpStreamBuff in(source, nullptr, true);
    std::vector<char> text;
    char block[4096];
    while (!in.AtEnd()) {
        streamsize_t before = in.CurrPos();
        in.ReadBytes(block, sizeof block);
        text.insert(text.end(), block, block + (in.CurrPos() - before));
        if (in.CurrPos() == before)
            break;
    }
    // The script that follows starts with a blank line of its own, so the blank lines between the comments and the
    // script are not kept: otherwise each save would add one.
    SharedStr comments = LeadingCommentBlock(text.data(), text.data() + text.size());
    std::string_view header = comments.view();
    std::size_t end = header.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos)
        return SharedStr();
    return SharedStr(std::string(header.substr(0, end + 1)) + '\n');
}

/// The outermost of the folders above the file that do not exist yet, which a save of the file makes; empty
/// when the file's own folder exists.
SharedStr OutermostMissingFolder(WeakStr file) {
    SharedStr missing;
    for (SharedStr folder = splitFullPath(file.c_str()); !folder.empty() && !IsFileOrDirAccessible(folder);) {
        missing = folder;
        SharedStr up = splitFullPath(folder.c_str());
        if (up.view() == folder.view())
            break;
        folder = up;
    }
    return missing;
}

/// Takes away a folder that a failed save made, with what it wrote there; a failure to do so is only reported.
void RemoveMadeFolder(WeakStr folder) {
    if (folder.empty() || !IsFileOrDirAccessible(folder))
        return;
    try {
        RemoveCopiedTree(folder);
    } catch (const KelException& error) {
        reportF(SeverityTypeID::ST_Warning, "%s", error.GetAsText());
    }
}

} // namespace

void KeepUnloadedConfigFile(WeakStr path) {
    std::string resolved(GetResolvedPath(path).view());
    KeptFiles& kept = Kept();
    std::lock_guard lock(kept.mutex);
    if (std::find(kept.paths.begin(), kept.paths.end(), resolved) == kept.paths.end())
        kept.paths.push_back(std::move(resolved));
}

bool IsKeptUnloadedConfigFile(WeakStr path) {
    KeptFiles& kept = Kept();
    std::lock_guard lock(kept.mutex);
    if (kept.paths.empty())
        return false;
    const std::string resolved(GetResolvedPath(path).view());
    return std::find(kept.paths.begin(), kept.paths.end(), resolved) != kept.paths.end();
}

bool StandsForKeptConfigFile(const TreeItem* item) {
    const TokenID store = ConfigStoreOf(item);
    if (store.empty() || !store.IsDefined())
        return false;
    return IsKeptUnloadedConfigFile(OwnConfigFile(item, getFileNameExtension(store.GetStr())));
}

void ForgetUnloadedConfigFilesBelow(WeakStr folder) {
    std::string prefix(GetResolvedPath(folder).view());
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    KeptFiles& kept = Kept();
    std::lock_guard lock(kept.mutex);
    std::erase_if(kept.paths, [&](const std::string& p) { return p.starts_with(prefix); });
}

SharedStr LeadingCommentBlock(const char* begin, const char* end) {
    enum class State { Outside, Slash, Line, Block, Star };
    std::string header;
    State state = State::Outside;
    for (const char* p = begin; p != end; ++p) {
        char c = *p;
        if (c == 0 || c == c_EndOfHeader)
            break;
        bool blank = c == ' ' || c == '\t';
        bool eol = c == '\n' || c == '\r';
        switch (state) {
        case State::Outside:
            if (c == '/') {
                state = State::Slash;
                continue;
            }
            if (!blank && !eol)
                return SharedStr(std::string_view(header));
            header += c;
            break;
        case State::Slash:
            if (c == '/') {
                header += "//";
                state = State::Line;
            } else if (c == '*') {
                header += "/*";
                state = State::Block;
            } else
                return SharedStr(std::string_view(header));
            break;
        case State::Line:
            header += c;
            if (eol)
                state = State::Outside;
            break;
        case State::Block:
            header += c;
            if (c == '*')
                state = State::Star;
            break;
        case State::Star:
            header += c;
            if (c == '/')
                state = State::Outside;
            else if (c != '*')
                state = State::Block;
            break;
        }
    }
    return SharedStr(std::string_view(header));
}

void ItemSave(WeakStr fileName, const TreeItem* item, SafeFileWriterArray& writers, bool copyConfigFolder) {
    const char* ext = getFileNameExtension(fileName.c_str());
    SyntaxType syntax = SyntaxOfExtension(ext, item, fileName);
    // A script declares every item by its name and is read back only so: a nameless item (a root made without
    // one) would be written as a declaration that no load accepts.
    if (syntax == SyntaxType::KEL && !*item->GetName())
        throwErrorF("ConfigSave",
                    "%s: the item has no name, and a configuration script cannot declare an item without one; it is "
                    "not written",
                    GetResolvedPath(fileName));

    const SaveState& outer = CurrentSave();
    SharedStr target = DelimitedConcat(outer.folder.c_str(), fileName.c_str());
    SharedStr subFolder = DelimitedConcat(outer.folder.c_str(), getFileNameBase(fileName.c_str()).c_str());
    SharedStr source = OwnConfigFile(item, ext);

    if (copyConfigFolder && !source.empty()) {
        SharedStr sourceFolder = getFileNameBase(source.c_str());
        SharedStr targetFolder = getFileNameBase(target.c_str());
        // Saving over the configuration itself leaves its folder where it is.
        if (sourceFolder.view() != targetFolder.view() && IsFileOrDirAccessible(sourceFolder))
            CopyFileOrDir(sourceFolder.c_str(), targetFolder.c_str());
    }

    SaveScope scope(subFolder, writers);
    SharedStr header;
    if (syntax == SyntaxType::KEL) {
        // A script of its own gives its comments, also none; only an item without one gets the version line.
        header = ReadHeader(source).value_or(mySSPrintF("// KEL ConfigDataDump version %s\n", KEL_GetVersion()));
    }

    // Also a new file is written under the working name and comes in whole at the commit: a save that is killed
    // leaves no half a script under the name, which the next load would take for the configuration.
    SafeFileWriter* writer = writers.OpenOrCreate(target.c_str(), FCM_CreateAlways, true);
    MakeDirsForFile(writer->GetWorkingFileName());
    FileOutStreamBuff file(writer->GetWorkingFileName(), &writers, true);
    file.WriteBytes(header.begin(), header.end() - header.begin());
    {
        std::unique_ptr<OutStreamBase> out = MakeWriter(&file, syntax);
        item->XML_Dump(out.get());
    }
    file.Close();
}

void IncludedSave(const TreeItem* item, WeakStr fileName) {
    TreeItemContextHandle context(item, "IncludedSave");
    const SharedStr target = DelimitedConcat(CurrentSave().folder.c_str(), fileName.c_str());
    if (IsKeptUnloadedConfigFile(target)) {
        reportF(SeverityTypeID::ST_Warning, "%s did not load when the configuration was read and is kept as it stands",
                GetResolvedPath(target));
        return;
    }
    if (SafeFileWriterArray* writers = CurrentSave().writers) {
        ItemSave(fileName, item, *writers, false);
        return;
    }
    SafeFileWriterArray writers;
    try {
        ItemSave(fileName, item, writers, false);
        writers.Commit();
    } catch (...) {
        writers.Clear();
        throw;
    }
}

void ConfigSave(const TreeItem* item, WeakStr fileName) {
    TreeItemContextHandle context(item, "ConfigSave");
    SharedStr name = ConvertDosFileName(fileName);
    const TreeItem* parent = item->GetTreeParent();
    SharedStr path =
        parent ? DelimitedConcat(GetCaseDir(parent).c_str(), name.c_str()) : MakeAbsolutePath(name.c_str());
    if (IsKeptUnloadedConfigFile(path))
        throwErrorF("ConfigSave",
                    "%s did not load when the configuration was read and is kept as it stands; it is not written",
                    GetResolvedPath(path));
    // The folder beside the script gets the copy of the configuration's folder and the included files, and the
    // folders above the script are made when missing: a save that fails takes away every folder it made, so that
    // nothing new is left behind, and none that was there before.
    const SharedStr folder = getFileNameBase(path.c_str());
    const bool hadFolder = IsFileOrDirAccessible(folder);
    const SharedStr madeAbove = OutermostMissingFolder(path);
    SafeFileWriterArray writers;
    try {
        ItemSave(path, item, writers, !parent);
        writers.Commit();
    } catch (...) {
        writers.Clear();
        if (!hadFolder)
            RemoveMadeFolder(folder);
        RemoveMadeFolder(madeAbove);
        throw;
    }
}

} // namespace kel
