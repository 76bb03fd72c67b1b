#include "operators/lookup/DomainPositions.h"

#include "operators/lookup/IndexPositions.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/UnitProcessor.h"

namespace kel {

namespace {

struct ElementWriter : UnitProcessor {
    AbstrDataObject* out = nullptr;
    std::span<const UInt32> positions;

    template <typename D>
    void Apply(const Unit<D>* unit) const {
        const IndexPositions<D> elements = DataPositionsOf(*unit);
        auto view = static_cast<DataArray<D>&>(*out).GetDataWrite(c_AllTiles);
        const SizeT n = SizeT(positions.size());
        for (SizeT i = 0; i < n; ++i) {
            const UInt32 p = positions[i];
            view[i] = p != c_NoPosition ? elements.Element(p) : UNDEFINED_VALUE<D>();
        }
    }
};

struct PositionReader : UnitProcessor {
    const AbstrDataObject* elements = nullptr;
    std::span<UInt32> positions;

    template <typename D>
    void Apply(const Unit<D>* unit) const {
        const IndexPositions<D> ofElement = DataPositionsOf(*unit);
        decltype(auto) view = static_cast<const DataArray<D>&>(*elements).GetDataRead(c_AllTiles);
        const SizeT n = SizeT(positions.size());
        for (SizeT i = 0; i < n; ++i)
            positions[i] = ofElement(D(view[i]));
    }
};

} // namespace

void WriteElementsAt(AbstrDataObject& out, const AbstrUnit* domain, std::span<const UInt32> positions) {
    VisitorChain<ElementWriter, IndexTypes> writer;
    writer.out = &out;
    writer.positions = positions;
    domain->AcceptUnitProcessor(writer);
}

void ReadPositionsOf(const AbstrDataObject& elements, const AbstrUnit* domain, std::span<UInt32> positions) {
    VisitorChain<PositionReader, IndexTypes> reader;
    reader.elements = &elements;
    reader.positions = positions;
    domain->AcceptUnitProcessor(reader);
}

} // namespace kel
