// One drawing pass over the scene graph, or a branch of it, into an image.
#pragma once

#include "tree/units/UnitProjection.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

namespace kel {

class DrawRegionStack;
class GraphicObject;

/// Draws the objects that meet its region, in order, the entries of a container after the container itself.
/// With a region stack it gives way when asked and resumes where it stopped; without one it draws everything.
class GraphDrawer {
public:
    /// `origin` is the device point that lands on pixel (0, 0) of the image.
    GraphDrawer(QImage& image, const QRegion& region, DrawRegionStack* stack, QPoint origin = {});

    /// True when the pass gave way.
    bool DrawObject(GraphicObject& object);

    QPainter& Painter() { return m_Painter; }
    QImage& Image() { return m_Image; }
    const QRegion& Region() const { return m_Region; }
    DrawRegionStack* Stack() const { return m_Stack; }
    QPoint Origin() const { return m_Origin; }

    /// World (row, col) to device (y, x), as set by the view port being drawn.
    const Transformation<double>& WorldToDevice() const { return m_WorldToDevice; }
    void SetWorldToDevice(const Transformation<double>& t) { m_WorldToDevice = t; }

    /// The device area that layers fill: the view port being drawn, or the whole image of an export.
    const QRect& LayerArea() const { return m_LayerArea; }
    void SetLayerArea(const QRect& area) { m_LayerArea = area; }
    /// Where the hatch patterns of the layers start, as set by the view port being drawn.
    QPoint BrushOrigin() const { return m_BrushOrigin; }
    void SetBrushOrigin(QPoint origin) { m_BrushOrigin = origin; }
    /// An export draws every visible object into its image, wherever the objects lie on screen.
    bool IsExport() const { return m_Export; }
    void SetExport() { m_Export = true; }
    /// Device pixels per screen pixel: 1 on screen, finer in an export. Sizes meant in screen pixels, and the
    /// scale limits of layers, are taken by this factor.
    double SubPixelFactor() const { return m_SubPixelFactor; }
    void SetSubPixelFactor(double factor) { m_SubPixelFactor = factor; }

private:
    /// The object's background and its own drawing, without its entries; true when it gave way.
    bool DrawItself(GraphicObject& object, const QRect& rect);

    QImage& m_Image;
    QRegion m_Region;
    DrawRegionStack* m_Stack;
    QPoint m_Origin;
    QPainter m_Painter;
    Transformation<double> m_WorldToDevice;
    QRect m_LayerArea;
    QPoint m_BrushOrigin;
    bool m_Export = false;
    double m_SubPixelFactor = 1;
};

} // namespace kel
