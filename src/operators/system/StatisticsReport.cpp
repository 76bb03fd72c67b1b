#include "operators/system/StatisticsReport.h"

#include "core/actors/Actor.h"
#include "core/actors/InterestPtr.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/items/DrlType.h"
#include "tree/items/TreeItem.h"
#include "tree/items/notify/StateChange.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kel {

void RunningMoments::Add(Float64 value) {
    ++m_Count;
    m_Sum += value;
    const Float64 delta = value - m_Mean;
    m_Mean += delta / Float64(m_Count);
    m_SquaredDeviation += delta * (value - m_Mean);
    if (value < m_Min)
        m_Min = value;
    if (value > m_Max)
        m_Max = value;
}

Float64 RunningMoments::StdDev() const {
    return std::sqrt(m_SquaredDeviation / Float64(m_Count - 1));
}

namespace {

constexpr SizeT c_ChunkSize = 4096;

/// The last report and the item and change time stamp it was made for.
struct StoredReport {
    seq_vector<char> text;
    const TreeItem* item = nullptr;
    unsigned changeTS = 0;
};

StoredReport& Stored() {
    static StoredReport report;
    return report;
}

void ForgetOnDeletion(ClientHandle, const TreeItem* item, NotificationCode code) {
    if (code == NC_Deleted && Stored().item == item)
        Stored().item = nullptr;
}

void Forget() {
    StoredReport& stored = Stored();
    if (stored.item)
        ReleaseStateChangeNotification(ForgetOnDeletion, stored.item, 0);
    stored.item = nullptr;
}

/// Remembers the item, also past a deletion that no callback heard: a deleted item loses its registrations, so a
/// registration that is missing means that the remembered item went and another one took its address.
void Remember(const TreeItem* item, unsigned changeTS) {
    StoredReport& stored = Stored();
    stored.item = item;
    stored.changeTS = changeTS;
    RegisterStateChangeNotification(ForgetOnDeletion, item, 0);
}

bool IsRememberedAndAlive(const TreeItem* item) {
    StoredReport& stored = Stored();
    if (stored.item != item || !item)
        return false;
    const std::size_t before = GetNrItemStateChangeRegistrations();
    RegisterStateChangeNotification(ForgetOnDeletion, item, 0);
    if (GetNrItemStateChangeRegistrations() == before)
        return true;
    ReleaseStateChangeNotification(ForgetOnDeletion, item, 0);
    stored.item = nullptr;
    return false;
}

bool IsNumericOrBool(const ValueClass* type) {
    return type->IsNumeric() || type->GetValueClassID() == ValueClassID::VT_Bool;
}

/// The values of a numeric or Boolean item, tile by tile through one buffer; answers the number of defined values.
SizeT WriteNumericStatistics(FormattedOutStream& out, const AbstrDataItem* item, const AbstrDataObject* object) {
    RunningMoments moments;
    std::vector<Float64> buffer(c_ChunkSize);
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    for (tile_id t = 0, nrTiles = domain->GetNrTiles(); t < nrTiles; ++t) {
        TileLock lock(object, t);
        const SizeT n = domain->GetTileCount(t);
        for (SizeT first = 0; first < n;) {
            const SizeT chunk = std::min<SizeT>(c_ChunkSize, n - first);
            const SizeT read = object->GetValuesAsFloat64Array(first, chunk, buffer.data(), t);
            for (SizeT i = 0; i < read; ++i)
                if (buffer[i] != -9999.0) // the undefined value; a NaN counts
                    moments.Add(buffer[i]);
            if (read == 0)
                break;
            first += read;
        }
    }
    out << "\nMaximum  : " << moments.Maximum() << "\nMinimum  : " << moments.Minimum()
        << "\nSum      : " << moments.Sum();
    if (moments.Count() > 0) {
        out << "\nAverage  : " << moments.Average() << "\nVariance : " << moments.Variance();
        if (moments.Count() > 1)
            out << "\nStdDev   : " << moments.StdDev();
    }
    return SizeT(moments.Count());
}

void WriteFailure(FormattedOutStream& out, const AbstrDataItem* item) {
    out << "\nProcessing statistics failed because:\n\n" << item->GetFailReason();
}

/// Whether the item fails before its values are made, once it is asked for them as the report asks; an error on the
/// way is the item's failure as well.
bool FailsBeforeItsValues(const AbstrDataItem* item, const bool* done) {
    if (!item->WasFailedAt(PS_PrimaryData))
        try {
            InterestPtr<const TreeItem> interest(item);
            item->PrepareDataUsage(done ? DRL_Update : DRL_CertainUpdate);
        } catch (const KelException&) {
        }
    return item->WasFailedAt(PS_PrimaryData);
}

/// Writes the body of the report; answers false when the data are not ready yet.
bool WriteDataItemReport(FormattedOutStream& out, const AbstrDataItem* item, bool* done) {
    const AbstrUnit* valuesUnit = item->GetAbstrValuesUnit();
    if (SharedStr metric = valuesUnit->GetMetricStr(); !metric.empty())
        out << "\nValuesMetric " << metric;
    out << "\nValuesType   " << valuesUnit->GetValueType(item->GetValueComposition())->GetID();
    SizeT count = 0;
    UInt32 tiles = 1;
    try {
        count = item->GetAbstrDomainUnit()->GetCount();
        tiles = item->GetAbstrDomainUnit()->GetNrTiles();
    } catch (const KelException&) {
        // A domain without a count, or whose own rule fails, fails the item as well: its reason says why, where the
        // error of the count would only say that the count is undefined.
        if (!FailsBeforeItsValues(item, done))
            throw;
        WriteFailure(out, item);
        return true;
    }
    out << "\n\nCount    : " << UInt32(count);
    if (tiles != 1)
        out << "\n#Tiles   : " << tiles;

    // Values that nothing else holds are made for the report and held while it reads them.
    InterestPtr<const TreeItem> interest(item);
    const bool ready = item->PrepareDataUsage(done ? DRL_Update : DRL_CertainUpdate);
    // Also a failure after the values were made, such as a write that was refused: numbers of an item that failed
    // would read as if all went well.
    if (item->WasFailed()) {
        WriteFailure(out, item);
        return true;
    }
    if (!ready) {
        out << "\nProcessing statistics did not complete yet.";
        if (done)
            *done = false;
        return false;
    }
    if (count == 0)
        return true;

    DataReadLock lock(item, false);
    const AbstrDataObject* data = item->GetRefObj();
    const SizeT nrValues = IsNumericOrBool(data->GetValuesType()) ? WriteNumericStatistics(out, item, data)
                                                                  : count - data->GetNrUndefinedValues();
    out << "\nNr Nulls : " << UInt32(count - nrValues) << "\nNr Values: " << UInt32(nrValues);
    return true;
}

} // namespace

const char* GetStatisticsReport(const TreeItem* item, bool* done) {
    StoredReport& stored = Stored();
    // The report observes the item as it is now: a change after it must carry a newer time stamp.
    UpdateMarker::CommitLastTS();
    const unsigned changeTS = item->GetLastChangeTS();
    if (IsRememberedAndAlive(item) && item->Was(PS_PrimaryData) && changeTS == stored.changeTS)
        return stored.text.data();

    Forget();
    stored.text.clear();
    ExternalVectorOutStreamBuff buffer(stored.text);
    FormattedOutStream out(&buffer);
    bool complete = true;
    try {
        out << "Statistics for " << item->GetFullNameAsSpelt() << ":\n";
        if (item->InTemplate() || item->IsTemplate())
            out << "\nNot available since the DataItem is part of a calculation sceme template.\nGo to its "
                   "instantiations to see actual data";
        else if (!item->IsDataItem())
            out << "Not available since this is not a DataItem";
        else
            complete = WriteDataItemReport(out, static_cast<const AbstrDataItem*>(item), done);
    } catch (const KelException& error) {
        out << error.what();
    }
    out << '\0';
    if (complete)
        Remember(item, changeTS);
    return stored.text.data();
}

} // namespace kel
