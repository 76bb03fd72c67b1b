// Pieces of the scripts with which the storage tests write grids and attributes into files.
#pragma once

#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace kel::test {

/// The declaration of an attribute of `domain` that `rule` calculates and that is stored in the file `path`;
/// `more` follows the storage name, as in `, StorageType = "tifdir"`.
inline std::string StoredAttribute(const char* type, const char* name, const char* domain, const std::string& rule,
                                   const std::string& path, const std::string& more = "") {
    return std::string("attribute<") + type + "> " + name + " (" + domain + "): Expr = \"" + rule +
           "\", StorageName = \"" + path + "\"" + more + ";\n";
}

/// Commits each of `items` to its storage, each without a failure, then closes the script so that the written
/// files take their places.
inline void WriteAndClose(ScriptModel& script, std::initializer_list<const char*> items) {
    for (const char* item : items)
        ASSERT_EQ(script.Update(item), "") << item;
    script.Close();
}

} // namespace kel::test
