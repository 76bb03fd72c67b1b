// The limits of overlay and overlay32: the number of layers, the product of their class counts and the number of
// regions, each just within and just past its bound, with the texts of the checks that refuse them.
#include "operators/OperatorTestSupport.h"

#include <string>
#include <vector>

using namespace kel;

namespace {

class OverlayLimitsTest : public test::OperatorTest {
protected:
    /// The failure of the call: the error that it raised, or the failure that its regions carry; empty when it
    /// succeeded, and then `regions` is the number of regions.
    std::string Failure(const char* group, const std::vector<std::string>& names, const AbstrUnit* domain,
                        const TreeItem* layers, UInt32& regions) {
        const std::string id = "olNames" + std::to_string(m_Next++);
        std::vector<SharedStr> texts;
        texts.reserve(names.size());
        for (const std::string& name : names)
            texts.emplace_back(name.c_str());
        const AbstrDataItem* nameItem =
            Attr<SharedStr>(id.c_str(), Domain((id + "D").c_str(), SizeT(names.size())), texts);
        try {
            const auto* unit = static_cast<const AbstrUnit*>(Call(group, {nameItem, domain, layers}));
            const auto* unionData = static_cast<const AbstrDataItem*>(unit->GetConstItem(TokenID("UnionData")));
            if (unionData->WasFailed())
                return unionData->GetFailReason().c_str();
            regions = UInt32(unit->GetCount());
            return {};
        } catch (const KelException& error) {
            return error.GetAsText().c_str();
        }
    }
    /// A layer of UInt32 classes [0, n) over the domain, element i in class i mod n.
    void Layer(TreeItem* layers, const char* name, const AbstrUnit* domain, UInt32 n) {
        const std::string classes = std::string(name) + "Classes";
        AbstrDataItem* layer =
            CreateDataItem(layers, TokenID(name), domain, RangeUnit<UInt32>(classes.c_str(), {0, n}));
        DataWriteLock lock(layer, DwlType::NewPrimaryData);
        auto values = debug_valcast<UInt32>(lock.operator->())->GetDataWrite();
        for (SizeT i = 0; i != SizeT(values.size()); ++i)
            values[i] = UInt32(i % n);
        lock.Commit();
    }

    int m_Next = 0;
};

} // namespace

TEST_F(OverlayLimitsTest, EachLimitHoldsUpToItsBoundAndNamesItsCheckPastIt) {
    const UInt32 big = 65536;
    const AbstrUnit* one = Domain("olOne", 1);
    const AbstrUnit* wide = Domain("olWide", big);
    const AbstrUnit* almost = Domain("olAlmost", big - 1);
    TreeItem* layers = m_Root->CreateItem(TokenID("olLayers"));
    Layer(layers, "olSingle", one, 1);
    Layer(layers, "olEvery", wide, big);
    Layer(layers, "olNearly", almost, big - 1);
    Layer(layers, "olOther", wide, big);

    struct Case {
        const char* what;
        const char* group;
        std::vector<std::string> names;
        const AbstrUnit* domain;
        const char* failure; // nullptr: succeeds with `regions`
        UInt32 regions;
    };
    const Case cases[] = {
        {"255 layers", "overlay", std::vector<std::string>(255, "olSingle"), one, nullptr, 1},
        {"256 layers", "overlay", std::vector<std::string>(256, "olSingle"), one, "p < 256", 0},
        {"65535 regions", "overlay", {"olNearly"}, almost, nullptr, big - 1},
        {"65536 regions", "overlay", {"olEvery"}, wide, "nrAtomicRegions <= MAX_VALUE(ResID)", 0},
        {"65536 regions in 32 bits", "overlay32", {"olEvery"}, wide, nullptr, big},
        {"2^32 products",
         "overlay32",
         {"olEvery", "olOther"},
         wide,
         "!nrRegions || m_AtomicRegionFactor <= MAX_VALUE(ProdID) / nrRegions",
         0},
    };
    for (const Case& c : cases) {
        UInt32 regions = 0;
        const std::string failure = Failure(c.group, c.names, c.domain, layers, regions);
        if (c.failure)
            EXPECT_NE(failure.find(c.failure), std::string::npos) << c.what << ": " << failure;
        else {
            EXPECT_EQ(failure, "") << c.what;
            EXPECT_EQ(regions, c.regions) << c.what;
        }
    }
}
