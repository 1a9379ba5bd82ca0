#pragma once

#include "platform/imagemath/GlExprInterface.h"

#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

namespace Revududu::ImageMath::internal
{
/// The GPU face shared by the constant leaves: a constant is a shader uniform.
///
/// A naming pass names the constant after its kind, its value type and a counter
/// ("scalard0", "channelWiseScalard1", after the pass's prefix) and makes it the uniform's
/// owner, unless the same value was named before in the pass: then the constant takes that
/// name and declares and uploads nothing. Copies keep name, prefix and owner flag.
class ConstantGl : public GlExprInterface
{
public:
    ~ConstantGl() override;
    /// The uniform's name (after a naming pass when `root`).
    std::string evalString(bool root) const override;
    void getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                   const std::string& prefix) const override;
    std::vector<GlExprInterface*> children() override { return {}; }
    std::vector<const GlExprInterface*> children() const override { return {}; }

    const std::string& glslName() const { return m_glslName; }
    /// The prefix of the pass that named the constant.
    const std::string& taggingPrefix() const { return m_taggingPrefix; }
    bool ownsUniform() const { return m_ownsUniform; }

protected:
    /// Names the constant whose value lies at `valueAddress`; names of one `counterType`
    /// share a counter.
    void tagConstant(TaggingMap& tags, CounterMap& counters, const std::string& prefix, const void* valueAddress,
                     std::string_view kind, const std::type_info& valueType, std::type_index counterType) const;
    /// Appends "uniform <glslType> <name>;\n" when the constant owns its uniform.
    void declareUniform(std::string& out, std::string_view glslType) const;
    /// The name to upload the uniform under in a program built with `prefix`, or none when the
    /// constant does not own its uniform.
    std::optional<std::string> uniformName(const std::string& prefix) const;

private:
    mutable std::string m_glslName = "uninitialized";
    mutable std::string m_taggingPrefix;
    mutable bool m_ownsUniform = false;
};
}    // namespace Revududu::ImageMath::internal
