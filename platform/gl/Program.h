#pragma once

#include "platform/core/NotCopyable.h"

#include <Eigen/Core>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace Revududu::GL
{
/// A shader program: its stage sources and define text, the compiled OpenGL program, and the
/// values of its uniforms.
///
/// A Program made by a constructor is a description: it compiles nothing. compiled() (or the
/// create* factories, or a ProgramCache) makes a working copy with the OpenGL program, or null
/// when there is no GL on this thread or the sources do not compile or link; the driver's log
/// then goes to the host log (error, category "GL.Program"). A program is never half-built.
///
/// Uniforms: setArgument(name, value) records the value under the name (the last value wins;
/// argument() reads it back) and, on a compiled program, uploads it at once, converted to the
/// type the shader declares: int to int, bool, unsigned and sampler uniforms; float and double
/// to float or double; Vector3d and Vector4d to vec3/vec4 or dvec3/dvec4; Matrix4d to mat4 or
/// dmat4; a list of Matrix4f to a mat4 or dmat4 array (as many as both hold). A name the
/// compiled shader does not use is only recorded; a value whose kind does not fit the
/// declaration is recorded and reported (warning, "GL.Program").
///
/// Stage sources: each may begin with its own "#version" line (else "#version 450 core" is
/// used); the includes and defines of a compiled copy follow that line, and the source keeps
/// its own line numbers in the driver's messages. A program has a compute stage alone, or a
/// vertex and a fragment stage with an optional geometry stage between them.
///
/// OpenGL objects belong to the GL thread (see Context); a program may be destroyed anywhere.
class Program : Utils::NotCopyable
{
public:
    using Value =
        std::variant<int, float, double, Eigen::Vector3d, Eigen::Vector4d, Eigen::Matrix4d, std::vector<Eigen::Matrix4f>>;

    /// Stage texts; an empty text is a stage the program does not have.
    struct Sources
    {
        std::string vertex;
        std::string geometry;
        std::string fragment;
        std::string compute;
    };

    /// What the stage arguments of the create* factories are: source text, or resource paths
    /// ("repository/file") that the host's resources serve as text.
    enum CompilationMode : int
    {
        FromSources = 0,
        FromResources = 1,
    };

    /// A program without sources: it never compiles and only records the uniforms set on it.
    Program();
    /// The description of a program from its stage sources and its own define text.
    explicit Program(Sources sources, std::string defines = {});
    virtual ~Program();

    /// A compiled program from its stages, or null (see above). With FromResources, a path the
    /// resources do not serve is reported (error, "GL.Program") and gives null; without GL on
    /// this thread nothing is read or reported.
    static std::shared_ptr<Program> createVertexFragment(const std::string& vertex, const std::string& fragment,
                                                         const std::string& defines = {},
                                                         CompilationMode mode = FromSources);
    static std::shared_ptr<Program> createVertexGeometryFragment(const std::string& vertex, const std::string& geometry,
                                                                 const std::string& fragment,
                                                                 const std::string& defines = {},
                                                                 CompilationMode mode = FromSources);
    static std::shared_ptr<Program> createCompute(const std::string& compute, const std::string& defines = {});

    /// A compiled copy of this description, of the same kind, with `defines` after the
    /// description's own define text and `includes` after both; null on failure (see above).
    std::shared_ptr<Program> compiled(const std::string& includes, const std::string& defines) const;

    bool isCompiled() const { return m_id != 0; }
    /// How many programs this process tried to compile and link, successful or not.
    static int buildCount();
    /// The OpenGL program name, 0 for a description.
    unsigned id() const { return m_id; }
    const Sources& sources() const { return m_sources; }
    const std::string& defines() const { return m_defines; }

    /// Makes the compiled program the current one of the GL thread (or none).
    void enable() const;
    void disable() const;
    /// Runs a compiled compute program over `workGroups` work groups; its writes are visible to
    /// what follows. False for other programs, without GL on this thread, or on a driver error.
    bool dispatchCompute(const Eigen::Vector3i& workGroups) const;

    template <class T>
        requires std::is_constructible_v<Value, T>
    void setArgument(const std::string& name, const T& value)
    {
        setValue(name, Value(value));
    }

    /// The last value set under `name`, if it was set with type T.
    template <class T>
    std::optional<T> argument(const std::string& name) const
    {
        auto it = m_arguments.find(name);
        if (it == m_arguments.end() || !std::holds_alternative<T>(it->second))
            return std::nullopt;
        return std::get<T>(it->second);
    }

    const std::map<std::string, Value>& arguments() const { return m_arguments; }

    /// True when the compiled program declares a uniform of that name (arrays by their name
    /// without index).
    bool hasUniform(const std::string& name) const { return m_uniforms.contains(name); }

protected:
    /// A description of the same kind with these sources, for compiled(); derived kinds
    /// return their own type.
    virtual std::unique_ptr<Program> describe(Sources sources, std::string defines) const;

private:
    struct Uniform
    {
        int location = -1;
        unsigned type = 0;
        int arraySize = 1;
    };

    void setValue(const std::string& name, Value value);
    bool build(const std::string& includes, const std::string& defines);
    void readUniforms();

    Sources m_sources;
    std::string m_defines;
    unsigned m_id = 0;
    std::map<std::string, Uniform> m_uniforms;
    std::map<std::string, Value> m_arguments;
};
}    // namespace Revududu::GL
