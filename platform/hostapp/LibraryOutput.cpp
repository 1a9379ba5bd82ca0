/*
 * Routes Qt's messages into the host's log through a process-wide handler held for the object's
 * life, and sets environment variables that must be in place before the graphics libraries read
 * them.
 */
#include "platform/hostapp/LibraryOutput.h"

#include "platform/core/Log.h"

#include <QtGlobal>

#include <cstdlib>
#include <cstring>

namespace Revududu
{
namespace
{
int levelOf(QtMsgType type)
{
    switch (type)
    {
        case QtDebugMsg: return Log::Debug;
        case QtInfoMsg: return Log::Info;
        case QtWarningMsg: return Log::Warning;
        case QtCriticalMsg:
        case QtFatalMsg: return Log::Error;
    }
    return Log::Error;
}

void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Qt's messages without a category of their own come in its "default" one.
    const bool categorised = context.category && std::strcmp(context.category, "default") != 0;
    Log::log(levelOf(type), categorised ? context.category : "Qt", text.toStdString());
}
}    // namespace

LibraryOutput::LibraryOutput()
{
    qInstallMessageHandler(logQtMessage);
    // The final 0 keeps a value the environment already has.
    setenv("EGL_LOG_LEVEL", "fatal", 0);
}

void LibraryOutput::prepareForWidgets()
{
    // An empty variable counts as unset; a later call stops here even if making the folder failed.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || m_runtimeFolder)
        return;
    m_runtimeFolder.emplace();
    if (m_runtimeFolder->isValid())
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(m_runtimeFolder->path().string()));
}

LibraryOutput::~LibraryOutput()
{
    // Null restores Qt's default handler; the runtime folder, a member, goes after this.
    qInstallMessageHandler(nullptr);
}
}    // namespace Revududu
