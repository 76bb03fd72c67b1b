// Storage names are shown and kept in calculation keys with the value of each password key replaced.
#include "tree/storage/AbstrStorageManager.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

// A key counts at the start of the name or after '!', ';' or a space, in either letter case, and
// only when '=' follows directly. So "MYPWD=", "PWD.tif" and "Passwords=" stay as they are.
TEST(MaskPassword, HidesTheValueOfEveryPasswordKeyAndNothingElse) {
    struct Case {
        const char* name;
        const char* shown;
    };
    // A value ends at the next ';'. Inside braces a ';' belongs to the value and "}}" is a brace
    // within it, so "{a;b}}c}" becomes one "***".
    const Case cases[] = {
        {"DSN=x;UID=me;PWD=secret;Port=1", "DSN=x;UID=me;PWD=***;Port=1"},
        {"pwd=a", "pwd=***"},
        {"!Driver=SQLite3;Pwd=s;Database=d", "!Driver=SQLite3;Pwd=***;Database=d"},
        {"!PWD=s", "!PWD=***"},
        {"host=db PWD={a;b}}c};name=x", "host=db PWD=***;name=x"},
        {"PWD=1;pwd=2", "PWD=***;pwd=***"},
        {"/data/MYPWD=x.tif", "/data/MYPWD=x.tif"},
        {"/data/PWD.tif", "/data/PWD.tif"},
        {"DSN=x;UID=me;Password=secret;Port=1", "DSN=x;UID=me;Password=***;Port=1"},
        {"PASSWORD={a;b}}c};name=x", "PASSWORD=***;name=x"},
        {"/data/MYPASSWORD=x.tif", "/data/MYPASSWORD=x.tif"},
        {"Passwords=kept", "Passwords=kept"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(AbstrStorageManager::MaskPassword(SharedStr(c.name)).c_str(), c.shown) << c.name;
}

} // namespace
} // namespace kel
