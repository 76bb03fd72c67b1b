// The layout of placed objects in rows and columns: the separator strips around the entries, the room that an
// entry's frame takes, and the largest picture that a copy makes.
#include "ViewerTestSupport.h"

#include "core/errors/KelException.h"
#include "viewer/scene/MovableObject.h"

namespace kel::test {
namespace {

/// An entry that asks for a fixed extent along the layout.
class FixedEntry : public MovableObject {
public:
    FixedEntry(GraphicObject* owner, int extent) : MovableObject(owner), m_Extent(extent) {}
    int PreferredExtent(Qt::Orientation) const override { return m_Extent; }

private:
    int m_Extent;
};

struct Rows {
    LayoutContainer container{nullptr, Qt::Vertical};
    std::vector<MovableObject*> entries;

    Rows(std::initializer_list<int> extents, int separator, bool bordered = false) {
        container.SetSeparator(separator);
        for (int extent : extents) {
            auto entry = std::make_unique<FixedEntry>(&container, extent);
            if (bordered)
                entry->SetBorder();
            entries.push_back(static_cast<MovableObject*>(container.InsertEntry(std::move(entry))));
        }
        container.SetClientRect(QRect(0, 0, 100, container.PreferredExtent(Qt::Vertical)));
    }
};

TEST(MovableLayoutTest, RowsLeaveTheirSeparatorBeforeEachEntryAndAfterTheLast) {
    struct Case {
        std::initializer_list<int> extents;
        int separator;
        bool bordered;
        int height;
        std::vector<int> tops;
        int left, width;
    };
    const Case cases[] = {
        {{10, 20}, 2, false, 36, {2, 14}, 0, 100}, // 2 + 10 + 2 + 20 + 2
        {{10, 20}, 0, false, 30, {0, 10}, 0, 100},
        {{10, 20}, 2, true, 44, {4, 20}, 2, 96}, // each frame takes 2 pixels on either side
        {{}, 2, false, 2, {}, 0, 100},
    };
    for (const Case& c : cases) {
        Rows rows(c.extents, c.separator, c.bordered);
        EXPECT_EQ(rows.container.PreferredExtent(Qt::Vertical), c.height) << c.separator << c.bordered;
        ASSERT_EQ(rows.entries.size(), c.tops.size());
        for (std::size_t i = 0; i != c.tops.size(); ++i) {
            EXPECT_EQ(rows.entries[i]->GetRelPos(), QPoint(c.left, c.tops[i])) << i;
            EXPECT_EQ(rows.entries[i]->GetSize().width(), c.width) << i;
        }
        // A strip before each entry's frame and one after the last, across the whole row.
        const std::vector<QRect> strips = rows.container.SeparatorRects();
        if (c.separator == 0) {
            EXPECT_TRUE(strips.empty());
            continue;
        }
        ASSERT_EQ(strips.size(), c.tops.size() + 1);
        for (std::size_t i = 0; i != c.tops.size(); ++i)
            EXPECT_EQ(strips[i], QRect(0, rows.entries[i]->GetBorderAbsRect().top() - c.separator, 100, c.separator));
        EXPECT_EQ(strips.back().bottom() + 1, c.height) << "the last strip closes the rows";
    }
}

TEST(MovableLayoutTest, AHiddenRowTakesNoRoomAndItsStripGoesWithIt) {
    Rows rows({10, 20, 30}, 2);
    rows.entries[1]->SetIsVisible(false);
    rows.container.Arrange();
    EXPECT_EQ(rows.container.PreferredExtent(Qt::Vertical), 2 + 10 + 2 + 30 + 2);
    EXPECT_EQ(rows.entries[2]->GetRelPos().y(), 14);
    EXPECT_EQ(rows.container.SeparatorRects().size(), 3u);
}

// A copy is drawn into one picture; one of 0x8000 pixels or more across or down is refused with the error that
// names its size, row first, where 0x7FFF still passes.
TEST(MovableLayoutTest, ACopyOfAtLeast0x8000PixelsIsRefused) {
    EXPECT_NO_THROW(MovableObject::CheckCopySize(QSize(0x7FFF, 0x7FFF)));
    for (const QSize size : {QSize(10, 0x8000), QSize(0x8000, 10)}) {
        try {
            MovableObject::CheckCopySize(size);
            ADD_FAILURE() << size.width() << " x " << size.height() << " passed";
        } catch (const KelException& e) {
            EXPECT_EQ(std::string(e.GetAsText().c_str()),
                      "GDI Error: FullExtents {" + std::to_string(size.height()) + ", " + std::to_string(size.width()) +
                          "} of this Graphic are above the Tarkel limit of 0x8000 rows and 0x8000 colums; consider "
                          "tiling");
        }
    }
}

} // namespace
} // namespace kel::test
