// The copy of a data item that a theme takes when its classes move to another unit: its values and the properties
// that make it the same item to the views, such as its label and its classification.
#include "ViewerTestSupport.h"

#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "viewer/themes/ThemeItems.h"

namespace kel::test {
namespace {

class DataItemCopyTest : public ViewerTest {
protected:
    static void SetProperty(TreeItem* item, const char* name, const char* value) {
        TreeItem::GetStaticClass()->FindPropDef(TokenID(name))->SetValueAsCharArray(item, value);
    }
    static std::string Property(const TreeItem* item, const char* name) {
        const SharedStr text = item->ReadPropertyText(TokenID(name));
        return text.IsDefined() ? text.c_str() : "<none>";
    }
};

TEST_F(DataItemCopyTest, ACopyKeepsTheValuesLabelAndClassificationOfItsSource) {
    AbstrUnit* classes = Domain("dcClasses", 3);
    AbstrDataItem* source = Attr<Float64>("dcSource", classes, {1, 2, 3});
    SetProperty(source, "Label", "Colours of the classes");
    SetProperty(source, "DialogType", "BrushColor");
    SetProperty(source, "cdf", "dcBreaks");
    AbstrUnit* other = Domain("dcOtherClasses", 3);

    const AbstrDataItem* copy = GetOrCreateDataItemCopy(other, source, TokenID("dcSource"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetAbstrDomainUnit(), other);
    std::vector<Float64> values;
    {
        PreparedDataReadLock lock(copy, true);
        for (SizeT i = 0; i != 3; ++i)
            values.push_back(copy->GetRefObj()->GetValueAsFloat64(i));
    }
    EXPECT_EQ(values, (std::vector<Float64>{1, 2, 3}));
    for (const char* name : {"Label", "DialogType", "cdf"})
        EXPECT_EQ(Property(copy, name), Property(source, name)) << name;
    EXPECT_EQ(GetOrCreateDataItemCopy(other, source, TokenID("dcSource")), copy) << "the copy there serves again";
}

} // namespace
} // namespace kel::test
