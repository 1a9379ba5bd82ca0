#pragma once

#include "platform/core/NotCopyable.h"
#include "platform/core/Version.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Revududu::GL
{
/// Kinds of OpenGL objects whose deletion may have to wait for the GL thread.
enum class ObjectKind
{
    Texture,
    Buffer,
    Program,
    Sampler,
};

/// The host's OpenGL context: headless (EGL on a surfaceless Mesa display, or a pbuffer on the
/// default display), OpenGL 4.4 core or newer.
///
/// One context serves the process. It is made when the process's main thread first asks for
/// it and stays current on that thread until the process ends; that thread is the GL thread.
/// Other threads get no context: their callers take their CPU paths, as on a host whose worker
/// threads have no OpenGL. Setting the environment variable RIVIZED_GL to 0 turns OpenGL off
/// for the whole process; so does a machine without an EGL display or without a 4.4 context.
class Context : Utils::NotCopyable
{
public:
    /// The context, when the calling thread is the GL thread and OpenGL is available; else null.
    static Context* current();

    /// Whether the environment turns OpenGL off for the process (RIVIZED_GL=0).
    static bool turnedOff();

    /// How many times the GL thread has asked for the context, or any thread whether OpenGL is
    /// turned off. Work during which the count stays the same took the path it takes with
    /// OpenGL turned off: a test runner tells by it which tests a run without OpenGL repeats.
    static std::uint64_t questionsAsked();

    /// The context's OpenGL version (4.5.0 on Mesa's llvmpipe).
    const Utils::Version& version() const { return m_version; }
    /// The renderer's name, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    const std::string& renderer() const { return m_renderer; }

    /// Takes every pending OpenGL error off the queue, logging each under "GL" with `where`;
    /// true when there was none. Callers check after their work, so no error of theirs reaches
    /// later work.
    bool checkErrors(std::string_view where);

    /// Returns once every command given so far has been carried out, so that work split into
    /// parts can tell how far it got.
    void finish();

    /// Deletes an object now when the caller is on the GL thread, else the next time the GL
    /// thread asks for the context (an object may die on any thread; its name may not be
    /// deleted there).
    static void deleteObject(ObjectKind kind, unsigned name);

    /// An empty vertex array, which core OpenGL needs bound for drawing without vertex data.
    unsigned emptyVertexArray() const { return m_emptyVertexArray; }

private:
    Context(Utils::Version version, std::string renderer);
    static Context* create();
    void deletePendingObjects();

    Utils::Version m_version;
    std::string m_renderer;
    unsigned m_emptyVertexArray = 0;
};
}    // namespace Revududu::GL
