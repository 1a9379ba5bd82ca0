/*
 * Sends a value of one of several kinds to a shader uniform, converted to the type the shader
 * declares. uploadUniform() visits the variant with an Uploader, whose overload for the value's
 * kind compares the declared type and calls the matching glProgramUniform function, or returns
 * false before any GL call. Each call names its program, so the program need not be in use. The
 * result speaks only for the match of kind and type, as no GL error is read here.
 */
#include "platform/gl/UniformUpload.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace Revududu::GL::detail
{
namespace
{
// Scalar uniforms that take an integer: ints and bools, and the opaque types (samplers and
// images), which take a texture or image unit.
bool takesInt(GLenum type)
{
    // Names types that refuse a single int, so the many sampler and image types fall to the
    // default. GL_UNSIGNED_INT is listed because the caller handles it first, with a sign check.
    switch (type)
    {
        case GL_FLOAT:
        case GL_DOUBLE:
        case GL_UNSIGNED_INT:
        case GL_FLOAT_VEC2:
        case GL_FLOAT_VEC3:
        case GL_FLOAT_VEC4:
        case GL_DOUBLE_VEC2:
        case GL_DOUBLE_VEC3:
        case GL_DOUBLE_VEC4:
        case GL_INT_VEC2:
        case GL_INT_VEC3:
        case GL_INT_VEC4:
        case GL_UNSIGNED_INT_VEC2:
        case GL_UNSIGNED_INT_VEC3:
        case GL_UNSIGNED_INT_VEC4:
        case GL_BOOL_VEC2:
        case GL_BOOL_VEC3:
        case GL_BOOL_VEC4:
        case GL_FLOAT_MAT2:
        case GL_FLOAT_MAT3:
        case GL_FLOAT_MAT4:
        case GL_DOUBLE_MAT2:
        case GL_DOUBLE_MAT3:
        case GL_DOUBLE_MAT4: return false;
        default: return true;
    }
}

struct Uploader
{
    GLuint program;
    GLint location;
    GLenum type;
    int arraySize;

    bool operator()(int v) const
    {
        if (type == GL_FLOAT)
            glProgramUniform1f(program, location, float(v));
        else if (type == GL_DOUBLE)
            glProgramUniform1d(program, location, double(v));
        else if (type == GL_UNSIGNED_INT)
        {
            // A cast would turn -1 into 4294967295, so negative values are refused.
            if (v < 0)
                return false;
            glProgramUniform1ui(program, location, GLuint(v));
        }
        else if (takesInt(type))
            glProgramUniform1i(program, location, v);
        else
            return false;
        return true;
    }

    bool operator()(double v) const
    {
        // Integer uniforms refuse a double, even a whole one such as 2.0, so no fraction is
        // dropped silently.
        if (type == GL_FLOAT)
            glProgramUniform1f(program, location, float(v));
        else if (type == GL_DOUBLE)
            glProgramUniform1d(program, location, v);
        else
            return false;
        return true;
    }

    bool operator()(float v) const { return (*this)(double(v)); }

    bool operator()(const Eigen::Vector3d& v) const
    {
        if (type == GL_FLOAT_VEC3)
            glProgramUniform3f(program, location, float(v[0]), float(v[1]), float(v[2]));
        else if (type == GL_DOUBLE_VEC3)
            glProgramUniform3d(program, location, v[0], v[1], v[2]);
        else
            return false;
        return true;
    }

    bool operator()(const Eigen::Vector4d& v) const
    {
        if (type == GL_FLOAT_VEC4)
            glProgramUniform4f(program, location, float(v[0]), float(v[1]), float(v[2]), float(v[3]));
        else if (type == GL_DOUBLE_VEC4)
            glProgramUniform4d(program, location, v[0], v[1], v[2], v[3]);
        else
            return false;
        return true;
    }

    bool operator()(const Eigen::Matrix4d& m) const
    {
        // Eigen matrices are column-major, as OpenGL expects them.
        if (type == GL_FLOAT_MAT4)
        {
            // The cast alone is an unevaluated Eigen expression without memory; storing it gives
            // data() something to point at.
            const Eigen::Matrix4f f = m.cast<float>();
            glProgramUniformMatrix4fv(program, location, 1, GL_FALSE, f.data());
        }
        else if (type == GL_DOUBLE_MAT4)
            glProgramUniformMatrix4dv(program, location, 1, GL_FALSE, m.data());
        else
            return false;
        return true;
    }

    bool operator()(const std::vector<Eigen::Matrix4f>& list) const
    {
        // A list of 70 for an array of 64 uploads the first 64; a list of 10 sets the first 10
        // elements and leaves the rest. A negative arraySize becomes 0 before the unsigned cast,
        // which would otherwise make it huge.
        const GLsizei count = GLsizei(std::min<std::size_t>(list.size(), std::size_t(std::max(arraySize, 0))));
        if (type == GL_FLOAT_MAT4)
        {
            std::vector<float> packed;
            packed.reserve(std::size_t(count) * 16);
            for (GLsizei i = 0; i < count; ++i)
                packed.insert(packed.end(), list[std::size_t(i)].data(), list[std::size_t(i)].data() + 16);
            // An empty list makes no GL call and still counts as a success.
            if (count > 0)
                glProgramUniformMatrix4fv(program, location, count, GL_FALSE, packed.data());
        }
        else if (type == GL_DOUBLE_MAT4)
        {
            // insert() converts each float to double while copying, as glProgramUniformMatrix4dv
            // reads doubles.
            std::vector<double> packed;
            packed.reserve(std::size_t(count) * 16);
            for (GLsizei i = 0; i < count; ++i)
                packed.insert(packed.end(), list[std::size_t(i)].data(), list[std::size_t(i)].data() + 16);
            if (count > 0)
                glProgramUniformMatrix4dv(program, location, count, GL_FALSE, packed.data());
        }
        else
            return false;
        return true;
    }
};
}    // namespace

bool uploadUniform(unsigned program, int location, unsigned type, int arraySize, const Program::Value& value)
{
    return std::visit(Uploader{program, location, type, arraySize}, value);
}

std::string_view valueKind(const Program::Value& value)
{
    // index() selects the name, so the order must follow the alternatives of Program::Value, and a
    // new alternative needs an entry at its own position.
    static constexpr std::string_view names[] = {"an int",      "a float",    "a double",         "a Vector3d",
                                                 "a Vector4d", "a Matrix4d", "a list of Matrix4f"};
    return names[value.index()];
}
}    // namespace Revududu::GL::detail
