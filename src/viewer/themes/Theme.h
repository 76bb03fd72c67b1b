// A theme binds one aspect of a layer to data: an attribute, perhaps classified, and a palette.
#pragma once

#include "viewer/themes/AspectTable.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/ValueGetter.h"

#include <QString>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class TreeItem;

/// Lower bounds of classes with a colour per class, made from the values of an attribute.
struct Classification {
    std::vector<Float64> breaks;
    std::vector<StoredColor> colors; ///< one per break; missing ones draw as the no-class colour
    std::vector<QString> labels;

    SizeT size() const { return SizeT(breaks.size()); }
    StoredColor ColorOf(UInt32 cls) const {
        return cls < colors.size() ? colors[cls] : GetDefaultColor(c_NoClassColorIndex);
    }
};

/// The items that hold a theme's classification; the palette and labels are on the domain of the breaks.
struct ClassificationItems {
    const AbstrDataItem* breaks = nullptr;
    const AbstrDataItem* palette = nullptr;
    const AbstrDataItem* labels = nullptr;
};

enum class ClassifyMethod { UniqueValues, EqualIntervals, EqualCounts };

class Theme {
public:
    Theme(AspectNr aspect, const AbstrDataItem* attr);
    /// The value getter goes first, then the interests in the items.
    ~Theme();

    /// A theme of the attribute for the aspect: a colour aspect over UInt32 values shows them as colours;
    /// other numbers are classified with a ramp of default colours. Values that are no numbers make no theme:
    /// none is given, or with `mustSucceed` an item error on the attribute says why.
    static std::shared_ptr<Theme> CreateThemeForAttribute(AspectNr aspect, const AbstrDataItem* attr,
                                                          UInt32 nrClasses = 8,
                                                          ClassifyMethod method = ClassifyMethod::EqualIntervals,
                                                          bool mustSucceed = true);
    /// A theme that classifies the attribute's numbers with a ramp of default colours, UInt32 values too: for
    /// numbers that the model does not mark as colours.
    static std::shared_ptr<Theme> CreateClassifiedTheme(AspectNr aspect, const AbstrDataItem* attr, UInt32 nrClasses,
                                                        ClassifyMethod method, bool mustSucceed);
    /// A theme of the attribute whose values index a palette: one class per element of the palette's domain.
    static std::shared_ptr<Theme> CreateWithPalette(AspectNr aspect, const AbstrDataItem* attr,
                                                    const AbstrDataItem* palette);
    /// A theme of the attribute classified by the items of a classification; without a palette among them its
    /// classes take the default ramp.
    static std::shared_ptr<Theme> CreateWithClassification(AspectNr aspect, const AbstrDataItem* attr,
                                                           const ClassificationItems& items);
    /// A theme that gives each value of the attribute's values unit a colour of its own: from the unit's own
    /// palette for the aspect, else the default colours in their order, labelled with the unit's "Label" or the
    /// numbers of the values. For small units of whole numbers and truth values.
    static std::shared_ptr<Theme> CreateValuePalette(AspectNr aspect, const AbstrDataItem* attr);
    /// A theme of the same aspect over the same items; the value getter is made anew.
    std::shared_ptr<Theme> Clone() const;

    /// A theme whose items a view stored with `StoreRefs`; none is given for an item that stored no reference.
    static std::shared_ptr<Theme> CreateFromContext(const TreeItem* stored, AspectNr aspect);
    /// Stores the full names of the thematic attribute, the classification and the palette in the "DialogData" of
    /// the sub-items "ThemeAttr", "ClassBreaks" and "PaletteAttr"; an item the theme lacks stores an empty text
    /// where its sub-item exists. Classes that the theme made itself and no one changed also store their number and
    /// method, so that the view that takes them up makes them again from the values as they are then.
    void StoreRefs(TreeItem* stored) const;
    /// Takes the items back: an empty text is no item; a missing sub-item, or a name that finds no data item,
    /// keeps the theme's own. Class breaks whose values do not match the attribute's are passed over. A name that
    /// finds no data item, or such breaks, is reported, and kept: storing the theme writes it again in place of what
    /// the theme holds there, so that the stored item comes back once the model has it again.
    void LoadRefs(const TreeItem* stored);
    /// Keeps the name of stored class breaks that found no data item, so that storing the theme writes it again.
    void KeepUnfoundBreaks(const SharedStr& name);

    AspectNr GetAspect() const { return m_Aspect; }
    const AbstrDataItem* GetThemeAttr() const { return m_Attr; }
    /// The visual values: the palette of the classes, or the palette per value of a theme without classes.
    const AbstrDataItem* GetPaletteAttr() const { return m_Items.breaks ? m_Items.palette : m_PaletteAttr; }
    /// A theme carries entities unless its attribute is one value for all.
    bool CarriesEntities() const { return !IsParameter(); }
    /// Whether the theme gives its values a palette: stored, or the colours of its classes.
    bool HasPalette() const { return GetPaletteAttr() || !GetClassification().colors.empty(); }
    /// One value for all entities: an attribute over a void domain.
    bool IsParameter() const;
    bool IsClassified() const { return !GetClassification().breaks.empty(); }
    /// From the items once the theme has them: what the palette editor writes shows at the next draw.
    const Classification& GetClassification() const;
    void SetClassification(Classification c) {
        m_Classes = std::move(c);
        m_Default = {}; // the classes are someone's choice from now on
        m_Getter.reset();
        m_Serial = NextSerial();
    }
    /// From now on the classification is read from these items (an empty set keeps the one in memory). Items that
    /// only keep the theme's own classes of one value each leave it a palette per value.
    /// With `keepsDefaultClasses` the items keep classes that the theme made itself, from the values: they are
    /// made again when the values change, as long as no one changed the items.
    void SetClassificationItems(const ClassificationItems& items, bool keepsClassPerValue = false,
                                bool keepsDefaultClasses = false);
    /// Each value of the values unit is a class of its own, in the colour of a palette per value: a value beyond
    /// the unit's range has no class.
    bool HasClassPerValue() const {
        GetClassification(); // items taken from a stored view tell it by their breaks
        return m_ClassPerValue;
    }
    const ClassificationItems& GetClassificationItems() const { return m_Items; }
    /// The items besides the thematic attribute that the theme reads its classes and visual values from: the
    /// breaks, the palette and the labels of the classes, and the palette per value; null where it has none.
    std::array<const AbstrDataItem*, 4> GetClassItems() const {
        return {m_Items.breaks, m_Items.palette, m_Items.labels, m_PaletteAttr};
    }
    /// Changes whenever the attribute or the items of the classification change.
    UInt64 GetChangeStamp() const;
    /// A number that no other theme has had and that changes whenever the theme's references or the classes it
    /// keeps in memory change: with the change stamp, what a drawer keeps from a theme is known to be current.
    UInt64 GetSerial() const { return m_Serial; }
    /// The values are colours themselves.
    bool IsDirectColor() const { return m_DirectColor; }
    /// A theme switched off in the layer's menu keeps its data but does not draw.
    bool IsDisabled() const { return m_Disabled; }
    void SetDisabled(bool off) { m_Disabled = off; }

    /// The thematic attribute from now on; the getter and the maximum are made anew.
    void SetThemeAttr(const AbstrDataItem* attr);
    /// Every reference of the theme to `from` refers to `to` from now on.
    void ReplaceRef(const AbstrDataItem* from, const AbstrDataItem* to);
    /// Every referenced item on `domain` is replaced by its copy under `container`, of the same name: the one
    /// already there, or a new one.
    void CopyRefsTo(AbstrUnit* container, const AbstrUnit* domain);
    /// The largest value of the items that the getter reads, at least 0; 0 when it reads no item. Kept until an
    /// item or its data changes.
    Float64 GetMaxValue() const;

    /// The stored colour of every entity of the attribute's domain; the no-class colour where no class fits. None
    /// without an attribute.
    std::vector<StoredColor> GetEntityColors() const;
    /// Which element holds each entity's value: of the attribute, of the palette per value or of the classes.
    /// Made on first use and again after the theme's items changed.
    const AbstrValueGetter& GetValueGetter() const;

private:
    /// Drops what was taken from the items, after a reference changed.
    void ForgetDerived();
    /// Takes an interest in each item that the theme refers to now and gives up those it no longer refers to.
    void HoldItems();
    /// Classes made from the attribute's values as the theme makes them when none are given.
    static Classification DefaultClasses(const AbstrDataItem* attr, UInt32 nrClasses, ClassifyMethod method);
    /// Makes default classes again when the attribute's values changed since they were made.
    void FollowDefaultClasses() const;
    /// The stamp of the class items' data.
    UInt64 ItemsStamp() const;
    /// The stamp of every item that the theme reads.
    UInt64 GetterStamp() const;
    /// The number of classes of the class unit of the breaks.
    SizeT ClassCount() const;
    /// Whether the class items keep the colours of the model's palette per value in a palette of their own.
    bool FollowsPalettePerValue() const;
    /// Writes the colours of the model's palette per value into the classes' own palette once that changed.
    void FollowPalettePerValue() const;

    static UInt64 NextSerial() {
        static UInt64 last = 0; // themes are made and changed on the GUI thread only
        return ++last;
    }

    AspectNr m_Aspect;
    mutable UInt64 m_Serial = NextSerial();
    const AbstrDataItem* m_Attr;
    mutable Classification m_Classes;
    /// How the classes in memory were made when no one gave them, and from which values; a count of 0 when they
    /// were given.
    struct DefaultMaking {
        UInt32 count = 0;
        ClassifyMethod method = ClassifyMethod::EqualCounts;
        UInt64 stamp = 0;
        UInt64 itemsStamp = 0; ///< of the class items as the theme wrote them
    };
    mutable DefaultMaking m_Default;
    ClassificationItems m_Items;
    mutable UInt64 m_ItemsStamp = 0;
    /// The colour per value of the values unit, for a theme without classes of its own.
    const AbstrDataItem* m_PaletteAttr = nullptr;
    /// The stamp of that palette's data when the class items took its colours; 0 when they do not follow it.
    mutable UInt64 m_CopiedPaletteStamp = 0;
    /// The theme's items keep their data while it lives: a map that is drawn again reads no file again and
    /// calculates nothing again.
    std::array<InterestPtr<const TreeItem>, 4> m_Held;
    mutable std::unique_ptr<AbstrValueGetter> m_Getter;
    mutable UInt64 m_GetterStamp = 0;
    static constexpr Float64 c_NoMaxValue = -9999;
    mutable Float64 m_MaxValue = c_NoMaxValue;
    mutable UInt64 m_MaxValueStamp = 0;
    bool m_DirectColor = false;
    bool m_Disabled = false;
    mutable bool m_ClassPerValue = false;
    /// The items came from a stored view, which keeps no mark of one class per value: their breaks tell it.
    mutable bool m_ClassPerValueFromBreaks = false;
    /// The names that the stored "ThemeAttr", "ClassBreaks" and "PaletteAttr" held and that found no data item,
    /// or classes of other values; empty for a reference that served. A theme made anew, for a change of the
    /// user's, has none.
    std::array<SharedStr, 3> m_UnfoundNames{SharedStr(""), SharedStr(""), SharedStr("")};
};

/// Why stored class breaks do not serve a theme of the attribute: their values are of another unit.
std::string DoesNotClassify(const AbstrDataItem& breaks, const AbstrDataItem& attr);

/// The default labels of the classes that the breaks begin: the class numbers "0", "1" and so on.
std::vector<QString> ClassLabels(const std::vector<Float64>& breaks);

} // namespace kel
