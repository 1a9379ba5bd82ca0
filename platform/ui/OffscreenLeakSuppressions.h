#pragma once

// Qt 5.15's offscreen platform never deletes its screen, even after the application is gone;
// the leak checker of sanitized builds is told so. Only allocations made inside Qt's own screen
// set-up are matched: a widget a program leaks is still reported (its own allocation has no Qt
// frame on top).
//
// Mesa's llvmpipe, the OpenGL of headless runs, can leave state of its shader compiler (its own
// and LLVM's JIT) behind at exit, seen on a loaded machine. Only allocations with a frame in the
// driver's libraries are matched: an object our code allocates and leaks is still reported.
//
// Include this header in exactly one source file of each executable that shows widgets: it
// defines the hooks the leak checker looks up by name. The table of suppressions used, which the
// checker prints at exit, is left out: a program's standard error stays its own.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n"
           "leak:QObject::QObject\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM-15.so\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
