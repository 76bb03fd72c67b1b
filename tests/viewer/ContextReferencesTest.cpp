// References to items that views keep in the DialogData of sub-items of their context items.
#include "ViewerTestSupport.h"

#include "core/objects/PropDef.h"
#include "viewer/scene/ContextParams.h"

#include <string>
#include <vector>

namespace kel::test {
namespace {

class ContextReferencesTest : public ViewerTest {};

TEST_F(ContextReferencesTest, AReferenceIsTheNameBeforeTheFirstSemicolon) {
    AbstrDataItem* target = Attr<Float64>("crTarget", Domain("crDomain", 2), {1, 2});
    TreeItem* holder = m_Context->CreateItem(TokenID("crHolder"));
    const AbstrPropDef* dialogData = TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogData"));
    struct Case {
        const char* text;
        const TreeItem* found;
    };
    // A leading slash starts from the root; a plain name is sought from the holder and also finds
    // an item that is not below it. Without a name before the semicolon the result is null, not
    // the holder itself.
    for (const Case& c : std::vector<Case>{{"/crTarget", target},
                                           {"/crTarget;a note; and more", target},
                                           {"crTarget;sought from the holder", target},
                                           {"/vwrViewContext/crHolder", holder},
                                           {";only a note", nullptr},
                                           {"", nullptr},
                                           {"/crMissing;a note", nullptr}}) {
        dialogData->SetValueAsCharArray(holder, c.text);
        EXPECT_EQ(GetDialogDataRef(holder), c.found) << c.text;
    }
    EXPECT_EQ(GetDialogDataRef(m_Context), nullptr) << "no DialogData";
    EXPECT_EQ(GetDialogDataRef(nullptr), nullptr);

    // The holder still has "/crMissing;a note" from the last case. Setting a reference replaces
    // the whole text, note included, with the full path from the root.
    SetDialogDataRef(holder, target);
    EXPECT_STREQ(GetDialogData(holder).c_str(), "/crTarget");
    SetDialogDataRef(holder, nullptr);
    EXPECT_STREQ(GetDialogData(holder).c_str(), "") << "none is the empty text";

    EXPECT_STREQ(GetViewDataText(holder).c_str(), "") << "no sub-item ViewData";
    // Setting the text creates the sub-item ViewData where there is none, and the text is kept in
    // the DialogData of that sub-item. Its semicolons are plain content here: nothing is cut off
    // at the first one.
    SetViewDataText(holder, "1;2;3");
    EXPECT_STREQ(GetViewDataText(holder).c_str(), "1;2;3");
    EXPECT_STREQ(GetDialogData(holder->GetSubTreeItemByID(TokenID("ViewData"))).c_str(), "1;2;3");
}

} // namespace
} // namespace kel::test
