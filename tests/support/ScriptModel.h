// A model script run through the exported functions, as a client runs one: the operator library (and with it
// the loader) is loaded at run time, the script is written to cfg/main.kel of a fresh project folder, and values
// are read back through the data functions.
#pragma once

#include "core/api/Environment.h"
#include "core/api/Errors.h"
#include "core/api/Objects.h"
#include "support/TempFolder.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"
#include "tree/api/Tree.h"
#include "tree/reports/api/ConfigDump.h"
#include "tree/units/api/Units.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace kel::test {

class ScriptModel {
public:
    explicit ScriptModel(const TempFolder& folder) : m_Folder(folder) {
        static void* s_Operators = LoadLibrary("libKelOperators.so");
        if (!s_Operators)
            return;
        m_Create = reinterpret_cast<Create>(dlsym(s_Operators, "KEL_CreateTreeFromConfiguration"));
        KEL_Appl_SetExeDir(LibraryFolder().c_str());
        KEL_SetGlobalCppExceptionTranslator(&Record);
    }
    /// Loads the grid and network operators as well, for the scripts that use them.
    static void LoadSpatialOperators() {
        static void* s_Spatial = LoadLibrary("libKelSpatial.so");
        (void)s_Spatial;
    }
    ~ScriptModel() {
        Close();
        KEL_SetGlobalCppExceptionTranslator(nullptr);
    }
    ScriptModel(const ScriptModel&) = delete;
    ScriptModel& operator=(const ScriptModel&) = delete;

    /// Loads `container Root { body }`.
    void Load(const std::string& body) {
        m_Folder.Write("cfg/main/config.ini", c_Directories);
        m_Folder.Write("cfg/main.kel", "container Root {\n" + body + "\n}\n");
        Errors().clear();
        ASSERT_NE(m_Create, nullptr) << "the operator library was not found";
        m_Root = m_Create((m_Folder / "cfg/main.kel").c_str());
        ASSERT_NE(m_Root, nullptr) << Joined();
    }
    /// Loads as Load does, with these lines at the end of the config.ini.
    void LoadWithSettings(const std::string& body, const std::string& settings) {
        m_Folder.Write("cfg/main/config.ini", std::string(c_Directories) + settings);
        m_Folder.Write("cfg/main.kel", "container Root {\n" + body + "\n}\n");
        LoadFile(m_Folder / "cfg/main.kel");
    }
    /// Closes as Close does; answers the errors reported until the close was through, one a line.
    std::string CloseAndTakeErrors() {
        for (const KEL_TreeItem* item : m_Held)
            KEL_TreeItem_DecInterestCount(item);
        m_Held.clear();
        if (m_Root)
            KEL_TreeItem_SetAutoDelete(const_cast<KEL_TreeItem*>(m_Root));
        m_Root = nullptr;
        return TakeErrors();
    }
    /// Lets go of everything: written files take their places.
    void Close() { CloseAndTakeErrors(); }

    const KEL_TreeItem* Item(const char* path) {
        const KEL_TreeItem* item = KEL_TreeItem_GetItem(m_Root, path, nullptr);
        EXPECT_NE(item, nullptr) << path << ": " << Joined();
        if (item) {
            // An item that fails refuses the interest, which is then not given back.
            const std::uint32_t before = KEL_TreeItem_GetInterestCount(item);
            KEL_TreeItem_IncInterestCount(item);
            const std::uint32_t after = KEL_TreeItem_GetInterestCount(item);
            if (before != 0xFFFFFFFF && after != 0xFFFFFFFF && after > before)
                m_Held.push_back(item);
        }
        return item;
    }
    /// The values as doubles, undefined as -9999; empty when the item fails (see Failure).
    std::vector<double> Values(const char* path) {
        const KEL_DataItem* item = KEL_TreeItem_AsAbstrDataItem(Item(path));
        std::vector<double> values;
        if (!item)
            return values;
        Errors().clear();
        std::uint32_t n = KEL_Unit_GetCount(KEL_DataItem_GetDomainUnit(item));
        values.resize(n == 0xFFFFFFFF ? 0 : n);
        KEL_NumericAttr_GetValuesAsFloat64Array(item, 0, std::uint32_t(values.size()), values.data());
        if (!Errors().empty())
            values.clear();
        return values;
    }
    /// The values as texts; empty when a value cannot be read (a failed item, or one of several tiles).
    std::vector<std::string> Texts(const char* path) {
        const KEL_DataItem* item = KEL_TreeItem_AsAbstrDataItem(Item(path));
        std::vector<std::string> texts;
        if (!item)
            return texts;
        std::uint32_t n = KEL_Unit_GetCount(KEL_DataItem_GetDomainUnit(item));
        for (std::uint32_t i = 0; i < n && n != 0xFFFFFFFF; ++i) {
            // A read that fails answers 0xFFFFFFFF as its size, which is no size to allocate.
            const std::uint32_t size = KEL_AnyDataItem_GetValueAsCharArraySize(item, i);
            if (size == 0xFFFFFFFF)
                return {};
            std::string text(std::size_t(size) + 1, '\0');
            KEL_AnyDataItem_GetValueAsCharArray(item, i, text.data(), std::uint32_t(text.size()));
            text.resize(text.size() - 1);
            texts.push_back(text);
        }
        return texts;
    }
    void Fill(const char* path, const std::vector<double>& values) {
        auto* item = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(Item(path)));
        KEL_NumericAttr_SetValuesAsFloat64Array(item, 0, std::uint32_t(values.size()), values.data());
    }
    std::uint32_t Count(const char* path) { return KEL_Unit_GetCount(KEL_TreeItem_AsAbstrUnit(Item(path))); }
    /// Commits the item to its storage; the failure text, empty on success.
    std::string Update(const char* path) {
        const KEL_TreeItem* item = Item(path);
        Errors().clear();
        KEL_TreeItem_Update(item);
        return Failure(item);
    }
    /// Why the item cannot be calculated; empty if it can.
    std::string Failure(const char* path) {
        const KEL_TreeItem* item = Item(path);
        if (KEL_TreeItem_AsAbstrDataItem(item))
            Values(path);
        else
            KEL_Unit_GetCount(KEL_TreeItem_AsAbstrUnit(item));
        return Failure(item);
    }
    /// The paths of all items below the root, each before its sub-items.
    std::vector<std::string> AllPaths() const {
        std::vector<std::string> paths;
        AddPaths(m_Root, "", paths);
        return paths;
    }
    std::vector<std::string> Children(const char* path) {
        std::vector<std::string> names;
        for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(Item(path)); sub;
             sub = KEL_TreeItem_GetNextItem(sub))
            names.push_back(KEL_TreeItem_GetName(sub));
        return names;
    }
    /// The loaded root, for calls that must not take an interest in any item first.
    const KEL_TreeItem* Root() const { return m_Root; }
    /// The errors reported since the last load, read or call of this, one a line; they are forgotten.
    std::string TakeErrors() {
        std::string all = Joined();
        Errors().clear();
        return all;
    }
    /// Loads a script file as it stands, in place of the model loaded before.
    void LoadFile(const std::string& file) {
        Close();
        ASSERT_NE(m_Create, nullptr) << "the operator library was not found";
        m_Root = m_Create(file.c_str());
        ASSERT_NE(m_Root, nullptr) << Joined();
    }
    /// Saves the whole model as configuration; the format follows the file's extension.
    bool Save(const std::string& file) { return KEL_TreeItem_Dump(m_Root, file.c_str()); }
    /// Saves the configuration as script and loads the saved file in its place.
    void SaveAndReload() {
        const std::string saved = m_Folder / "cfg/saved.kel";
        ASSERT_TRUE(Save(saved)) << Joined();
        LoadFile(saved);
    }
    /// Has the data item's values made without copying any out, as a client does first; what that call reports,
    /// empty when it reports nothing.
    std::string Calculate(const char* path) {
        const KEL_DataItem* item = KEL_TreeItem_AsAbstrDataItem(Item(path));
        Errors().clear();
        double none = 0;
        KEL_NumericAttr_GetValuesAsFloat64Array(item, 0, 0, &none);
        return Joined();
    }
    /// The item's value of a property as text; empty when the property is unknown.
    std::string Property(const char* path, const char* name) {
        const KEL_PropDef* def = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), name);
        if (!def)
            return {};
        KEL_IString* value = KEL_PropDef_GetValueAsIString(def, reinterpret_cast<const KEL_Object*>(Item(path)));
        std::string text = value && KEL_IString_AsCharPtr(value) ? KEL_IString_AsCharPtr(value) : "";
        KEL_IString_Release(value);
        return text;
    }

private:
    static constexpr const char* c_Directories =
        "[directories]\nCalcCacheDir=%projDir%/CalcCache\nLocalDataProjDir=%projDir%/local\n";

    /// The folder of the libraries: the operator libraries lie beside the tree library that this program links.
    static std::string LibraryFolder() {
        Dl_info tree{};
        dladdr(reinterpret_cast<void*>(&KEL_TreeItem_GetItem), &tree);
        std::string libraries = tree.dli_fname ? tree.dli_fname : "";
        return libraries.substr(0, libraries.rfind('/'));
    }
    /// The folder is named in full, as a sanitizer's own dlopen does not search the program's run path.
    static void* LoadLibrary(const char* name) {
        void* library = dlopen((LibraryFolder() + "/" + name).c_str(), RTLD_NOW | RTLD_GLOBAL);
        EXPECT_NE(library, nullptr) << dlerror();
        return library;
    }

    using Create = KEL_TreeItem* (*)(const char*);
    static std::vector<std::string>& Errors() {
        static std::vector<std::string> s_Errors;
        return s_Errors;
    }
    static void Record(const char* message) { Errors().push_back(message ? message : ""); }
    std::string Joined() const {
        std::string all;
        for (const std::string& e : Errors())
            all += e + "\n";
        return all;
    }
    static void AddPaths(const KEL_TreeItem* item, const std::string& prefix, std::vector<std::string>& paths) {
        for (const KEL_TreeItem* sub = item ? KEL_TreeItem_GetFirstSubItem(item) : nullptr; sub;
             sub = KEL_TreeItem_GetNextItem(sub)) {
            paths.push_back(prefix + KEL_TreeItem_GetName(sub));
            AddPaths(sub, paths.back() + "/", paths);
        }
    }
    std::string Failure(const KEL_TreeItem* item) const {
        if (KEL_TreeItem_IsFailed(item))
            return KEL_TreeItem_GetFailReason(item);
        return Errors().empty() ? std::string() : Joined();
    }

    const TempFolder& m_Folder;
    Create m_Create = nullptr;
    const KEL_TreeItem* m_Root = nullptr;
    std::vector<const KEL_TreeItem*> m_Held;
};

} // namespace kel::test
