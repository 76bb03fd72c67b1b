// What the viewer registers when it is loaded: the classes of its carets, mouse tools, views, graphic objects and
// layers, so that a host walking the class tree, or looking a class up by the name that a view's settings store,
// finds them all before any view exists. Each class is a function-local static; this only asks for them.
#include "viewer/layers/ViewerClasses.h"

#include "viewer/layers/GraphicLayer.h"

#include <array>
#include <memory>
#include <unordered_map>

namespace kel {

namespace {

struct ClassEntry {
    const char* name;
    const char* base; ///< another entry before it, or null for a class directly below that of persistent objects
};

// Bases come before the classes derived from them; carets and mouse tools are no graphic objects. The layer classes
// hang below "ScalableObject" through GetGraphicLayerClass and are asked for below.
constexpr std::array c_Classes{
    ClassEntry{"GraphicObject", nullptr},
    ClassEntry{"ScalableObject", "GraphicObject"},
    ClassEntry{"Wrapper", "GraphicObject"},
    ClassEntry{"ScrollPort", "Wrapper"},
    ClassEntry{"ViewPort", "Wrapper"},
    ClassEntry{"ViewControl", "GraphicObject"},
    ClassEntry{"MapControl", "ViewControl"},
    ClassEntry{"TableViewControl", "ViewControl"},
    ClassEntry{"TableControl", "GraphicObject"},
    ClassEntry{"PaletteControl", "TableControl"},
    ClassEntry{"DataItemColumn", "GraphicObject"},
    ClassEntry{"TableHeaderControl", "GraphicObject"},
    ClassEntry{"ColumnHeaderControl", "GraphicObject"},
    ClassEntry{"TextControl", "GraphicObject"},
    ClassEntry{"LayerControl", "GraphicObject"},
    ClassEntry{"LayerControlSet", "GraphicObject"},
    ClassEntry{"LayerControlGroup", "LayerControl"},
    ClassEntry{"LayerSet", "ScalableObject"},
    ClassEntry{"GraphicGrid", "ScalableObject"},
    ClassEntry{"GraphicRect", "ScalableObject"},
    ClassEntry{"DataView", nullptr},
    ClassEntry{"GraphDataView", "DataView"},
    ClassEntry{"TableDataView", "DataView"},
    ClassEntry{"EditPaletteView", "DataView"},
    ClassEntry{"ItemSchemaView", "GraphDataView"},
    ClassEntry{"NeedleCaret", nullptr},
    ClassEntry{"DualPointCaret", nullptr},
    ClassEntry{"FocusCaret", nullptr},
    ClassEntry{"LineCaret", nullptr},
    ClassEntry{"PolygonCaret", nullptr},
    ClassEntry{"RectCaret", nullptr},
    ClassEntry{"MovableRectCaret", nullptr},
    ClassEntry{"BoundaryCaret", nullptr},
    ClassEntry{"RoiCaret", nullptr},
    ClassEntry{"CircleCaret", nullptr},
    ClassEntry{"DownArrowCaret", nullptr},
    ClassEntry{"PointCaretController", nullptr},
    ClassEntry{"DualPointController", nullptr},
    ClassEntry{"DualPointCaretController", nullptr},
    ClassEntry{"TieCursorController", nullptr},
    ClassEntry{"ZoomInController", nullptr},
    ClassEntry{"ZoomOutController", nullptr},
    ClassEntry{"PanController", nullptr},
    ClassEntry{"RectPanController", nullptr},
    ClassEntry{"InfoController", nullptr},
    ClassEntry{"SelectObjectController", nullptr},
    ClassEntry{"SelectRectController", nullptr},
    ClassEntry{"SelectCircleController", nullptr},
    ClassEntry{"SelectDistrictController", nullptr},
    ClassEntry{"DrawPolygonController", nullptr},
    ClassEntry{"ColumnSizerDragger", nullptr},
    ClassEntry{"ColumnHeaderDragger", nullptr},
    ClassEntry{"PasteGridController", nullptr},
};

using ClassMap = std::unordered_map<std::string_view, std::unique_ptr<VwrClass>>;

const ClassMap& Classes() {
    // Never destroyed: the classes derived from these, the layer classes among them, are function-local statics of
    // their own, and a class leaving the registry at the end of the process reads its base.
    static const ClassMap& classes = *[] {
        auto* made = new ClassMap;
        for (const ClassEntry& entry : c_Classes) {
            const Class* base = entry.base ? made->at(entry.base).get() : PersistentObject::GetStaticClass();
            made->emplace(entry.name, std::make_unique<VwrClass>(base, nullptr, TokenID(entry.name)));
        }
        return made;
    }();
    return classes;
}

bool RegisterViewerClasses() {
    Classes();
    LayerClass::GetStaticClass();
    for (LayerKind kind : {LayerKind::Point, LayerKind::Network, LayerKind::Arc, LayerKind::Polygon, LayerKind::Grid})
        GetLayerClass(kind);
    return true;
}

[[maybe_unused]] const bool s_ViewerClassesRegistered = RegisterViewerClasses();

} // namespace

const VwrClass* GetViewerClass(std::string_view name) {
    const ClassMap& classes = Classes();
    const auto found = classes.find(name);
    return found == classes.end() ? nullptr : found->second.get();
}

} // namespace kel
