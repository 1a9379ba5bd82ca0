/*
 * Makes an OpenGL context through EGL, without a window, and hands it out on the main thread. The
 * first call to current() there tries to create it, and the outcome, null included, stands for the
 * rest of the process. Names of GL objects released where no context is at hand wait in a queue,
 * which current() empties when it is next called with a context. checkErrors() turns GL's error
 * queue into log lines and a yes or no.
 */
#include "platform/gl/Context.h"

#include "platform/core/Log.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <fmt/format.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Revududu::GL
{
namespace
{
constexpr std::string_view category = "GL";

// Counts the calls to turnedOff() and those to current() on the main thread; the first such
// current() adds two, as create() asks turnedOff(). Relaxed order is enough because the count
// orders no other data.
std::atomic<std::uint64_t> questions{0};

bool onMainThread()
{
    // On Linux the main thread's id equals the process id; the answer is kept per thread, so each
    // thread makes the system calls once.
    thread_local const bool isMain = gettid() == getpid();
    return isMain;
}

// Compares whole names between spaces, since a substring search would find "EGL_KHR_image" inside
// "EGL_KHR_image_base". A null list, as eglQueryString returns on failure, counts as empty.
bool hasExtension(const char* extensions, std::string_view name)
{
    if (!extensions)
        return false;
    std::string_view list(extensions);
    for (std::size_t start = 0; start < list.size();)
    {
        std::size_t end = list.find(' ', start);
        if (end == std::string_view::npos)
            end = list.size();
        if (list.substr(start, end - start) == name)
            return true;
        start = end + 1;
    }
    return false;
}

// Never destroyed, like the context: objects may still be released while statics are torn down.
std::mutex& pendingMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

// To be touched only with pendingMutex() held.
std::vector<std::pair<ObjectKind, unsigned>>& pendingDeletions()
{
    static auto* pending = new std::vector<std::pair<ObjectKind, unsigned>>;
    return *pending;
}

// Set while pendingDeletions() holds names, so that the GL thread takes the lock only then.
std::atomic<bool> g_deletionsPending = false;

// The context must be current on the calling thread.
void deleteNow(ObjectKind kind, GLuint name)
{
    switch (kind)
    {
        case ObjectKind::Texture: glDeleteTextures(1, &name); break;
        case ObjectKind::Buffer: glDeleteBuffers(1, &name); break;
        case ObjectKind::Program: glDeleteProgram(name); break;
        case ObjectKind::Sampler: glDeleteSamplers(1, &name); break;
    }
}

struct Made
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    // Stays EGL_NO_SURFACE when the context is current without a surface.
    EGLSurface surface = EGL_NO_SURFACE;
};

// The display: Mesa's surfaceless platform where the client offers it (no window system, no
// device files needed), else the default display. A display that was initialised stays so
// until the process ends: terminating it unloads the driver, which the process may still map.
std::optional<EGLDisplay> openDisplay(bool& surfaceless)
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLint major = 0;
    EGLint minor = 0;
    surfaceless = hasExtension(clientExtensions, "EGL_EXT_platform_base") &&
                  hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless");
    if (surfaceless)
    {
        EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor))
            return display;
        // Reset for the default display, because makeContext() decides by this flag whether it may
        // leave out the surface.
        surfaceless = false;
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor))
        return display;
    return std::nullopt;
}

// Leaves the new context current on the calling thread, or fills `reason` and returns nothing.
std::optional<Made> makeContext(std::string& reason)
{
    // libepoxy ends the process when it cannot load libEGL; a machine without it has no GL.
    if (!dlopen("libEGL.so.1", RTLD_LAZY | RTLD_GLOBAL))
    {
        reason = "libEGL.so.1 cannot be loaded";
        return std::nullopt;
    }
    bool surfaceless = false;
    const std::optional<EGLDisplay> display = openDisplay(surfaceless);
    if (!display)
    {
        reason = "no EGL display";
        return std::nullopt;
    }
    // EGL keeps the bound API per thread and starts with OpenGL ES, so this has to come before the
    // context is created.
    if (!eglBindAPI(EGL_OPENGL_API))
    {
        reason = "the EGL display offers no OpenGL";
        return std::nullopt;
    }
    const char* displayExtensions = eglQueryString(*display, EGL_EXTENSIONS);
    const bool withoutSurface = surfaceless && hasExtension(displayExtensions, "EGL_KHR_surfaceless_context");
    // Going without a configuration also requires going without a surface, since the pbuffer below
    // is created from one.
    const bool withoutConfig = withoutSurface && hasExtension(displayExtensions, "EGL_KHR_no_config_context");
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!withoutConfig)
    {
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        // eglChooseConfig can succeed with no match at all, hence the test of the count.
        if (!eglChooseConfig(*display, attributes, &config, 1, &count) || count < 1)
        {
            reason = "no EGL configuration for OpenGL";
            return std::nullopt;
        }
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,       4,
                                        EGL_CONTEXT_MINOR_VERSION,       4,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    Made made;
    made.display = *display;
    made.context = eglCreateContext(*display, config, EGL_NO_CONTEXT, contextAttributes);
    if (made.context == EGL_NO_CONTEXT)
    {
        reason = "no OpenGL 4.4 core context";
        return std::nullopt;
    }
    if (!withoutSurface)
    {
        // One pixel is enough: the surface is there so that the context can be made current.
        const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        made.surface = eglCreatePbufferSurface(*display, config, pbuffer);
    }
    if ((!withoutSurface && made.surface == EGL_NO_SURFACE) ||
        !eglMakeCurrent(*display, made.surface, made.surface, made.context))
    {
        eglDestroyContext(*display, made.context);
        reason = "the OpenGL context cannot be made current";
        return std::nullopt;
    }
    return made;
}
}    // namespace

// Calls GL in its body, so the EGL context must already be current.
Context::Context(Utils::Version version, std::string renderer)
    : m_version(std::move(version))
    , m_renderer(std::move(renderer))
{
    // Images are transferred tightly packed, whatever their row length.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glCreateVertexArrays(1, &m_emptyVertexArray);
}

Context* Context::create()
{
    // Asked before makeContext(), so that nothing of EGL is loaded from here when GL is turned
    // off.
    if (turnedOff())
        return nullptr;
    std::string reason;
    const std::optional<Made> made = makeContext(reason);
    if (made)
    {
        GLint major = 0;
        GLint minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        // Checks the version the context reports: 4.4, 4.6 and 5.0 pass, 4.3 does not.
        if (major > 4 || (major == 4 && minor >= 4))
        {
            const auto text = [](GLenum name) {
                const GLubyte* s = glGetString(name);
                // glGetString gives null on an error, and a std::string must not be built from
                // null.
                return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
            };
            return new Context(Utils::Version(major, minor, 0, "", text(GL_VERSION)), text(GL_RENDERER));
        }
        // Released from the thread first, because EGL only marks a context for destruction while
        // it is current.
        eglMakeCurrent(made->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(made->display, made->context);
        reason = fmt::format("OpenGL {}.{} only", major, minor);
    }
    Log::logLazily(Log::Info, category,
                   [&] { return "No OpenGL 4.4 context (" + reason + "): GPU paths take their CPU fallback"; });
    return nullptr;
}

Context* Context::current()
{
    // Stands before the static below, so that a first call from a worker cannot create the context
    // on the wrong thread.
    if (!onMainThread())
        return nullptr;
    questions.fetch_add(1, std::memory_order_relaxed);
    // Made once and never destroyed: objects released while the process ends still find it.
    static Context* const context = create();
    // Each call on the GL thread thus also clears away what other threads have released.
    if (context)
        context->deletePendingObjects();
    return context;
}

// Only the exact value "0" turns GL off; unset, empty or other values leave it on. The environment
// is read at each call, but a change after the first current() on the main thread no longer
// affects the context.
bool Context::turnedOff()
{
    questions.fetch_add(1, std::memory_order_relaxed);
    const char* setting = std::getenv("RIVIZED_GL");
    return setting && std::string_view(setting) == "0";
}

std::uint64_t Context::questionsAsked()
{
    return questions.load(std::memory_order_relaxed);
}

void Context::finish()
{
    glFinish();
}

// GL keeps errors until they are read, so one raised earlier and not yet fetched is also logged
// under `where` and makes the answer false.
bool Context::checkErrors(std::string_view where)
{
    bool clean = true;
    // A lost context reports forever; a few reads empty any real queue.
    for (int i = 0; i < 16; ++i)
    {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        clean = false;
        Log::logLazily(Log::Error, category, [&] { return fmt::format("{}: OpenGL error 0x{:04X}", where, error); });
    }
    return clean;
}

void Context::deleteObject(ObjectKind kind, unsigned name)
{
    // GL uses 0 for no object, so there is nothing to release.
    if (name == 0)
        return;
    if (current())
    {
        deleteNow(kind, name);
        return;
    }
    std::lock_guard lock(pendingMutex());
    pendingDeletions().emplace_back(kind, name);
    // Set under the lock, as it is cleared under it, so that clearing cannot wipe out the mark of
    // a name still waiting.
    g_deletionsPending = true;
}

void Context::deletePendingObjects()
{
    // Read without the lock; a name queued just after this is taken at the next call.
    if (!g_deletionsPending)
        return;
    std::vector<std::pair<ObjectKind, unsigned>> pending;
    {
        std::lock_guard lock(pendingMutex());
        // Only the swap needs the lock: the GL calls follow after its release, so releasing
        // threads do not wait for the driver.
        pending.swap(pendingDeletions());
        g_deletionsPending = false;
    }
    for (const auto& [kind, name] : pending)
        deleteNow(kind, name);
}
}    // namespace Revududu::GL
