// The readers of the storage kinds themselves, as those of the formats: the world file beside an image and the
// compound document. A damaged file gives an error that names it.
#include "formats/FuzzSupport.h"

#include "storage/frame/GridStorage.h"
#include "support/ScriptModel.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitProjection.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

TEST(ReaderFuzz, WorldFile) {
    SharedPtr<TreeItem> root = TreeItem::CreateConfigRoot(TokenID("wfRoot"));
    {
        AbstrUnit* world = Unit<DPoint>::GetStaticClass()->CreateUnit(root.get(), TokenID("World"));
        AbstrUnit* grid = Unit<SPoint>::GetStaticClass()->CreateUnit(root.get(), TokenID("Grid"));
        grid->SetRangeAsIPoint(0, 0, 3, 4);
        Fuzz("f.tfw", "10\n0\n0\n-10.5\n400005\n99994.75\n",
             [&](const SharedStr& name) { ReadWorldFile(world, grid, name); });
        // The valid file gives the projection: the corner half a cell before the centre of the first cell.
        TempFolder folder;
        folder.Write("g.tfw", "10\r\n0\r\n0\r\n-10.5\r\n400005\r\n99994.75\r\n");
        ReadWorldFile(world, grid, folder.Str("g.tfw"));
        ASSERT_NE(grid->GetProjection(), nullptr);
        EXPECT_EQ(grid->GetProjection()->m_Factor, DPoint(-10.5, 10));
        EXPECT_EQ(grid->GetProjection()->m_Offset, DPoint(100000, 400000));
    }
    root->EnableAutoDelete();
}

// A document of two items in streams of their own, opened whole as a session opens it for reading.
TEST(ReaderFuzz, CompoundDocument) {
    TempFolder source;
    {
        ScriptModel script(source);
        script.Load(
            "unit<UInt32> U: nrofrows = 3;\nattribute<Int32> Src (U): [1, -2, 3];\ncontainer C: StorageName = \"" +
            (source / "c.cfs") +
            "\" { attribute<Int32> A (U): Expr = \"Src\"; attribute<String> B (U): Expr = \"String(Src)\"; }\n");
        ASSERT_EQ(script.Update("C/A"), "");
        ASSERT_EQ(script.Update("C/B"), "");
    }
    Fuzz("f.cfs", source.Read("c.cfs"), [](const SharedStr& name) {
        SharedPtr<AbstrStorageManager> manager(StorageClass::CreateStorageManager(name.c_str(), TokenID("cfs"), true));
        manager->DoOpenStorage(nullptr, false);
        manager->DoCloseStorage(false);
    });
}

} // namespace
