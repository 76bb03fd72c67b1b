// What a host finds of the viewer right after loading it, before any view or viewer function was asked for: the
// classes of its objects in the class tree, and the operator group that turns polygons into grid cells.
#include "core/api/Objects.h"
#include "tree/api/OperatorSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

/// The names of every class below the root, as a host walks the class tree.
std::set<std::string> ClassNames() {
    // Names are gathered in a set, so the order of the walk doesn't matter and two classes of one
    // name would count once.
    std::set<std::string> names;
    // A std::function, because the lambda calls itself: a lambda held by auto can't be named
    // inside its own initializer. It captures itself by reference, which holds as long as it is
    // called within this function.
    std::function<void(const KEL_Class*)> walk = [&](const KEL_Class* cls) {
        // The subclasses of a class form a chain from the last one back to the first. Null ends
        // it, so a class without subclasses ends the recursion here.
        for (const KEL_Class* c = KEL_Class_GetLastSubClass(cls); c; c = KEL_Class_GetPrevSubClass(c)) {
            names.insert(KEL_Class_GetName(c));
            walk(c);
        }
    };
    // The walk inserts what lies below the class it is given, so the root's own name is not added.
    walk(KEL_GetRootClass());
    return names;
}

/// The class of the given name found by walking down from the root, or null.
const KEL_Class* FindClass(const std::string& name) {
    // The return type is spelled out because the body returns both a class pointer and nullptr,
    // from which the compiler can't deduce one type.
    std::function<const KEL_Class*(const KEL_Class*)> find = [&](const KEL_Class* cls) -> const KEL_Class* {
        for (const KEL_Class* c = KEL_Class_GetLastSubClass(cls); c; c = KEL_Class_GetPrevSubClass(c)) {
            // With a std::string on one side this compares the text and not the pointers; upper
            // and lower case count as different.
            if (KEL_Class_GetName(c) == name)
                return c;
            // The subtree of a class is searched before its next sibling. A hit is passed up
            // through all levels at once, so with a repeated name the first one in walk order
            // wins.
            if (const KEL_Class* found = find(c))
                return found;
        }
        // To the calling level null means going on with the next sibling; from the outermost level
        // it means that no class below the root has the name.
        return nullptr;
    };
    return find(KEL_GetRootClass());
}

// Run alone (as the test runner runs each test) this sees the load itself.
TEST(ViewerClasses, AreInTheClassTreeOnceTheLibraryIsLoaded) {
    // Taken as the first step of the test, before anything else could bring a viewer class into
    // the tree.
    const std::set<std::string> names = ClassNames();
    // The check runs one way: each name listed here must be in the tree, while further classes in
    // the tree do no harm. A class that gets another name needs the same change here.
    const std::vector<std::string> wanted{"NeedleCaret",
                                          "DualPointCaret",
                                          "FocusCaret",
                                          "LineCaret",
                                          "PolygonCaret",
                                          "RectCaret",
                                          "MovableRectCaret",
                                          "BoundaryCaret",
                                          "RoiCaret",
                                          "CircleCaret",
                                          "DownArrowCaret",
                                          "PointCaretController",
                                          "DualPointController",
                                          "DualPointCaretController",
                                          "TieCursorController",
                                          "ZoomInController",
                                          "ZoomOutController",
                                          "PanController",
                                          "RectPanController",
                                          "InfoController",
                                          "SelectObjectController",
                                          "SelectRectController",
                                          "SelectCircleController",
                                          "SelectDistrictController",
                                          "DrawPolygonController",
                                          "ColumnSizerDragger",
                                          "DataItemColumn",
                                          "DataView",
                                          "EditPaletteView",
                                          "FeatureLayer",
                                          "GraphicPointLayer",
                                          "GraphicNetworkLayer",
                                          "GraphicArcLayer",
                                          "GraphicPolygonLayer",
                                          "GraphDataView",
                                          "GraphicGrid",
                                          "GraphicLayer",
                                          "GraphicObject",
                                          "GraphicRect",
                                          "GridLayer",
                                          "ItemSchemaView",
                                          "LayerControl",
                                          "LayerControlSet",
                                          "LayerControlGroup",
                                          "LayerSet",
                                          "MapControl",
                                          "PaletteControl",
                                          "ScalableObject",
                                          "ScrollPort",
                                          "TableControl",
                                          "TableDataView",
                                          "ColumnHeaderDragger",
                                          "ColumnHeaderControl",
                                          "TableHeaderControl",
                                          "TableViewControl",
                                          "TextControl",
                                          "ViewControl",
                                          "PasteGridController",
                                          "ViewPort",
                                          "Wrapper",
                                          "GRAPHIC"};
    // EXPECT rather than ASSERT, so that one run reports all absent names, each by its own
    // message.
    for (const std::string& name : wanted)
        EXPECT_TRUE(names.count(name)) << name;

    // Each class sits below its own base, as a host walks up from it: a grid layer is a graphic layer, a scalable and
    // a graphic object; a network layer is a point layer; the item schema view is a map view.
    const std::vector<std::vector<std::string>> chains{
        {"GridLayer", "GraphicLayer", "ScalableObject", "GraphicObject"},
        {"GraphicNetworkLayer", "GraphicPointLayer", "FeatureLayer", "GraphicLayer"},
        {"GraphicArcLayer", "FeatureLayer", "GraphicLayer"},
        {"GraphicPolygonLayer", "FeatureLayer", "GraphicLayer"},
        {"ItemSchemaView", "GraphDataView", "DataView"},
        {"TableDataView", "DataView"},
    };
    // Each row starts with the class itself, followed by its bases from the nearest upwards.
    for (const std::vector<std::string>& wantedChain : chains) {
        std::vector<std::string> chain;
        // A class that isn't found gives null, hence an empty chain, and the size check below then
        // fails with the name of the class.
        for (const KEL_Class* c = FindClass(wantedChain.front()); c; c = KEL_Class_GetBaseClass(c))
            chain.push_back(KEL_Class_GetName(c));
        // This has to stop the test: with a chain shorter than the wanted one, the iterator range
        // below would run past its end.
        ASSERT_GE(chain.size(), wantedChain.size()) << wantedChain.front();
        // Just the front of the chain is compared. For TableDataView these are the first two
        // names; what bases follow DataView on the way to the root is left open.
        EXPECT_EQ(std::vector<std::string>(chain.begin(), chain.begin() + wantedChain.size()), wantedChain);
    }
}

TEST(ViewerClasses, ThePolygonToGridGroupHasItsFourOperators) {
    const KEL_OperatorGroup* group = nullptr;
    // The groups are searched by name, as their index depends on what else is registered. The loop
    // runs to the end, so of several groups with this name the last would be taken.
    for (uint32_t i = 0; i != KEL_OperatorSet_GetNrOperatorGroups(); ++i)
        if (std::string(KEL_OperatorGroup_GetName(KEL_OperatorSet_GetOperatorGroup(i))) == "poly2grid")
            group = KEL_OperatorSet_GetOperatorGroup(i);
    // Without the group there are no members to walk, so the test ends here.
    ASSERT_TRUE(group);
    // A set makes the comparison independent of the order in which the group lists its operators.
    std::set<std::string> signatures;
    for (const KEL_Operator* op = KEL_OperatorGroup_GetFirstMember(group); op;
         op = KEL_Operator_GetNextGroupMember(op)) {
        std::string signature;
        // A comma goes before each argument but the first: a = 0 adds the bare class name, a = 1
        // and a = 2 add a comma and the name. The std::string around the comma makes the plus join
        // text.
        for (uint32_t a = 0; a != KEL_Operator_GetNrArguments(op); ++a)
            signature += std::string(a ? "," : "") + KEL_Class_GetName(KEL_Operator_GetArgumentClass(op, a));
        signatures.insert(signature);
    }
    // Equality works both ways: a signature that is absent fails the test, and so does an
    // additional one. The parentheses around the set keep the macro from splitting it at its
    // commas.
    EXPECT_EQ(signatures, (std::set<std::string>{"DataItem[DPolygon],Unit<SPoint>,DataItem[UInt32]",
                                                 "DataItem[DPolygon],Unit<WPoint>,DataItem[UInt32]",
                                                 "DataItem[FPolygon],Unit<SPoint>,DataItem[UInt32]",
                                                 "DataItem[FPolygon],Unit<WPoint>,DataItem[UInt32]"}));
}

} // namespace
