/*
 * Exercises how a Configurable and its parameters find, notify and release each other, using a
 * small integer parameter. Parameters register with their owner on construction; the owner then
 * reads and writes its configuration through them and passes on their change signals. The tests
 * also cover restoring defaults, copying, and either side being destroyed first.
 */
#include "platform/core/Configurable.h"
#include "platform/core/ParameterBase.h"
#include "platform/core/Properties.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
// A minimal integer parameter, enough to exercise the configurable machinery on its own.
class IntParameter : public ParameterBase
{
public:
    IntParameter(std::string name, int value, Configurable* owner = nullptr)
        : ParameterBase(std::move(name))
        , m_value(value)
        , m_default(value)
    {
        if (owner)
            owner->registerParameter(this);
    }
    // The default is copied separately from the value, so a copy of a parameter changed from 10 to
    // 42 still has 10 as its default. The owner is not taken over directly: setParentFromCopy
    // settles it, and the tests below expect the new enclosing object for a copied member and none
    // for a parameter copied alone.
    IntParameter(const IntParameter& other)
        : ParameterBase(other.name())
        , m_value(other.m_value)
        , m_default(other.m_default)
    {
        setParentFromCopy(other);
    }

    int value() const { return m_value; }
    void setValue(int v)
    {
        // Compared before the assignment, while the signal goes out after it, so listeners already
        // read the new value and setting an equal value stays silent.
        bool changed = v != m_value;
        m_value = v;
        if (changed)
            signalValueChanged.emitSignal();
    }
    void configure(const Properties* p) override
    {
        // A name absent from the properties leaves the current value alone instead of resetting it
        // to 0.
        int v = 0;
        if (p->param(name(), v))
            setValue(v);
    }
    void configuration(Properties* p) const override { p->setParam(name(), m_value, m_default); }

private:
    int m_value;
    int m_default;
};

// The Configurable base is constructed before the members and destroyed after them, so it is alive
// both when they register and when they go. Declaration order is registration order, which makes
// width the first entry in parameters().
struct SizeSettings : Configurable
{
    IntParameter width{"width", 10, this};
    IntParameter height{"height", 20, this};
};

// Keeps its parameters in a sub-tree of its configuration, as anatomical structures do.
struct NestedSettings : SizeSettings
{
    void configure(const Properties* p) override
    {
        // With null properties or no such sub-tree, the parameters keep their values.
        if (const Properties* sub = p ? p->subProperties("parameters") : nullptr)
            Configurable::configure(sub);
    }
    void configuration(Properties* p) const override { Configurable::configuration(p->subProperties("parameters", true)); }
};
}    // namespace

TEST(ConfigurableTest, ConfigurationAndConfigureGoThroughRegisteredParameters)
{
    SizeSettings s;
    Properties p;
    s.configuration(&p);
    int w = 0;
    ASSERT_TRUE(p.param("width", w));
    EXPECT_EQ(w, 10);

    // Only height is changed in the properties; width is still there as 10 from the export above.
    p.setParam("height", 5);
    s.configure(&p);
    EXPECT_EQ(s.height.value(), 5);
    EXPECT_EQ(s.width.value(), 10);
}

TEST(ConfigurableTest, ParameterChangesReachTheOwnersSignal)
{
    SizeSettings s;
    int changes = 0;
    s.signalParametersChanged.connect([&] { ++changes; });
    s.width.setValue(11);
    s.width.setValue(11);
    s.height.setValue(3);
    // The first width change and the height change count; setting width to 11 again does not.
    EXPECT_EQ(changes, 2);
}

TEST(ConfigurableTest, ConfigureDefaultsRestoresEveryParameterWhateverTheLayout)
{
    SizeSettings s;
    NestedSettings nested;
    // The cast gives both list elements the same pointer type. The second settings object still
    // uses its own virtual overrides, so the defaults must also survive the detour through the
    // sub-tree.
    for (SizeSettings* settings : {&s, static_cast<SizeSettings*>(&nested)})
    {
        settings->width.setValue(1);
        settings->height.setValue(2);
        settings->configureDefaults();
        EXPECT_EQ(settings->width.value(), 10);
        EXPECT_EQ(settings->height.value(), 20);
    }
}

TEST(ConfigurableTest, CopyRegistersTheCopiedParametersWithTheCopy)
{
    SizeSettings original;
    original.width.setValue(42);
    SizeSettings copy(original);

    ASSERT_EQ(copy.parameters().size(), 2u);
    EXPECT_EQ(copy.parameters()[0], &copy.width);
    EXPECT_EQ(copy.width.owner(), &copy);
    EXPECT_EQ(original.width.owner(), &original);
    EXPECT_EQ(copy.width.value(), 42);

    int originalChanges = 0;
    int copyChanges = 0;
    original.signalParametersChanged.connect([&] { ++originalChanges; });
    copy.signalParametersChanged.connect([&] { ++copyChanges; });
    copy.height.setValue(1);
    EXPECT_EQ(copyChanges, 1);
    EXPECT_EQ(originalChanges, 0);
}

TEST(ConfigurableTest, AParameterCopiedOnItsOwnHasNoOwner)
{
    SizeSettings settings;
    Configurable foreignOwner;
    // Registered with an owner it is not a member of, unlike width, so both kinds of parameter are
    // copied alone.
    IntParameter registeredElsewhere("r", 3, &foreignOwner);

    const IntParameter alone(settings.width);
    const IntParameter aloneToo(registeredElsewhere);

    EXPECT_EQ(alone.owner(), nullptr);
    EXPECT_EQ(aloneToo.owner(), nullptr);
    EXPECT_EQ(settings.parameters().size(), 2u);
    EXPECT_EQ(foreignOwner.parameters().size(), 1u);
}

TEST(ConfigurableTest, ParameterDestroyedFirstIsUnregistered)
{
    Configurable owner;
    {
        IntParameter temporary("t", 1, &owner);
        EXPECT_EQ(owner.parameters().size(), 1u);
    }
    EXPECT_TRUE(owner.parameters().empty());
    Properties p;
    // An entry left behind for the destroyed parameter would be used here, after its lifetime.
    owner.configuration(&p);
    EXPECT_TRUE(p.empty());
}

TEST(ConfigurableTest, ParameterOutlivingItsOwnerForgetsIt)
{
    auto owner = std::make_unique<Configurable>();
    IntParameter survivor("s", 1, owner.get());
    owner.reset();
    EXPECT_EQ(survivor.owner(), nullptr);
    survivor.setValue(2);    // no owner to notify any more
}
