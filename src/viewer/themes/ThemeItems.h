// The items in which a theme keeps its classification: class breaks, a palette and labels on one class unit,
// made in the view data of a desktop so that the legend and the palette editor work on them and a stored view
// finds them again.
#pragma once

#include "core/objects/SharedPtr.h"
#include "viewer/themes/Theme.h"

#include <vector>

namespace kel {

class TreeItem;
class AbstrUnit;
class DataView;

/// Sets the "DialogType" property of an item.
void SetDialogType(TreeItem* item, const char* type);
/// Writes the breaks into a classification of as many classes; a break beyond the largest whole number of 64 bits
/// that its type holds takes that number.
void WriteBreaks(AbstrDataItem* breaks, const std::vector<Float64>& values);

/// `base` while no sub-item of `parent` has that name, else `base` followed by the first free number from 1.
TokenID FreeSubItemName(const TreeItem* parent, const char* base);
/// A new class unit "PaletteDomain" under `place` (or, when that name is taken, a free name after it) with the
/// classes of `c`: "ClassBreaks" in the values unit, the palette named after the aspect and "LabelText".
ClassificationItems CreateClassificationItems(TreeItem* place, const AbstrUnit* valuesUnit, const Classification& c,
                                              AspectNr aspect);
/// Writes the classes of `c` into the three items of a class unit made by `CreateClassificationItems`, which
/// takes the new number of classes. Within a `ClassWritesTakenBack` scope the classes written over are kept.
void WriteClassificationItems(const ClassificationItems& items, const Classification& c);

/// While it lives, the classes that WriteClassificationItems writes over on this thread are kept as they were, so
/// that a call that is refused after it wrote some, as a stored map whose second layer cannot be made after the
/// classes of its first were worked out again, can write them back. Scopes nest: what an inner one kept passes to
/// the outer one when it ends without being taken back.
class ClassWritesTakenBack {
public:
    ClassWritesTakenBack();
    ~ClassWritesTakenBack();
    ClassWritesTakenBack(const ClassWritesTakenBack&) = delete;
    ClassWritesTakenBack& operator=(const ClassWritesTakenBack&) = delete;

    /// Writes the kept classes back, the last written first; a write back that is refused leaves those classes.
    void TakeBack() noexcept;

private:
    friend void WriteClassificationItems(const ClassificationItems& items, const Classification& c);
    struct Kept {
        SharedPtr<const AbstrDataItem> breaks, palette, labels;
        Classification before;
    };
    void Keep(const ClassificationItems& items);

    std::vector<Kept> m_Kept;
    ClassWritesTakenBack* m_Outer;
};
/// The data item `name` on `domain` below it: the one there, or a copy of `source` made there (storage off), with
/// the source's values and the properties that every copy takes.
const AbstrDataItem* GetOrCreateDataItemCopy(AbstrUnit* domain, const AbstrDataItem* source, TokenID name);
/// The palette and labels that belong to stored class breaks: on their class unit, or among their sub-items.
ClassificationItems ClassificationItemsOf(const AbstrDataItem* breaks, AspectNr aspect);
/// The colours of an aspect for the classes of a unit: the data item named after the aspect at `place`, made there
/// when missing with the default colours in their order, or with `ramp` the ramp of default colours. None without a
/// place.
const AbstrDataItem* CreateDefaultPalette(const AbstrUnit* classUnit, TreeItem* place, AspectNr aspect, bool ramp);
/// The ramp of default colours for classes that the model gives without colours: a palette at the class unit's
/// place in the view data of `view`, so that the desktop keeps the colours that the user gives them. None without a
/// view.
const AbstrDataItem* CreateDefaultClassPalette(const AbstrUnit* classUnit, DataView* view, AspectNr aspect);
/// The items of stored class breaks as a colour aspect shows them: those that belong to the breaks, with the
/// default ramp of the class unit where the model gives the classes no colours.
ClassificationItems ColoredClassificationItems(const AbstrDataItem* breaks, AspectNr aspect, DataView* view);

} // namespace kel
