// A model of grids and features for the viewer tests, a host widget that passes its events to a view, and the
// Qt application on the offscreen platform.
#pragma once

#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "core/platform/Environment.h"
#include "support/SourceFolder.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitProjection.h"
#include "viewer/api/ViewerApi.h"
#include "viewer/scene/DataView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QResizeEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <vector>

namespace kel::test {

/// The one application object of the test program, made on first use. It lives until the process ends: Qt's
/// own statics are gone by the time static destructors would delete it.
inline QApplication& TestApplication() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_KelViewer";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        return a;
    }();
    return *app;
}

/// Input waits at every question while it lives, so that a drawing gives way wherever it checks once it made
/// progress.
class WaitingInput {
public:
    WaitingInput() { SetWaitingMessagesHook(&AlwaysWaiting); }
    ~WaitingInput() { SetWaitingMessagesHook(nullptr); }
    WaitingInput(const WaitingInput&) = delete;
    WaitingInput& operator=(const WaitingInput&) = delete;

private:
    static bool AlwaysWaiting() { return true; }
};

/// The host's frame control: every event goes to the view first.
class HostWidget : public QWidget {
public:
    explicit HostWidget(KEL_DataView* view, QSize size) : m_View(view) {
        setAttribute(Qt::WA_DontShowOnScreen);
        resize(size);
        show();
    }
    bool event(QEvent* e) override {
        intptr_t result = 0;
        if (m_View && VWR_DataView_DispatchMessage(m_View, this, KEL_VWR_MSG_EVENT, uintptr_t(e), 0, &result))
            return true;
        return QWidget::event(e);
    }
    KEL_DataView* m_View;
};

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        m_Root = TreeItem::CreateConfigRoot(TokenID("vwrRoot"));
        m_World = Unit<DPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrWorld"));
        m_Context = m_Root->CreateItem(TokenID("vwrViewContext"));
        // Expressions that the viewer makes, such as the entity of each feature, find the items by their full
        // names and are rewritten by the rules file.
        UseSourceRulesFile();
        SetSessionRoot(m_Root.get());
    }
    void TearDown() override {
        SetSessionRoot(nullptr);
        m_Hosts.clear();
        for (KEL_DataView* v : m_Views)
            VWR_DataView_Destroy(v);
        m_Root->EnableAutoDelete();
        m_Root.reset();
    }

    /// A grid unit of rows x cols cells, cell (0, 0) at world (top, left) with square cells of `cell` world
    /// units, rows running south.
    AbstrUnit* GridUnit(const char* name, Int32 rows, Int32 cols, double top = 100, double left = 0, double cell = 1) {
        AbstrUnit* unit = Unit<SPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name));
        unit->SetRangeAsIPoint(0, 0, rows, cols);
        SharedPtr<UnitProjection> proj = new UnitProjection(m_World, DPoint(top, left), DPoint(-cell, cell));
        unit->SetProjection(proj.get());
        return unit;
    }
    AbstrUnit* Domain(const char* name, SizeT n) {
        auto* unit =
            static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        unit->SetCount(n);
        return unit;
    }
    template <typename T>
    AbstrDataItem* Attr(const char* name, const AbstrUnit* domain, const std::vector<T>& values,
                        const AbstrUnit* valuesUnit = nullptr, ValueComposition vc = VC_Single) {
        if (!valuesUnit)
            valuesUnit = Unit<typename array_traits<T>::values_type>::GetStaticClass()->CreateDefault();
        AbstrDataItem* item = CreateDataItem(m_Root.get(), TokenID(name), domain, valuesUnit, vc);
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        auto* array = debug_valcast<T>(lock.operator->());
        for (SizeT i = 0; i < SizeT(values.size()); ++i)
            array->SetIndexedValue(i, values[i]);
        lock.Commit();
        return item;
    }
    /// Points and polygons in world coordinates.
    AbstrDataItem* Points(const char* name, const AbstrUnit* domain, const std::vector<DPoint>& pts) {
        return Attr<DPoint>(name, domain, pts, m_World);
    }
    AbstrDataItem* Polygons(const char* name, const AbstrUnit* domain, const std::vector<DPolygon>& polys) {
        return Attr<DPolygon>(name, domain, polys, m_World, VC_Polygon);
    }
    /// Makes the geometry the map of its domain, as a model declares it: the domain's DialogType is "map" and its
    /// DialogData names the geometry. Answers the geometry.
    static AbstrDataItem* Mapped(AbstrDataItem* geometry) {
        auto* domain = const_cast<AbstrUnit*>(geometry->GetAbstrDomainUnit());
        TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(domain, "map");
        TreeItem::GetStaticClass()
            ->FindPropDef(TokenID("DialogData"))
            ->SetValueAsCharArray(domain, geometry->GetFullName().GetStr());
        return geometry;
    }
    /// A square as a closed ring: its last point is its first again, so that its outline runs along all four sides.
    static DPolygon Square(double row, double col, double size) {
        return {{row, col}, {row, col + size}, {row + size, col + size}, {row + size, col}, {row, col}};
    }

    /// A map view in a host widget of the size.
    KEL_DataView* MapView(QSize size = {400, 360}) { return OpenView(m_Context, KEL_VWR_STYLE_MAP, size); }
    /// A view of the style in a host widget of the size; `store` writes its settings, else it loads them.
    KEL_DataView* OpenView(TreeItem* context, UInt32 style, QSize size, bool store = true) {
        KEL_DataView* view = VWR_DataView_Create(context, style, store ? 1 : 0);
        EXPECT_NE(view, nullptr);
        m_Views.push_back(view);
        m_Hosts.push_back(std::make_unique<HostWidget>(view, size));
        QResizeEvent resize(size, QSize());
        Host(view)->event(&resize);
        return view;
    }
    HostWidget* Host(KEL_DataView* view) {
        for (auto& h : m_Hosts)
            if (h->m_View == view)
                return h.get();
        return nullptr;
    }
    /// Updates until everything is drawn; answers the number of passes.
    static int DrawAll(KEL_DataView* view, int maxPasses = 100000) {
        int passes = 1;
        while (!VWR_DataView_Update(view) && passes < maxPasses)
            ++passes;
        return passes;
    }
    static QColor Pixel(KEL_DataView* view, int x, int y) { return view->GetImage().pixelColor(x, y); }
    /// A path below "viewer-output" in the working folder, the build's own: other builds run at the same time.
    static QString OutputPath(const QString& name) {
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("viewer-output/") + name);
        QDir().mkpath(QFileInfo(path).path());
        return path;
    }
    /// Pictures to look at: viewer-output/<name>.png.
    static void SavePicture(KEL_DataView* view, const char* name) {
        view->GetImage().save(OutputPath(QString::fromUtf8(name) + ".png"));
    }

    SharedPtr<TreeItem> m_Root;
    AbstrUnit* m_World = nullptr;
    TreeItem* m_Context = nullptr;
    std::vector<KEL_DataView*> m_Views;
    std::vector<std::unique_ptr<HostWidget>> m_Hosts;
};

} // namespace kel::test
