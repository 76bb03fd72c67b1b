// lookup run from a script over a domain whose one tile covers part of its range, where the index lies in the
// calculation cache and the result stays in memory: the cache holds the elements of the tile only, the heap holds
// the whole range, so the index has fewer elements than the result's tile. The result has the looked-up values
// in the tile and no value past it; the index used to be read past its end, which made the calculation fail
// with an access violation once the read reached past the index's mapped pages.
#include "support/MultiThreading.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

TEST(PartialTileLookupScript, AnIndexShorterThanTheResultNamesNothingPastItsData) {
    // D's range is [1000, 2800), its one tile [2000, 2400); over the range, the index I of four bytes a value
    // passes the 4000 bytes from which data go to the cache, while the one- and two-byte results stay below.
    const std::string model = "unit<UInt32> D0: nrofrows = 5000;\n"
                              "unit<UInt32> U0: nrofrows = 5000;\n"
                              "unit<UInt32> U: Expr = \"range(U0, 2000, 2400)\";\n"
                              "unit<UInt32> D: Expr = \"range(U, 1000, 2800)\";\n"
                              "attribute<UInt16> Base (D0): Expr = \"UInt16(id(D0))\";\n"
                              "attribute<UInt8> Small (D0): Expr = \"UInt8(id(D0) % 200)\";\n"
                              "attribute<Bool> Odd (D0): Expr = \"id(D0) % 2 == 1\";\n"
                              "attribute<D0> I (D): Expr = \"convert(id(D), D0)\";\n"
                              "attribute<UInt16> Looked (D): Expr = \"lookup(I, Base)\";\n"
                              "attribute<UInt8> LookedSmall (D): Expr = \"Small[I]\";\n"
                              "attribute<Bool> LookedOdd (D): Expr = \"Odd[I]\";\n"
                              "parameter<UInt32> Counted: Expr = \"count(Looked)\";\n"
                              "parameter<UInt16> Highest: Expr = \"max(Looked)\";\n"
                              "parameter<UInt32> OddOnes: Expr = \"sum(UInt32(LookedOdd))\";\n";
    ForSerialAndThreaded("", [&](bool) {
        TempFolder folder;
        ScriptModel script(folder);
        script.Load(model);
        const std::vector<double> looked = script.Values("Looked");
        ASSERT_EQ(looked.size(), 1800u) << script.Failure("Looked");
        const std::vector<double> small = script.Values("LookedSmall");
        ASSERT_EQ(small.size(), 1800u) << script.Failure("LookedSmall");
        for (int e = 0; e != 1800; ++e) {
            const int id = 1000 + e;
            const bool inTile = id >= 2000 && id < 2400;
            ASSERT_EQ(looked[e], inTile ? id : -9999) << "element " << e;
            ASSERT_EQ(small[e], inTile ? id % 200 : -9999) << "element " << e;
        }
        EXPECT_EQ(script.Values("Counted"), std::vector<double>{400});
        EXPECT_EQ(script.Values("Highest"), std::vector<double>{2399});
        EXPECT_EQ(script.Values("OddOnes"), std::vector<double>{200});
        EXPECT_EQ(script.TakeErrors(), "");
    });
}

} // namespace
} // namespace kel::test
