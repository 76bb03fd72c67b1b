#include "viewer/map/ExportInfo.h"

#include "core/errors/ContextHandle.h"
#include "core/objects/ValueClass.h"
#include "core/platform/FileSystem.h"
#include "core/platform/PathNames.h"
#include "core/streams/SafeFileWriter.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/GraphDrawer.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kel {
namespace {

bool IsRelativelyClose(double a, double b) {
    return std::abs(a / b - 1) < 0.0001;
}

bool IsDefined(DPoint p) {
    return p.first != -9999 || p.second != -9999;
}

QString FullFileNameBase(TreeItem* context, const TreeItem* settings) {
    SharedStr dir = ReadParam<SharedStr>(context, "DirName", SharedStr("%localDataProjDir%"));
    dir = AbstrStorageManager::GetFullStorageName(settings, dir);
    SharedStr base =
        ReadParam<SharedStr>(settings, "FileNameBase", MakeFileName(context->GetFullNameAsSpelt().c_str()));
    SharedStr full = ReadParam<SharedStr>(settings, "FullFileNameBase", DelimitedConcat(dir.c_str(), base.c_str()));
    return QString::fromUtf8(AbstrStorageManager::GetFullStorageName(settings, full).c_str());
}

/// An export setting in the number type that the model gave it: a DPI of UInt32 300 or a DotSize of Float32 points
/// means what it says. A setting that holds no single number (or point, for a point setting) is not given.
template <typename T>
T ReadSetting(const TreeItem* settings, const char* name, T fallback) {
    if (std::optional<T> exact = ReadParam<T>(settings, name))
        return *exact;
    const TreeItem* sub = settings->GetSubTreeItemByID(TokenID(name));
    if (!sub || !sub->IsDataItem())
        return fallback;
    const auto* data = static_cast<const AbstrDataItem*>(sub);
    const ValueClass* type = data->GetAbstrValuesUnit()->GetValueType();
    // Points of any coordinate type are no numbers to the value classes, but each has two numeric fields.
    const bool fits =
        std::is_arithmetic_v<T> ? type && type->IsNumeric() && type->GetNrDims() == 1 : type && type->GetNrDims() == 2;
    if (!fits || data->GetValueComposition() != VC_Single || data->GetAbstrDomainUnit()->GetCount() != 1)
        return fallback;
    InterestPtr<const AbstrDataItem> interest(data);
    PreparedDataReadLock lock(data, true);
    const AbstrDataObject* values = data->GetRefObj();
    // A whole number that the setting's type cannot hold, or no number, is refused by the setting's name: converted,
    // it would stand for another count, a negative one say.
    auto checked = [&]<typename F>(Float64 v, F) {
        if constexpr (std::is_integral_v<F>)
            if (!(v >= Float64(std::numeric_limits<F>::lowest()) && v <= Float64(std::numeric_limits<F>::max())))
                settings->throwItemErrorF("%s is out of range", name);
        return F(v);
    };
    if constexpr (std::is_arithmetic_v<T>) {
        return checked(values->GetValueAsFloat64(0), T());
    } else {
        using F = typename T::field_type;
        const DPoint v = values->GetValueAsDPoint(0);
        return T(checked(v.first, F()), checked(v.second, F()));
    }
}

} // namespace

UInt32 ChooseTileSize(UInt32 max, UInt32 n) {
    if (n <= max)
        return n;
    UInt32 best = max;
    UInt32 bestWaste = 0xFFFFFFFF;
    for (UInt32 k = max; k >= std::max<UInt32>(1, max / 2); --k) {
        if (n % k == 0)
            return k;
        UInt32 waste = k - n % k;
        if (waste < bestWaste) {
            bestWaste = waste;
            best = k;
        }
        if (k == 1)
            break;
    }
    return best;
}

ExportInfo ExportInfo::Compute(const ViewPort& port) {
    ExportInfo info;
    TreeItem* context = port.GetContext();
    if (!context || !port.HasROI())
        return info;
    const TreeItem* found = context->GetSubTreeItemByID(TokenID("ExportSettings"));
    const TreeItem* e = found ? found : context;
    const WorldRect r = port.GetROI();
    info.fullFileNameBase = FullFileNameBase(context, e);

    const UInt32 n = ReadSetting<UInt32>(e, "NrSubDotsPerDot", 2);
    const IPoint nn = ReadSetting<IPoint>(e, "NrSubDotsPerDot", IPoint(Int32(n), Int32(n)));
    const double dpi = ReadSetting<Float64>(e, "DPI", 600);
    const DPoint d = ReadSetting<DPoint>(e, "DotSize", DPoint(0.0254 / dpi, 0.0254 / dpi));
    const double pixelSize = ReadSetting<Float64>(e, "PixelSize", 0.0002);
    const double viewFactor = ReadSetting<Float64>(e, "ViewFactor", 1);
    // A zero count or size in either direction makes the ratio 0 or undefined, so it fails as non-square; what
    // passes with negative numbers is refused after.
    if (!IsRelativelyClose(nn.first * d.second, nn.second * d.first))
        e->throwItemError("NrSubDotsPerDot and DotSize imply non-square SubDots which isn't supported");
    if (nn.first <= 0 || nn.second <= 0 || !(d.first > 0) || !(d.second > 0))
        e->throwItemError("NrSubDotsPerDot and DotSize must be positive");
    info.nrSubDotsPerDot = nn;
    info.subDotsPerPixel = Float32(nn.first / d.first * (viewFactor * pixelSize));

    DPoint paper = ReadSetting<DPoint>(e, "PaperSize", DPoint(-9999, -9999));
    double s = ReadSetting<Float64>(e, "Scale", -9999);
    DPoint w = ReadSetting<DPoint>(e, "DotWorldSize", DPoint(-9999, -9999));
    const bool hasScale = s != -9999;
    if (hasScale && !(s > 0 && std::isfinite(s)))
        e->throwItemError("The Scale of an export must be positive");
    if (hasScale && IsDefined(w)) {
        if (IsRelativelyClose(w.first * s, d.first) && IsRelativelyClose(w.second * s, d.second))
            w = DPoint(-9999, -9999);
        else
            e->throwItemError("Scale and DotWorldSize are incompatible with the assumed or specified dotSize; "
                              "remove one of the two");
    }
    DPoint z(r.second.first - r.first.first, r.second.second - r.first.second);
    if (!IsDefined(paper)) {
        if (hasScale)
            paper = DPoint(z.first * s, z.second * s);
        else if (IsDefined(w))
            paper = DPoint(z.first * d.first / w.first, z.second * d.second / w.second);
        else {
            const QSize size = port.GetSize();
            paper = DPoint(size.height() * pixelSize, size.width() * pixelSize);
        }
    } else if (hasScale)
        z = DPoint(paper.first / s, paper.second / s);
    else if (IsDefined(w))
        z = DPoint(paper.first * w.first / d.first, paper.second * w.second / d.second);
    if (!(paper.first > 0) || !(paper.second > 0) || !(z.first > 0) || !(z.second > 0))
        e->throwItemError("An export needs a region and a paper size that are not empty");

    const IPoint m = ReadSetting<IPoint>(e, "MaxNrSubDotsPerTile", IPoint(2048, 2048));
    const IPoint perTileMax(m.first / nn.first, m.second / nn.second);
    if (perTileMax.first <= 0 || perTileMax.second <= 0)
        e->throwItemError("MaxNrSubDotsPerTile is too small for one dot of NrSubDotsPerDot sub-dots");
    const double ndRow = std::ceil(paper.first / d.first), ndCol = std::ceil(paper.second / d.second);
    if (ndRow >= 0x7FFFFFFF || ndCol >= 0x7FFFFFFF)
        e->throwItemError("The export would have too many dots");
    const UInt32 nd[2] = {UInt32(ndRow), UInt32(ndCol)};
    info.nrDotsPerTile = IPoint(Int32(ChooseTileSize(UInt32(perTileMax.first), nd[0])),
                                Int32(ChooseTileSize(UInt32(perTileMax.second), nd[1])));
    info.nrTiles = IPoint(Int32((nd[0] - 1) / UInt32(info.nrDotsPerTile.first) + 1),
                          Int32((nd[1] - 1) / UInt32(info.nrDotsPerTile.second) + 1));
    const DPoint total(double(info.nrTiles.first) * info.nrDotsPerTile.first,
                       double(info.nrTiles.second) * info.nrDotsPerTile.second);
    paper = DPoint(total.first * d.first, total.second * d.second);
    if (!IsDefined(w)) {
        if (!hasScale)
            s = std::min(paper.first / z.first, paper.second / z.second);
        w = DPoint(d.first / s, d.second / s);
    }
    // The exported world size is kept exactly, also below one world unit.
    z = DPoint(total.first * w.first, total.second * w.second);
    const DPoint centre(0.5 * (r.first.first + r.second.first), 0.5 * (r.first.second + r.second.second));
    info.roi = {{centre.first - 0.5 * z.first, centre.second - 0.5 * z.second},
                {centre.first + 0.5 * z.first, centre.second + 0.5 * z.second}};
    return info;
}

namespace {

/// The first layer that shows, in the set or in a group of it that shows, and could not be drawn.
const GraphicLayer* FailedShownLayer(const LayerSet& set) {
    for (SizeT i = 0; i != set.NrEntries(); ++i) {
        if (const LayerSet* group = set.GetGroup(i)) {
            if (const GraphicLayer* failed = group->IsVisible() ? FailedShownLayer(*group) : nullptr)
                return failed;
        } else if (const GraphicLayer* layer = set.GetLayer(i);
                   layer && layer->IsVisible() && !layer->FailReason().isEmpty())
            return layer;
    }
    return nullptr;
}

/// The tiles have no legend that would show a failed layer: a map that lacks one is not written as if it were
/// whole.
void RefuseWithFailedLayer(const ViewPort& port) {
    const GraphicLayer* failed = FailedShownLayer(port.GetLayerSet());
    if (!failed)
        return;
    static constexpr const char* c_Format = "The map is not exported, as its layer %s could not be drawn:\n%s";
    const QByteArray caption = failed->GetCaption().toUtf8(), reason = failed->FailReason().toUtf8();
    // A map brought back from a view item without settings of its port has no item to name.
    if (TreeItem* context = port.GetContext())
        context->throwItemErrorF(c_Format, caption.constData(), reason.constData());
    throwErrorF("ViewPort", c_Format, caption.constData(), reason.constData());
}

/// An export that would write no tile is refused, so that it is not taken for one that was written: a map brought
/// back from a view item that keeps no settings of its port has nothing to take its export settings and file
/// names from, and a map that shows no region yet has nothing to draw.
void RefuseWithoutTiles(const ViewPort& port) {
    TreeItem* context = port.GetContext();
    if (!context)
        throwErrorF("ViewPort", "The map is not exported, as its view keeps no settings of its own to take the "
                                "export settings and file names from");
    if (!port.HasROI())
        context->throwItemError("An export needs a region and a paper size that are not empty");
}

/// The tiles of one export, each written to a working file beside its name first. Only when every tile is
/// written do they take the place of the tiles that were there: an export that fails at a later tile leaves none
/// of its own, so that no set of tiles looks whole that is not, and a set of an earlier export stays as it was.
class PendingTiles {
public:
    PendingTiles() = default;
    PendingTiles(const PendingTiles&) = delete;
    PendingTiles& operator=(const PendingTiles&) = delete;
    ~PendingTiles() {
        for (const auto& [name, working] : m_Tiles)
            QFile::remove(working);
    }
    /// Writes the tile to its working file; false when it cannot be written whole.
    bool Write(const QString& name, const QImage& tile) {
        const QString working = name + QString::fromUtf8(ProcessFileMark().c_str()) + QStringLiteral(".tmp");
        QSaveFile file(working);
        if (!file.open(QIODevice::WriteOnly) || !tile.save(&file, "BMP") || !file.commit()) {
            QFile::remove(working);
            return false;
        }
        m_Tiles.emplace_back(name, working);
        return true;
    }
    /// Moves the tiles to their names, each replacing the old tile at once; the name of a tile that cannot be moved.
    QString Commit() {
        for (auto it = m_Tiles.begin(); it != m_Tiles.end(); it = m_Tiles.erase(it)) {
            std::error_code error;
            std::filesystem::rename(it->second.toStdString(), it->first.toStdString(), error);
            if (error)
                return it->first;
        }
        return {};
    }

private:
    std::vector<std::pair<QString, QString>> m_Tiles; // name and working file
};

} // namespace

void ExportFullContents(ViewPort& port) {
    FixedContextHandle context("while Exporting full ViewPort contents");
    RefuseWithFailedLayer(port);
    RefuseWithoutTiles(port);
    const ExportInfo info = ExportInfo::Compute(port);
    const Int32 rows = info.nrTiles.first, cols = info.nrTiles.second;
    const QSize subDots(info.nrDotsPerTile.second * info.nrSubDotsPerDot.second,
                        info.nrDotsPerTile.first * info.nrSubDotsPerDot.first);
    PendingTiles tiles;
    // The file names count the tiles from the top of the map.
    const bool rowsRunDown = port.RowsRunDown();
    for (Int32 i = 0; i < rows; ++i)
        for (Int32 j = 0; j < cols; ++j) {
            // Each tile takes its exact share of the region; row 0 is the lowest band.
            const WorldRect& r = info.roi;
            const WorldRect tile{{((rows - i) * r.first.first + i * r.second.first) / rows,
                                  ((cols - j) * r.first.second + j * r.second.second) / cols},
                                 {((rows - i - 1) * r.first.first + (i + 1) * r.second.first) / rows,
                                  ((cols - j - 1) * r.first.second + (j + 1) * r.second.second) / cols}};
            QImage image(subDots, QImage::Format_RGB32);
            image.fill(Qt::white);
            port.DrawWorldRect(image, tile, info.subDotsPerPixel);
            RefuseWithFailedLayer(port);
            // The tile as drawn, every sub-dot a pixel: the size that the user was told.
            const QImage out = image.convertToFormat(QImage::Format_RGB888);
            const QString name =
                QStringLiteral("%1_%2_%3.bmp").arg(info.fullFileNameBase).arg(rowsRunDown ? i : rows - 1 - i).arg(j);
            // A new file gets the folders that it lies in, as every file that the program writes.
            const SharedStr fileName(name.toUtf8().constData());
            GetWritePermission(fileName);
            // A folder, a device or a pipe of that name is not written over.
            if (QFileInfo::exists(name) && !QFileInfo(name).isFile())
                port.GetContext()->throwItemErrorF("Cannot Create %s: it is a folder, a device or a pipe",
                                                   fileName.c_str());
            if (!tiles.Write(name, out))
                port.GetContext()->throwItemErrorF("Cannot Create %s", fileName.c_str());
        }
    if (const QString failed = tiles.Commit(); !failed.isEmpty())
        port.GetContext()->throwItemErrorF("Cannot Create %s", failed.toUtf8().constData());
}

} // namespace kel
