/*
 * Checks the texts in which a tree view's expanded nodes and focus are kept. Each expanded node is
 * written as its name and a semicolon, followed by its expanded children and an empty name that
 * closes it. Reading goes by name, ignoring case, and reports the nodes to open through a
 * callback, for which SmallTree keeps a set instead of a real view.
 */
#include "client/tree/TreeStateText.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <set>

namespace kel::test {
namespace {

/// Root { A { B, C }, D { E } }
struct SmallTree {
    QStandardItemModel model;
    std::set<QPersistentModelIndex> expanded;
    SmallTree() {
        auto* root = new QStandardItem("Root");
        auto* a = new QStandardItem("A");
        a->appendRow(new QStandardItem("B"));
        a->appendRow(new QStandardItem("C"));
        auto* d = new QStandardItem("D");
        d->appendRow(new QStandardItem("E"));
        root->appendRow(a);
        root->appendRow(d);
        model.appendRow(root);
    }
    // Follows row numbers down from the top: {0} is Root, {0, 1} is D and {0, 0, 1} is C.
    QModelIndex At(std::initializer_list<int> rows) const {
        QModelIndex at;
        for (int row : rows)
            at = model.index(row, 0, at);
        return at;
    }
    IsExpandedFunc IsExpanded() const {
        return [this](const QModelIndex& i) { return expanded.count(i) != 0; };
    }
    ExpandFunc Expand() {
        return [this](const QModelIndex& i) { expanded.insert(i); };
    }
};

TEST(TreeStateTextTest, ExpandedStateRoundTrips) {
    SmallTree tree;
    EXPECT_EQ(ExpandedStateText(tree.model, tree.IsExpanded()), "");
    tree.expanded = {tree.At({0}), tree.At({0, 0})};
    // After "Root;A;" the first lone semicolon closes A and the second closes Root.
    EXPECT_EQ(ExpandedStateText(tree.model, tree.IsExpanded()), "Root;A;;;");
    tree.expanded.insert(tree.At({0, 1}));
    const QString text = ExpandedStateText(tree.model, tree.IsExpanded());
    EXPECT_EQ(text, "Root;A;;D;;;");

    SmallTree other;
    // Restoring from lower case and writing again gives the capitals back, as they come from the
    // model.
    RestoreExpandedState(other.model, text.toLower(), other.Expand());
    EXPECT_EQ(ExpandedStateText(other.model, other.IsExpanded()), text);
}

TEST(TreeStateTextTest, NamesNoLongerFoundAreSkippedWithTheirNestedPart) {
    SmallTree tree;
    // The empty name after B closes B and the next closes Gone, so D is again read as a child of
    // Root.
    RestoreExpandedState(tree.model, "Root;Gone;B;;;D;;;", tree.Expand());
    EXPECT_EQ(tree.expanded, (std::set<QPersistentModelIndex>{tree.At({0}), tree.At({0, 1})}));
}

TEST(TreeStateTextTest, FocusPathFindsTheDeepestNodeStillThere) {
    SmallTree tree;
    EXPECT_EQ(FocusPathText(tree.At({0, 0, 1})), "Root;A;C;");
    EXPECT_EQ(FindFocusPath(tree.model, "root;a;c;", tree.Expand()), tree.At({0, 0, 1}));
    // Renamed isn't found, so the result is its parent D; when even the first name is unknown, the
    // index is invalid.
    EXPECT_EQ(FindFocusPath(tree.model, "Root;D;Renamed;", tree.Expand()), tree.At({0, 1}));
    EXPECT_FALSE(FindFocusPath(tree.model, "Other;", tree.Expand()).isValid());
}

} // namespace
} // namespace kel::test
