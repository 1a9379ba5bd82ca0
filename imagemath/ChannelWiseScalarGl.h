/*
 * Gives a per-channel constant its place in a GL program: a tagging pass names it, the declaration
 * uses its size, and the values are then set under the name found for the prefix.
 */
#pragma once

#include "imagemath/ConstantGl.h"
#include "platform/gl/Program.h"

namespace Revududu::ImageMath
{
template <class T, int N>
class ChannelWiseScalar;
}

namespace Revududu::ImageMath::internal
{
/// GPU face of ChannelWiseScalar<T, N> (S): a vecN uniform named "channelWiseScalar" + the
/// value type's name + counter; constants of every size share one counter.
template <class S>
class ChannelWiseScalarGl : public ConstantGl
{
public:
    void tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const override
    {
        using Counter = ChannelWiseScalar<typename S::ValueType, -1>;
        // The name does not carry the size, so separate counters could give a vec3 and a vec4 the
        // same name.
        tagConstant(tags, counters, prefix, &constant().values(), "channelWiseScalar", typeid(typename S::ValueType),
                    std::type_index(typeid(Counter)));
    }

    void getUniformDefinitionList(std::string& out, const std::vector<int>&, const std::string&) const override
    {
        // The size alone picks the type, whatever the value type: 3 gives vec3.
        declareUniform(out, "vec" + std::to_string(S::size));
    }

    bool setArguments(GL::Program& program, const std::vector<int>&, const std::string& prefix) const override
    {
        // Without a name for this prefix, nothing is set and the caller gets false.
        const std::optional<std::string> name = uniformName(prefix);
        if (!name)
            return false;
        program.setArgument(*name, constant().values());
        return true;
    }

private:
    // Valid only because S itself derives from this class with S as the argument.
    const S& constant() const { return static_cast<const S&>(*this); }
};
}    // namespace Revududu::ImageMath::internal
