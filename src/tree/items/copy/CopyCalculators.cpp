/*
 * Makes the calculators for copied items and hands them back to the caller without attaching them.
 * Controllers and rules go straight to the factory functions of AbstrCalculator. Data blocks need
 * the constructor object from GetConstructor, which may be null, so both data-block functions test
 * it before use and raise the error on the source's item.
 */
#include "tree/items/copy/CopyCalculators.h"

#include "core/markup/OutStreamBase.h"
#include "core/markup/OutStreamKel.h"
#include "core/streams/MemoryBuffers.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"

namespace kel {

SharedPtr<AbstrCalculator> MakeControllerCalculator(const TreeItem* holder, DataController* controller) {
    return AbstrCalculator::CreateCalculatorForDataController(holder, CalcRole::Calculator, controller);
}

// Replaces the weak definition in CalculatorStandIns.cpp when both are linked.
SharedPtr<AbstrCalculator> CopyDataBlockCalculator(AbstrDataItem* target, const AbstrCalculator* source) {
    if (!source->IsDataBlockTask())
        source->GetHolder()->throwItemError("Cannot copy a calculation rule as a data block: it is not one");
    AcConstructor* constructor = AbstrCalculator::GetConstructor();
    if (!constructor)
        source->GetHolder()->throwItemError("Cannot copy a data block: no calculation rules are available");
    return constructor->CopyDataBlockTask(target, source);
}

SharedPtr<AbstrCalculator> ValuesAsDataBlockCalculator(AbstrDataItem* target, const AbstrDataItem* source) {
    AcConstructor* constructor = AbstrCalculator::GetConstructor();
    if (!constructor)
        source->throwItemError("Cannot copy the values as a data block: no calculation rules are available");
    VectorOutStreamBuff text;
    {
        // These locals end in reverse order before the text is read: bracket, stream, read lock,
        // then interest. Whatever the bracket or stream writes on closing is thus in the buffer.
        InterestPtr<const TreeItem> interest(source);
        DataReadLock lock(source, true);
        OutStream_KEL out(&text);
        XML_DataBracket bracket(out);
        source->XML_DumpData(&out);
    }
    const auto count = std::uint32_t(source->GetAbstrDomainUnit()->GetCount());
    return constructor->CreateDataBlockTask(target, SharedStr(text.GetData(), text.GetDataEnd()), count);
}

// A null from the factory is passed on, so callers must allow for it.
SharedPtr<AbstrCalculator> TranslateCalculator(const TreeItem* holder, const TreeItem* source,
                                               const CopyTreeContext& context) {
    return AbstrCalculator::CreateCalculatorForTreeItem(holder, CalcRole::Calculator, source, context);
}

} // namespace kel
