#include "tree/data/DataItemProps.h"

#include "core/objects/PropDef.h"
#include "core/platform/Memory.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/units/AbstrUnit.h"

#include <string>

namespace kel {

namespace {

class DomainUnitPropDef final : public ReadOnlyPropDef<AbstrDataItem, TokenID> {
public:
    DomainUnitPropDef() : ReadOnlyPropDef("DomainUnit", set_mode::construction, xml_mode::attribute) {}
    TokenID GetValue(const AbstrDataItem* item) const override { return item->GetDomainUnitScriptName(); }
    /// A parameter's domain goes without saying.
    bool HasNonDefaultValue(const PersistentObject* object) const override {
        return !Owner(object)->HasVoidDomainGuarantee();
    }
    /// The name as a script heading reads it back. A heading takes an argument that begins with the lower-case
    /// letters of a composition word, as a unit `arcs` or `polygons` does, for that word, and then fails on the
    /// rest; such a name is written with a capital, which finds the same unit, as names compare without regard to
    /// case.
    SharedStr GetRawValueAsSharedStr(const PersistentObject* object) const override {
        std::string name(ReadOnlyPropDef::GetRawValueAsSharedStr(object).view());
        if (name.starts_with("arc") || name.starts_with("poly"))
            name[0] = char(name[0] - 'a' + 'A');
        return SharedStr(std::string_view(name));
    }
};

class ValuesUnitPropDef final : public ReadOnlyPropDef<AbstrDataItem, TokenID> {
public:
    ValuesUnitPropDef() : ReadOnlyPropDef("ValuesUnit", set_mode::construction, xml_mode::signature) {}
    TokenID GetValue(const AbstrDataItem* item) const override { return item->GetValuesUnitScriptName(); }
    bool HasNonDefaultValue(const PersistentObject*) const override { return true; }
};

class ValueCompositionPropDef final : public ReadOnlyPropDef<AbstrDataItem, TokenID> {
public:
    ValueCompositionPropDef() : ReadOnlyPropDef("ValueComposition", set_mode::construction, xml_mode::attribute) {}
    TokenID GetValue(const AbstrDataItem* item) const override {
        return GetValueCompositionID(item->GetValueComposition());
    }
    bool HasNonDefaultValue(const PersistentObject* object) const override {
        return Owner(object)->GetValueComposition() != VC_Single;
    }
    /// The word as the script reads it: the token's own text may have the spelling of a name met before it, such
    /// as a unit `Poly`, which the grammar would take for a domain unit.
    SharedStr GetValueAsSharedStr(const PersistentObject* object) const override { return Word(object); }
    SharedStr GetRawValueAsSharedStr(const PersistentObject* object) const override { return Word(object); }

private:
    SharedStr Word(const PersistentObject* object) const {
        const char* word = GetValueCompositionWord(Owner(object)->GetValueComposition());
        return word ? SharedStr(word) : SharedStr();
    }
};

} // namespace

void MakeAbstrDataItemProps() {
    static Immortal<DomainUnitPropDef> s_DomainUnit;
    static Immortal<ValuesUnitPropDef> s_ValuesUnit;
    static Immortal<ValueCompositionPropDef> s_ValueComposition;
}

} // namespace kel
