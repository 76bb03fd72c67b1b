// "asDataString": the values of a whole data item as one text, in the notation of a data block of the
// configuration script: "[", the values separated by ",", with "null" for an undefined one and texts in single
// quotes, then "]".
#include "core/markup/OutStreamBase.h"
#include "core/markup/OutStreamKel.h"
#include "core/streams/MemoryBuffers.h"
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/calculation/operators/Operator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

/// asDataString(x) for a data item of any value type (its data objects derive from the abstract one), attribute or
/// parameter; the result is a String parameter.
/// Data of more than one tile fails with "Operation does not support tiled data" before the result is written.
class AsDataStringOperator final : public UnaryOperator {
public:
    explicit AsDataStringOperator(AbstrOperGroup& group)
        : UnaryOperator(group, DataArray<SharedStr>::GetStaticClass(), AbstrDataItem::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(Unit<Void>::GetStaticClass()->CreateDefault(),
                                              Unit<SharedStr>::GetStaticClass()->CreateDefault(), VC_Single));
        if (!mustCalc)
            return true;
        const AbstrDataItem* arg = ArgDataItem(args, 0);
        DataReadLock readLock(arg, true);
        VectorOutStreamBuff buffer;
        {
            OutStream_KEL out(&buffer);
            XML_DataBracket bracket(out);
            // The values are those of the item at the end of the argument's chain of names: an item whose rule
            // only names another holds no data object of its own.
            arg->GetRefObj()->XML_DumpObjData(&out, arg);
        }
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataWriteLock writeLock(resultItem, DwlType::CalcResult, nullptr, true);
        debug_valcast<SharedStr>(writeLock.operator->())
            ->SetIndexedValue(0, SharedStr(buffer.GetData(), buffer.GetDataEnd()));
        writeLock.Commit();
        return true;
    }
};

const AsDataStringOperator s_AsDataString{*AbstrOperGroup::FindOrCreate("asDataString")};

} // namespace

} // namespace kel
