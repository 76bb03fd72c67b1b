// The pictures of the carets that follow a drag, and their drawing by inversion.
#include "viewer/scene/CaretShapes.h"

#include <QImage>

#include <gtest/gtest.h>

namespace kel {
namespace {

/// The number of pixels that the region covers.
int Area(const QRegion& region) {
    int area = 0;
    for (const QRect& r : region)
        area += r.width() * r.height();
    return area;
}

TEST(CaretShapesTest, ARubberBandRunsFromItsStartAsTheTopLeftCorner) {
    EXPECT_EQ(RectCaretRegion({10, 10}, {20, 20}), QRegion(QRect(10, 10, 10, 10)));
    // Dragged to the left, upwards, or both: the band is empty and nothing shows.
    EXPECT_TRUE(RectCaretRegion({10, 10}, {5, 20}).isEmpty());
    EXPECT_TRUE(RectCaretRegion({10, 20}, {20, 10}).isEmpty());
    EXPECT_TRUE(RectCaretRegion({20, 20}, {10, 10}).isEmpty());
    EXPECT_TRUE(RectCaretRegion({10, 10}, {10, 30}).isEmpty()) << "no width, nothing to show";
}

TEST(CaretShapesTest, TheFrameOfAMovedObjectFollowsTheDrag) {
    struct Case {
        QRect object;
        QPoint start, end;
        QRect moved;
        int area;
    };
    const Case cases[] = {
        {QRect(0, 0, 4, 10), {0, 0}, {3, 1}, QRect(3, 1, 4, 10), 40}, // narrow: the whole rectangle
        {QRect(0, 0, 5, 5), {0, 0}, {1, 0}, QRect(1, 0, 5, 5), 24},   // a frame of 2 around a hole of 1
        {QRect(10, 10, 50, 20), {5, 5}, {25, 5}, QRect(30, 10, 50, 20), 50 * 20 - 46 * 16},
    };
    for (const Case& c : cases) {
        const QRegion frame = FrameCaretRegion(c.object, c.start, c.end);
        EXPECT_EQ(frame.boundingRect(), c.moved) << c.object.width() << "x" << c.object.height();
        EXPECT_EQ(Area(frame), c.area) << c.object.width() << "x" << c.object.height();
    }
    EXPECT_TRUE(FrameCaretRegion(QRect(0, 0, 50, 20), {7, 7}, {7, 7}).isEmpty()) << "before the mouse moved";
}

TEST(CaretShapesTest, ACircleCaretRunsThroughTheMouse) {
    EXPECT_EQ(CircleCaretRegion({0, 0}, {3, 4}).boundingRect(), QRect(-5, -5, 11, 11));
    EXPECT_EQ(CircleCaretRegion({0, 0}, {1, 1}).boundingRect(), QRect(-1, -1, 3, 3));
    EXPECT_TRUE(CircleCaretRegion({4, 4}, {4, 4}).isEmpty());
}

TEST(CaretShapesTest, TheZoomCaretShowsWhatComesIntoViewBesideTheDrag) {
    // A square drag on a window twice as wide as high: the zoom shows as much again on either side.
    const QRect window(0, 0, 400, 200);
    const QRegion roi = RoiCaretRegion({150, 50}, {250, 150}, window);
    EXPECT_TRUE(roi.contains(QPoint(110, 100))) << "left of the drag";
    EXPECT_TRUE(roi.contains(QPoint(290, 100))) << "right of the drag";
    EXPECT_FALSE(roi.contains(QPoint(200, 100))) << "the drag itself is left as it is";
    EXPECT_FALSE(roi.contains(QPoint(40, 100))) << "beyond what will be in view";
    EXPECT_FALSE(roi.contains(QPoint(200, 40))) << "the drag fills the height already";
    EXPECT_EQ(roi.boundingRect().width(), 200 + 2);
    // Without a drag there is nothing to show.
    EXPECT_TRUE(RoiCaretRegion({150, 50}, {150, 50}, window).isEmpty());
    // The same square dragged from its bottom right corner has no band of its own: the whole area that will come
    // into view is inverted, the square included.
    const QRegion back = RoiCaretRegion({250, 150}, {150, 50}, window);
    EXPECT_EQ(back, QRegion(QRect(QPoint(99, 49), QPoint(300, 150))));
    EXPECT_TRUE(back.contains(QPoint(200, 100)));
}

TEST(CaretShapesTest, InvertingTwiceLeavesThePicture) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    const QImage before = image.copy();
    const QRegion caret = FrameCaretRegion(QRect(5, 5, 20, 15), {0, 0}, {3, 2});
    {
        QPainter p(&image);
        InvertRegion(p, caret);
    }
    EXPECT_EQ(image.pixelColor(8, 7), QColor(255 - 30, 255 - 120, 255 - 200)) << "on the frame";
    EXPECT_EQ(image.pixelColor(15, 15), QColor(30, 120, 200)) << "inside the frame";
    {
        QPainter p(&image);
        InvertRegion(p, caret);
    }
    EXPECT_EQ(image, before);
}

} // namespace
} // namespace kel
