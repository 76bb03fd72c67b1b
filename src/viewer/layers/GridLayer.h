// A layer of grid cells, classified into colours or holding colours themselves.
#pragma once

#include "viewer/layers/GraphicLayer.h"
#include "viewer/themes/IndexCollector.h"

#include <functional>
#include <memory>

namespace kel {

class GridSelectionCache;
class ViewPort;

class GridLayer : public GraphicLayer {
public:
    /// The attribute's domain is a grid: a unit of points with a range. With an index grid the layer is an indirect
    /// grid: the attribute is defined per entity, and each cell of the index grid holds the entity it shows.
    GridLayer(GraphicObject* owner, const AbstrDataItem* themeAttr, const AbstrDataItem* indexGrid = nullptr);

    LayerKind GetKind() const override { return LayerKind::Grid; }
    WorldRect GetWorldExtent() const override;
    const AbstrUnit* GetWorldCrdUnit() const override;
    bool Draw(GraphDrawer& drawer) override;
    /// The entries of every layer, then the editing entries of an active grid of bytes.
    void FillMenu(MenuData& menu) override;
    /// The entries of every layer, then "Zoom &1 Grid to 1 Pixel".
    void FillLayerMenu(MenuData& menu) override;

    /// The cell at a world point, or nothing outside the grid.
    std::optional<IPoint> CellAt(DPoint world) const;
    /// The cell at a world point counted from the grid's first cell, also beside the grid (rows above it and
    /// columns left of it are negative); nothing only where the count leaves the 32-bit range.
    std::optional<IPoint> CellUnder(DPoint world) const;
    /// The world size of one cell (rows, cols), positive.
    DPoint CellSize() const;
    /// The cell of a direct grid with a margin of pixels; the whole layer when entities cover many cells.
    void InvalidateFeature(SizeT element) override;
    /// Pixels around a cell drawn again with it: room for its border and focus outline.
    static constexpr int c_CellInvalidationMargin = 14;
    /// The margin of the focus outline on every side, so that a zoom to the grid leaves room for the outline of a
    /// cell at its edge.
    QMargins GetBorderPixelExtents(double magnification) const override;
    /// The element of the grid domain at a world point, counted row by row; nothing outside the grid.
    std::optional<SizeT> CellIndexAt(DPoint world) const;
    /// The entity that the cell at a world point shows: the cell itself, or for an indirect grid the entity of
    /// its index; nothing outside the grid or where the index is undefined.
    std::optional<UInt32> EntityAt(DPoint world) const;

    // The identify tool: the entity at the point becomes the focus element of the entities' unit.
    bool SetFocusAt(DPoint world, double tolerance) override;
    bool ClearFocus() override;
    QString InfoAt(DPoint world, double tolerance) override;
    std::optional<UInt32> GetFocusElement() const override;
    const AbstrDataItem* GetSharedSelection() const override { return GetSelectionAttr(false); }
    /// The focus item of the cells, or of the entities of an indirect grid; none before the first focus.
    AbstrDataItem* GetFocusItem(bool create) const;

    /// Rows of image pixels drawn between two checks for giving way.
    static constexpr int c_StripHeight = 32;
    /// The hatched margin around the cells of the focus element, in device pixels.
    static constexpr int c_FocusMargin = 12;

    // Cell selection and editing. A grid is editable when it holds UInt8 values in one tile that no rule
    // calculates; with a paint value set as well the selection tools paint the covered cells instead of selecting
    // them.
    bool IsEditable() const;
    /// Whether the selection tools paint: the grid is editable and has a paint value.
    bool Paints() const;
    /// The value that painting writes: the focus element of the values unit in this view, which a table or the
    /// legend of that unit sets. None without a focus element, for a default unit or beyond the UInt8 values.
    std::optional<UInt8> GetPaintValue() const;
    /// The paint value as its unit shows it, by its label where the unit has labels; the text of the undefined
    /// value without a paint value.
    QString PaintValueText() const;
    /// Sets that focus element; nothing for a default unit.
    void SetPaintValue(std::optional<UInt8> value);
    bool SelectPoint(DPoint world, double tolerance, UInt32 eventFlags) override;
    bool SelectRect(const WorldRect& rect, UInt32 eventFlags) override;
    bool SelectCircle(DPoint centre, double radius, UInt32 eventFlags) override;
    bool SelectPolygon(const std::vector<DPoint>& ring, UInt32 eventFlags) override;
    bool SelectAll(bool all) override;
    WorldRect GetSelectionExtent() const override;
    bool SelectDistrict(DPoint world, UInt32 eventFlags) override;
    bool OnCommand(ToolButtonID id) override;
    /// The grid commands cut, copy, paste in place, paste and place and fill need the UInt8 values of the active
    /// theme, and all but copy a grid that is not calculated.
    void CheckEditCommand(ToolButtonID id) const;
    /// The selection over the cells, or over the entities of an indirect grid.
    AbstrDataItem* GetSelectionAttr(bool create) const;
    /// The grid of entity indices of an indirect grid; null for a direct one.
    const AbstrDataItem* GetIndexGrid() const { return m_IndexGrid; }

    /// The values of the selected cells as a clipboard block: a header of five 32-bit numbers (length, first
    /// row, first column, end row, end column) and a byte per cell of the selection's bounding rectangle, 255
    /// where a cell is not selected. False when nothing is selected.
    bool CopySelectedCells() const;
    /// Writes the cells of a clipboard block at its own place, or with its first cell at `at`; cells of 255
    /// are left alone. A block whose length or rectangle does not fit is refused with an error.
    bool PasteCells(std::optional<IPoint> at = std::nullopt);
    /// The paste tool's cells: the clipboard block is taken when the tool starts (false without one), follows the
    /// mouse with its first cell at the cell under it (none: off the grid, then it is not drawn), is drawn there
    /// over the grid's own cells, and is written where it is.
    bool StartPaste();
    void MovePaste(std::optional<IPoint> at);
    bool PasteCarried();
    void EndPaste();
    /// Writes the paint value into the selected cells.
    bool FillSelectedCells();
    /// A hidden layer shows no selected cells.
    void OnVisibilityChanged() override;

    /// The private clipboard format of grid cells.
    static constexpr const char* c_CellsMimeType = "application/x-tarkel-grid-cells";

private:
    /// Takes the view port's area of the selected cells when there is a selection to show, or lets it go. Cells of
    /// a tiled grid are not numbered as the selection numbers them, so those show none.
    void FollowSelection(bool visible);
    /// After a change of the selection: the area of the selected cells is worked out again at once, or, before the
    /// first drawing that shows the selection, the layer is drawn again.
    void ShowSelectionChange();
    void ShowSharedSelectionChange() override { ShowSelectionChange(); }
    /// The editing entries of an active grid of UInt8 values: the district at the menu's point, filling, copying
    /// and pasting cells.
    void FillEditMenu(MenuData& menu, ViewPort* port);
    const AbstrUnit* GridUnit() const;
    /// The entity of each cell of an indirect grid, shared while the index grid stays as it is; none for a direct
    /// grid.
    std::shared_ptr<const IndexCollector> EntityIndex() const;
    /// Frames the cells of the focus element while the layer is active, with a hatched margin around them.
    void DrawFocus(GraphDrawer& drawer) const;
    void DrawCellBorders(GraphDrawer& drawer) const;
    /// The unit whose elements are selected and focused: the grid's, or the entities of an indirect grid.
    const AbstrUnit* EntityUnit() const;
    /// The cells of the covered rectangle whose centres pass the test, as element indices.
    std::vector<SizeT> CellsWhere(const IRect& covered, const std::function<bool(DPoint)>& inside) const;
    /// The cells that the world rectangle, rounded half up to whole cells, holds: rows and columns counted from the
    /// grid's first cell, the ends exclusive; empty when it holds none. A shape whose bounding rectangle holds none
    /// leaves the selection and the cells as they are.
    IRect CoveredCells(const WorldRect& bounds) const;
    static bool IsEmptyCells(const IRect& cells) {
        return cells.first.first >= cells.second.first || cells.first.second >= cells.second.second;
    }
    bool SelectOrPaint(const std::vector<SizeT>& cells, UInt32 eventFlags);
    void PaintCells(const std::vector<SizeT>& cells, UInt8 value);
    /// Writes values at data positions of the grid's one tile and stores them where the grid is read from. Values
    /// that the storage does not take are taken back before the refusal passes on: the cells would show what the
    /// file does not hold, and the item, failed by the write, would take later edits without writing them.
    void WriteCells(std::vector<std::pair<SizeT, UInt8>> writes);
    /// The cells as elements of the selection: themselves, or the distinct entities they show.
    std::vector<SizeT> SelectionElements(const std::vector<SizeT>& cells) const;
    /// Whether each cell is selected.
    std::vector<bool> SelectedCells() const;

    /// The cells of a clipboard block, row by row, 255 where the block has none; and where they lie while the paste
    /// tool carries them.
    struct CarriedCells {
        QByteArray block;
        Int32 rows = 0, cols = 0;
        std::optional<IPoint> at;
    };
    /// The checked block on the clipboard: its rows and columns and its first cell where it was copied; none
    /// without one.
    std::optional<std::pair<QByteArray, IRect>> ClipboardBlock() const;
    /// Queues the area of the carried cells for drawing.
    void InvalidateCarried();
    void DrawCarried(GraphDrawer& drawer) const;

    const AbstrDataItem* m_IndexGrid = nullptr;
    std::shared_ptr<GridSelectionCache> m_SelectionCache;
    std::unique_ptr<CarriedCells> m_Carried;
};

} // namespace kel
