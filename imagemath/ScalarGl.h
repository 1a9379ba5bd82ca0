/*
 * Puts a constant into a shader as a float uniform: tagging names it, and the upload looks that
 * name up by prefix, returning false when there is none.
 */
#pragma once

#include "imagemath/ConstantGl.h"
#include "platform/gl/Program.h"

namespace Revududu::ImageMath::internal
{
/// GPU face of Scalar<T> (S): a float uniform named "scalar" + the value type's name + counter.
template <class S>
class ScalarGl : public ConstantGl
{
public:
    void tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const override
    {
        // value() returns a reference, so this is the address of the node's own member.
        tagConstant(tags, counters, prefix, &scalar().value(), "scalar", typeid(typename S::ValueType),
                    std::type_index(typeid(S)));
    }

    void getUniformDefinitionList(std::string& out, const std::vector<int>&, const std::string&) const override
    {
        declareUniform(out, "float");
    }

    bool setArguments(GL::Program& program, const std::vector<int>&, const std::string& prefix) const override
    {
        const std::optional<std::string> name = uniformName(prefix);
        if (!name)
            return false;
        program.setArgument(*name, scalar().value());
        return true;
    }

private:
    // Valid only while S derives from ScalarGl<S>, as Scalar<T> does; the cast is unchecked.
    const S& scalar() const { return static_cast<const S&>(*this); }
};
}    // namespace Revududu::ImageMath::internal
