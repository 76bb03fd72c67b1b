#include "tree/calculation/ConstDC.h"

#include "core/actors/SuspendTrigger.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "tree/items/TreeItem.h"

#include <atomic>

namespace kel {

namespace {

std::atomic<ConstParamMaker> s_ConstParamMaker = nullptr;

TreeItem* MakeConstParam(const DataController& controller, const char* valuesType) {
    ConstParamMaker maker = s_ConstParamMaker.load();
    if (!maker)
        throwErrorF("DataController", "Cannot find DataItemClass for ValuesType %s", valuesType);
    SuspendTrigger::ConditionalBlocker blocker(true);
    ++TreeItem::s_MakeEndoLockCount;
    TreeItem* param;
    try {
        param = maker(controller.GetLispRef());
    } catch (...) {
        --TreeItem::s_MakeEndoLockCount;
        throw;
    }
    --TreeItem::s_MakeEndoLockCount;
    if (param)
        param->SetPassor();
    controller.SetNew(param);
    return controller.GetOld();
}

} // namespace

void SetConstParamMaker(ConstParamMaker maker) {
    s_ConstParamMaker = maker;
}

ConstParamMaker GetConstParamMaker() {
    return s_ConstParamMaker;
}

TreeItem* NumbDC::CalcResult(bool) const {
    if (TreeItem* held = GetOld())
        return held;
    return MakeConstParam(*this, "Float64");
}

const Class* NumbDC::GetDynamicClass() const {
    static Class cls(nullptr, Actor::GetStaticClass(), TokenID("NumbDC"));
    return &cls;
}

TreeItem* StringDC::CalcResult(bool) const {
    if (TreeItem* held = GetOld())
        return held;
    return MakeConstParam(*this, "String");
}

const Class* StringDC::GetDynamicClass() const {
    static Class cls(nullptr, Actor::GetStaticClass(), TokenID("StringDC"));
    return &cls;
}

} // namespace kel
