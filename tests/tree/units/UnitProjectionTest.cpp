/*
 * Exercises projections, which tie a base unit to a factor and an offset per coordinate, and the
 * mapping p * factor + offset beneath them. The composite functions learn a unit's own projection
 * through a callback, here ProjectionOf, and follow it from base to base until a unit has none. A
 * projection holds a reference to its base unit, so units on the stack need one of their own,
 * which HeldUnit takes. The text form also depends on the global g_cfgColFirst, which
 * ColFirstScope sets for one block.
 */
#include "tree/units/UnitProjection.h"

#include "core/errors/KelException.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel;

namespace {

/// A unit as far as projections see one: a shared object with a name and, possibly, a projection of its own.
struct ProjTestUnit : PersistentSharedObj {
    explicit ProjTestUnit(std::string name) : m_Name(std::move(name)) {}
    // The pointer refers to m_Name and is valid only while the unit lives and its name is
    // unchanged.
    const char* GetName() const override { return m_Name.c_str(); }

    std::string m_Name;
    // Null marks the end of a chain: such a unit is the composite base of the projections that
    // lead to it.
    SharedPtr<const UnitProjection> m_Projection;
};

// The cast is unchecked, so each base unit used with this callback has to be a ProjTestUnit. The
// result is borrowed from the unit's SharedPtr.
const UnitProjection* ProjectionOf(const ProjectionBaseUnit* unit) {
    return static_cast<const ProjTestUnit*>(unit)->m_Projection.get();
}

/// Units live on the stack for the tests; holding a reference keeps projections from deleting them.
struct HeldUnit : ProjTestUnit {
    // With this reference the count goes back to 1, not 0, when the last projection lets go.
    explicit HeldUnit(std::string name) : ProjTestUnit(std::move(name)) { IncRef(); }
};

SharedPtr<const UnitProjection> Project(const ProjTestUnit& base, DPoint offset, DPoint factor) {
    return new UnitProjection(&base, offset, factor);
}

std::string Text(const UnitProjection& projection) {
    return std::string(projection.AsString().view());
}

// Restores the old setting at the end of the block, also when an exception leaves it, so that
// other tests do not inherit the changed order.
struct ColFirstScope {
    explicit ColFirstScope(bool colFirst) : m_Saved(g_cfgColFirst) { g_cfgColFirst = colFirst; }
    ~ColFirstScope() { g_cfgColFirst = m_Saved; }
    bool m_Saved;
};

} // namespace

TEST(UnitProjection, TransformationMapsAndComposes) {
    Transformation<double> identity;
    EXPECT_EQ(identity.Apply({3, -4}), DPoint(3, -4));
    Transformation<double> grid({10, 20}, {2, -0.5});
    // 3 * 2 + 10 = 16 and 4 * -0.5 + 20 = 18.
    EXPECT_EQ(grid.Apply({3, 4}), DPoint(16, 18));
    Transformation<double> world({1, 1}, {3, 3});
    // The object that is called applies first: grid takes {3, 4} to {16, 18}, and world takes that
    // to {49, 55}. In the reverse order the result would differ.
    Transformation<double> both = grid.FollowedBy(world);
    EXPECT_EQ(both.Apply({3, 4}), world.Apply(grid.Apply({3, 4})));
    EXPECT_EQ(identity.FollowedBy(grid), grid);
}

TEST(UnitProjection, RefusesSingularFactors) {
    HeldUnit world("ProjWorld");
    // One zero coordinate is enough to make the mapping impossible to invert, and -0.0 compares
    // equal to zero.
    const DPoint factors[] = {{0, 1}, {1, 0}, {0, 0}, {-0.0, 2}};
    for (DPoint factor : factors) {
        try {
            UnitProjection projection(&world, {5, 5}, factor);
            ADD_FAILURE() << "accepted factor " << factor.first << ", " << factor.second;
        } catch (const KelException& error) {
            // Looks for a part of the message only, so the exception may carry more text around
            // it.
            EXPECT_NE(std::string(error.what()).find("Transformation: illegal singular factor"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_THROW(UnitProjection(nullptr, Transformation<double>()), KelException);
    // The refused projections let go of the unit again.
    EXPECT_EQ(world.GetRefCount(), 1u);
    // Negative factors mirror an axis and are allowed. This projection is still alive at the count
    // below, which makes 2 references.
    UnitProjection mirrored(&world, {0, 0}, {-1, 2});
    EXPECT_EQ(mirrored.m_Factor, DPoint(-1, 2));
    EXPECT_EQ(world.GetRefCount(), 2u);
}

TEST(UnitProjection, HoldsItsBaseUnitWhileItLives) {
    // Static because a member function of a local class cannot use the automatic variables of the
    // enclosing function.
    static int destroyed = 0;
    struct CountedUnit : ProjTestUnit {
        using ProjTestUnit::ProjTestUnit;
        ~CountedUnit() override { ++destroyed; }
    };
    // The static keeps its value when the test is repeated in the same process, so each run starts
    // it again at zero.
    destroyed = 0;
    {
        SharedPtr<const UnitProjection> copy;
        {
            // Nothing but the projection refers to the new unit, so its lifetime rests on
            // projections alone.
            SharedPtr<const UnitProjection> projection(new UnitProjection(new CountedUnit("ProjHeld"), {}));
            // The copy must take its own reference to the unit, because the first projection goes
            // away at the end of this block.
            copy = new UnitProjection(*projection);
        }
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(Text(*copy), "{1, 1}*ProjHeld+{0, 0}");
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(UnitProjection, ComposesAlongTheChain) {
    HeldUnit c("ProjC");
    HeldUnit b("ProjB");
    HeldUnit a("ProjA");
    b.m_Projection = Project(c, {1, 1}, {3, 3});
    a.m_Projection = Project(b, {10, 10}, {2, 2});

    // From a to b is p * 2 + 10 and from b to c is p * 3 + 1, together p * 6 + 31: the inner
    // offset is scaled by the outer factor, 10 * 3 + 1.
    Transformation<double> composite = UnitProjection::GetCompositeTransform(a.m_Projection.get(), ProjectionOf);
    EXPECT_EQ(composite.m_Factor, DPoint(6, 6));
    EXPECT_EQ(composite.m_Offset, DPoint(31, 31));
    EXPECT_EQ(UnitProjection::GetCompositeBase(a.m_Projection.get(), ProjectionOf), &c);
    EXPECT_EQ(UnitProjection::GetCompositeBase(b.m_Projection.get(), ProjectionOf), &c);

    // Applying the composite is applying the projections one after another.
    DPoint p{7, -2};
    // {7, -2} goes to {24, 6} and then to {73, 19}; the composite gives 7 * 6 + 31 = 73 and -2 * 6
    // + 31 = 19.
    EXPECT_EQ(composite.Apply(p), b.m_Projection->Apply(a.m_Projection->Apply(p)));

    // No projection means the identity mapping and no base unit.
    EXPECT_EQ(UnitProjection::GetCompositeTransform(nullptr, ProjectionOf), Transformation<double>());
    EXPECT_EQ(UnitProjection::GetCompositeBase(nullptr, ProjectionOf), nullptr);
}

TEST(UnitProjection, EqualityFollowsChainsDirectEqualityDoesNot) {
    HeldUnit world("ProjEqWorld");
    HeldUnit mid1("ProjEqMid1");
    HeldUnit mid2("ProjEqMid2");
    HeldUnit other("ProjEqOther");
    mid1.m_Projection = Project(world, {0, 0}, {2, 2});
    mid2.m_Projection = Project(world, {0, 0}, {4, 4});

    // Each of these three ends at world with factor 4 and offset 2.
    auto onMid1 = Project(mid1, {1, 1}, {2, 2});
    // Through mid1 the offset is 1 * 2 + 0 = 2 and the factor 2 * 2 = 4; through mid2 they are 0.5
    // * 4 + 0 = 2 and 1 * 4 = 4.
    auto onMid2 = Project(mid2, {0.5, 0.5}, {1, 1});
    auto onWorld = Project(world, {2, 2}, {4, 4});
    // A second object with the same values, which shows that direct equality compares contents and
    // not addresses.
    auto onMid1Again = Project(mid1, {1, 1}, {2, 2});
    auto onMid1Shifted = Project(mid1, {1, 2}, {2, 2});
    // The same numbers as onWorld over an unrelated base, so only the base unit can tell them
    // apart.
    auto onOther = Project(other, {2, 2}, {4, 4});

    struct Case {
        // Borrowed pointers: the SharedPtr variables above keep the projections alive while the
        // table is used.
        const UnitProjection* left;
        const UnitProjection* right;
        bool equal;
        bool directEqual;
    };
    const Case cases[] = {
        {onMid1.get(), onMid1.get(), true, true},
        {onMid1.get(), onMid1Again.get(), true, true},
        {onMid1.get(), onMid2.get(), true, false},
        {onMid1.get(), onWorld.get(), true, false},
        {onMid1.get(), onMid1Shifted.get(), false, false},
        {onWorld.get(), onOther.get(), false, false},
        {nullptr, nullptr, true, true},
        {nullptr, onWorld.get(), false, false},
        {onOther.get(), nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.left ? Text(*c.left) : "none") + " vs " + (c.right ? Text(*c.right) : "none"));
        EXPECT_EQ(UnitProjection::Equal(c.left, c.right, ProjectionOf), c.equal);
        EXPECT_EQ(UnitProjection::Equal(c.right, c.left, ProjectionOf), c.equal);
        // Direct equality looks at the immediate base, factor and offset only, so it needs no
        // callback and separates onMid1 from onMid2.
        EXPECT_EQ(UnitProjection::DirectEqual(c.left, c.right), c.directEqual);
        EXPECT_EQ(UnitProjection::DirectEqual(c.right, c.left), c.directEqual);
    }
    // An identity projection is still a projection: it has a base, so it does not equal a missing one.
    UnitProjection identity(&world, Transformation<double>());
    EXPECT_FALSE(UnitProjection::Equal(&identity, nullptr, ProjectionOf));
}

TEST(UnitProjection, WritesFactorBaseNameAndOffsetInConfiguredOrder) {
    HeldUnit parent("ProjTextParent");
    HeldUnit grid("ProjTextGrid");
    grid.m_Projection = Project(parent, {0, 0}, {10, 10});
    UnitProjection identity(&grid, Transformation<double>());
    UnitProjection cells(&grid, {300000.5, -12}, {-25, 0.125});
    {
        ColFirstScope rowFirst(false);
        // The base unit's own name, not its path or the end of its chain.
        EXPECT_EQ(Text(identity), "{1, 1}*ProjTextGrid+{0, 0}");
        EXPECT_EQ(Text(cells), "{-25, 0.125}*ProjTextGrid+{300000.5, -12}");
    }
    {
        ColFirstScope colFirst(true);
        // The setting swaps the coordinates of both factor and offset in the text; the stored
        // values stay as they were.
        EXPECT_EQ(Text(cells), "{0.125, -25}*ProjTextGrid+{-12, 300000.5}");
    }
}
