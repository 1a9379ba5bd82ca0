/*
 * Turns shader stage texts into linked OpenGL programs and keeps the values of their uniforms. The
 * create* factories wrap the stages in a temporary description and call compiled(), which makes a
 * fresh object through describe() and runs build() on it. build() compiles each stage, links, and
 * has readUniforms() record the active uniforms; setValue() later looks names up in that table to
 * upload. Building and uploading happen only where Context::current() answers, and a failed build
 * is logged and ends in a null program.
 */
#include "platform/gl/Program.h"

#include "platform/core/Log.h"
#include "platform/core/Resource.h"
#include "platform/gl/Context.h"
#include "platform/gl/UniformUpload.h"

#include <epoxy/gl.h>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <utility>

namespace Revududu::GL
{
namespace
{
constexpr std::string_view programLogCategory = "GL.Program";

// The stage text as the driver sees it: the source's version line, the defines, the includes,
// then the source's own lines numbered as in the source.
std::string stageText(const std::string& source, const std::string& includes, const std::string& defines)
{
    std::string version = "#version 450 core";
    std::string body = source;
    int firstLine = 1;
    // GLSL wants #version ahead of other directives, so that line is lifted out and the defines go
    // in after it.
    const std::size_t start = source.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && source.compare(start, 8, "#version") == 0)
    {
        const std::size_t end = source.find('\n', start);
        version = source.substr(start, end == std::string::npos ? std::string::npos : end - start);
        body = end == std::string::npos ? std::string() : source.substr(end + 1);
        // For the text "\n#version 450\nvoid main() {}" start is 1, so the loop counts one line
        // break and the increment below steps over the version line: firstLine becomes 3, the line
        // on which the body begins.
        for (std::size_t i = 0; i < start; ++i)
            firstLine += source[i] == '\n';
        ++firstLine;
    }
    return version + "\n" + defines + "\n" + includes + "\n#line " + std::to_string(firstLine) + "\n" + body;
}

std::string infoLog(GLuint object, bool isProgram)
{
    // The length GL reports includes the terminating zero and is 0 when there is no log; the
    // buffer keeps at least one character so that strlen() finds an end.
    GLint length = 0;
    isProgram ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string text(std::size_t(std::max(length, 1)), '\0');
    isProgram ? glGetProgramInfoLog(object, length, nullptr, text.data())
              : glGetShaderInfoLog(object, length, nullptr, text.data());
    text.resize(std::strlen(text.c_str()));
    return text;
}

GLuint compileStage(GLenum stage, std::string_view stageName, const std::string& text)
{
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    Log::error(programLogCategory, fmt::format("The {} shader does not compile:\n{}", stageName, infoLog(shader, false)));
    Log::logLazily(Log::Debug, programLogCategory, [&] { return fmt::format("Text of the {} shader:\n{}", stageName, text); });
    glDeleteShader(shader);
    return 0;
}

// Atomic, since buildCount() may be read on any thread while the GL thread builds.
std::atomic<int> builds{0};

/// The stage texts: the arguments themselves, or the resources they name.
std::optional<Program::Sources> stageSources(Program::Sources sources, Program::CompilationMode mode)
{
    if (mode != Program::FromResources)
        return sources;
    // The parameter is a copy, so each resource path can be overwritten with the text it names.
    for (std::string* stage : {&sources.vertex, &sources.geometry, &sources.fragment, &sources.compute})
    {
        if (stage->empty())
            continue;
        const std::optional<ByteBuffer> text = Resource::query(*stage);
        if (!text)
        {
            Log::error(programLogCategory, "No resource serves the shader " + *stage);
            return std::nullopt;
        }
        *stage = std::string(text->begin(), text->end());
    }
    return sources;
}

std::shared_ptr<Program> compile(const Program::Sources& stages, const std::string& defines,
                                 Program::CompilationMode mode)
{
    if (!Context::current())
        return nullptr;
    const std::optional<Program::Sources> sources = stageSources(stages, mode);
    if (!sources)
        return nullptr;
    // The defines go to compiled() alone; giving them to the temporary as well would put them into
    // the text twice.
    return Program(*sources).compiled({}, defines);
}

bool hasUsableStages(const Program::Sources& s)
{
    if (!s.compute.empty())
        return s.vertex.empty() && s.geometry.empty() && s.fragment.empty();
    return !s.vertex.empty() && !s.fragment.empty();
}
}    // namespace

Program::Program() = default;

Program::Program(Sources sources, std::string defines)
    : m_sources(std::move(sources))
    , m_defines(std::move(defines))
{
}

Program::~Program()
{
    Context::deleteObject(ObjectKind::Program, m_id);
}

std::shared_ptr<Program> Program::createVertexFragment(const std::string& vertex, const std::string& fragment,
                                                       const std::string& defines, CompilationMode mode)
{
    return compile(Sources{vertex, {}, fragment, {}}, defines, mode);
}

std::shared_ptr<Program> Program::createVertexGeometryFragment(const std::string& vertex, const std::string& geometry,
                                                               const std::string& fragment, const std::string& defines,
                                                               CompilationMode mode)
{
    return compile(Sources{vertex, geometry, fragment, {}}, defines, mode);
}

int Program::buildCount()
{
    return builds.load();
}

std::shared_ptr<Program> Program::createCompute(const std::string& compute, const std::string& defines)
{
    return Program(Sources{{}, {}, {}, compute}).compiled({}, defines);
}

std::unique_ptr<Program> Program::describe(Sources sources, std::string defines) const
{
    return std::make_unique<Program>(std::move(sources), std::move(defines));
}

std::shared_ptr<Program> Program::compiled(const std::string& includes, const std::string& defines) const
{
    if (!Context::current())
        return nullptr;
    if (!hasUsableStages(m_sources))
    {
        Log::error(programLogCategory, "A program needs a compute shader alone, or a vertex and a fragment shader");
        return nullptr;
    }
    std::string allDefines = m_defines.empty() ? defines : defines.empty() ? m_defines : m_defines + "\n" + defines;
    // describe() is virtual, so a derived description yields its own kind. The copy starts with no
    // recorded arguments, and its m_defines already joins both define texts, which is why build()
    // gets that member rather than `defines`.
    std::shared_ptr<Program> program = describe(m_sources, std::move(allDefines));
    if (!program->build(includes, program->m_defines))
        return nullptr;
    return program;
}

bool Program::build(const std::string& includes, const std::string& defines)
{
    ++builds;
    // Not null: compiled(), the one caller, has checked it on this thread.
    Context* context = Context::current();
    const std::array<std::tuple<GLenum, std::string_view, const std::string*>, 4> stages{{
        {GL_VERTEX_SHADER, "vertex", &m_sources.vertex},
        {GL_GEOMETRY_SHADER, "geometry", &m_sources.geometry},
        {GL_FRAGMENT_SHADER, "fragment", &m_sources.fragment},
        {GL_COMPUTE_SHADER, "compute", &m_sources.compute},
    }};
    std::vector<GLuint> shaders;
    bool compiledAll = true;
    for (const auto& [stage, name, source] : stages)
    {
        if (source->empty())
            continue;
        const GLuint shader = compileStage(stage, name, stageText(*source, includes, defines));
        // A stage that fails does not end the loop, so one build logs the errors of every broken
        // stage.
        compiledAll = compiledAll && shader != 0;
        if (shader)
            shaders.push_back(shader);
    }
    GLuint program = 0;
    if (compiledAll)
    {
        program = glCreateProgram();
        for (GLuint shader : shaders)
            glAttachShader(program, shader);
        glLinkProgram(program);
        // glDeleteShader only marks a shader that is still attached to a program; detaching lets
        // the deletion below free it.
        for (GLuint shader : shaders)
            glDetachShader(program, shader);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            Log::error(programLogCategory, "The program does not link:\n" + infoLog(program, true));
            glDeleteProgram(program);
            program = 0;
        }
    }
    for (GLuint shader : shaders)
        glDeleteShader(shader);
    // checkErrors() runs even without a program, to empty the queue; an error also discards a
    // program that linked.
    if (!context->checkErrors("Building a program") && program)
    {
        glDeleteProgram(program);
        program = 0;
    }
    m_id = program;
    if (m_id)
        readUniforms();
    return m_id != 0;
}

void Program::readUniforms()
{
    GLint count = 0;
    glGetProgramInterfaceiv(m_id, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
    // The order here fixes the indices into `values` below: 0 type, 1 array size, 2 location, 3
    // name length.
    const GLenum properties[] = {GL_TYPE, GL_ARRAY_SIZE, GL_LOCATION, GL_NAME_LENGTH};
    for (GLint i = 0; i < count; ++i)
    {
        GLint values[4] = {};
        glGetProgramResourceiv(m_id, GL_UNIFORM, GLuint(i), 4, properties, 4, nullptr, values);
        if (values[2] < 0)
            continue;    // a member of a uniform block
        std::string name(std::size_t(std::max(values[3], 1)), '\0');
        glGetProgramResourceName(m_id, GL_UNIFORM, GLuint(i), values[3], nullptr, name.data());
        name.resize(std::strlen(name.c_str()));
        // GL lists an array under its first element: bones[0] is stored as bones, the name callers
        // pass to setArgument() and hasUniform(). A member of a structure array, such as
        // lights[1].color, keeps its index.
        if (name.ends_with("[0]"))
            name.resize(name.size() - 3);
        m_uniforms[name] = Uniform{values[2], unsigned(values[0]), values[1]};
    }
}

void Program::enable() const
{
    if (m_id && Context::current())
        glUseProgram(m_id);
}

void Program::disable() const
{
    if (m_id && Context::current())
        glUseProgram(0);
}

bool Program::dispatchCompute(const Eigen::Vector3i& workGroups) const
{
    Context* context = Context::current();
    if (!m_id || m_sources.compute.empty() || !context)
        return false;
    // A zero or negative count on an axis runs nothing, and the result then depends on the error
    // check alone; cast to GLuint, -1 would become 4294967295.
    if ((workGroups.array() > 0).all())
    {
        glUseProgram(m_id);
        glDispatchCompute(GLuint(workGroups[0]), GLuint(workGroups[1]), GLuint(workGroups[2]));
        // Shader writes to images and storage buffers are not ordered with later commands by
        // themselves; this barrier covers every kind of later access.
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        glUseProgram(0);
    }
    return context->checkErrors("Running a compute program");
}

void Program::setValue(const std::string& name, Value value)
{
    // Recorded before the GL checks, so that a description keeps the value too. `value` is moved
    // from here, so the code below reads `stored`.
    const auto stored = m_arguments.insert_or_assign(name, std::move(value)).first;
    if (!m_id || !Context::current())
        return;
    const auto uniform = m_uniforms.find(name);
    // The linker may drop uniforms that the shaders do not use, so a missing name is ordinary and
    // passes without a warning.
    if (uniform == m_uniforms.end())
        return;
    const Uniform& u = uniform->second;
    if (!detail::uploadUniform(m_id, u.location, u.type, u.arraySize, stored->second))
        Log::logLazily(Log::Warning, programLogCategory, [&] {
            return fmt::format("The uniform {} (type 0x{:04X}) cannot take {}", name, u.type,
                               detail::valueKind(stored->second));
        });
}
}    // namespace Revududu::GL
