// The tile export of a map at print resolution: its settings and the writing of the tiles.
#pragma once

#include "viewer/layers/GraphicLayer.h"

#include <QString>

namespace kel {

class TreeItem;
class ViewPort;

/// How a view port's region of interest is cut into bitmap tiles. All zero when nobody computed it.
struct ExportInfo {
    WorldRect roi{{0, 0}, {0, 0}};
    IPoint nrSubDotsPerDot{0, 0};
    IPoint nrDotsPerTile{0, 0};
    IPoint nrTiles{0, 0};
    Float32 subDotsPerPixel = 0;
    QString fullFileNameBase;

    /// From the settings in the sub-item "ExportSettings" of the port's context item (or that item itself),
    /// the port's region of interest and its size on screen.
    static ExportInfo Compute(const ViewPort& port);
};

/// Dots per tile along one axis: all n when they fit in `max`, else the size from max down to max / 2 that
/// wastes least of the last tile.
UInt32 ChooseTileSize(UInt32 max, UInt32 n);

/// Writes the tiles as 24-bit BMP files "<base>_<row>_<col>.bmp", row 0 at the top; a file that cannot be
/// written is an error.
void ExportFullContents(ViewPort& port);

} // namespace kel
