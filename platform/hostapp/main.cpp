// rivized-host: a stand-in for the host application. It loads a plug-in library as the host
// does (descriptor, identifier, creation, initialisation), reports what the plug-in registered
// with the host and the structure types it registered with its own registry, lists the display
// handlers and data components the host can now make, and the algorithms its factories offer.
// It opens data files through the registered loaders (the host's own ones for "brx", "stl" and
// "nii" among them), with --recover what can be read of a damaged one; with --run it runs one
// algorithm on them, as a user picking it from a menu would, showing its progress on standard
// error and printing its result instead of the listing, and with --save it writes the result.

#include "platform/algo/FactoryRegistry.h"
#include "platform/algo/HostAlgorithmFactory.h"
#include "platform/algo/PluginLoader.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/HostJournal.h"
#include "platform/core/String.h"
#include "platform/ct/ui/ControllerFactory.h"
#include "platform/hostapp/HostListing.h"
#include "platform/hostapp/HostPanel.h"
#include "platform/hostapp/HostParameters.h"
#include "platform/hostapp/HostPluginLoading.h"
#include "platform/hostapp/HostRender.h"
#include "platform/hostapp/HostRun.h"
#include "platform/hostapp/LibraryOutput.h"
#include "platform/hostapp/RunInterruption.h"
#include "platform/ui/OffscreenLeakSuppressions.h"

#include <QApplication>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace
{
using Revududu::writeOutput;

void printUsage()
{
    std::printf("usage: rivized-host [--plugin <library>] [--list] [<data files...>]\n"
                "                    [--run <identifier> <data files...>] [--set <name>=<value>]...\n"
                "                    [--focus <index>] [--choose <entry>] [--press <button>]\n"
                "                    [--edit <name>=<value>]... [--save <file>] [--render <file.png>]\n"
                "                    [--io-set <name>=<value>]... [--recover]\n"
                "       rivized-host --run <identifier> [<data files...>] --help\n"
                "       rivized-host --help | -h\n"
                "Loads the plug-in (by default the one built with this host) and initialises it. Without\n"
                "data files and --run, or with --list, lists what it registered with the host. Opens the\n"
                "data files (given anywhere; the files after --run end at the next option) with the\n"
                "registered loaders. With --run, runs the algorithm of that identifier on them,\n"
                "configured with every --set (a name or value it does not take is refused), shows its\n"
                "progress on standard error and prints its result; the exit code is 1 when the run\n"
                "failed. With --help, lists the parameters of that algorithm, created for the data\n"
                "files given, instead of running it. With --focus, the item of that index (a\n"
                "structure, a frame) has the focus in every opened element that has one, as if the\n"
                "user had clicked it, before the run. Before it computes, --choose, --press and\n"
                "--edit work on its panel in the order given, as a user would: pick the entry of a\n"
                "choice list, press a button, enter the value of a parameter shown in the panel (a\n"
                "method's in a registration sequence, say). With --save, writes the algorithm's\n"
                "outputs (when it made none: the opened data it changed; without --run: everything\n"
                "opened) with the writer that the file's extension names. With --render, shows the\n"
                "algorithm of --run through its controller on a display whose 2D view shows the first\n"
                "opened image set, and writes one PNG per frame (<file>-<frame>.png when there are\n"
                "several). With --io-set, every reader and writer the host makes takes that parameter\n"
                "before it opens or saves a file (a name no reader has, or a value it does not take,\n"
                "is refused): the collection archive's import reads archives that inflate further\n"
                "with maxCompressionRatio and maxExtractedMiB, say. A data file of which a part cannot\n"
                "be read is refused; with --recover, the host opens what can be read of it instead,\n"
                "names each part it leaves out in one line on standard error (\"rivized-host: <file>:\n"
                "left out <part>: <why>\") and goes on, so that --save writes what was read.\n");
}

/// A line of the host's own that says `text`. A name read from a file may hold a line break,
/// an escape sequence or megabytes: the text is written as a terminal shows it whole, its
/// control characters as escapes ("\n", "\x1b"), so that the line stays one and short.
std::string hostLine(const std::string& text)
{
    return Revududu::String::printableLine("rivized-host: " + text);
}

/// Writes that line on standard error.
void writeHostLine(const std::string& text)
{
    std::fprintf(stderr, "%s\n", hostLine(text).c_str());
}

/// Writes the reason on standard error and gives the exit code: 2 for a refusal or a failure
/// around the run, 1 for a run that failed.
int fail(const std::string& message, int exitCode = 2)
{
    writeHostLine(message);
    return exitCode;
}

struct Options
{
    std::string pluginPath = RIVIZED_DEFAULT_PLUGIN;
    std::optional<std::string> runIdentifier;
    std::vector<std::string> dataFiles;
    std::vector<Revududu::Setting> settings;
    std::vector<Revududu::Setting> ioSettings;
    std::optional<std::string> savePath;
    std::optional<std::string> renderPath;
    std::optional<int> focus;
    std::vector<Revududu::PanelStep> panelSteps;
    bool list = false;
    bool help = false;
    bool recover = false;
};

bool isHelp(const char* argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool isOption(const char* argument)
{
    return std::strncmp(argument, "--", 2) == 0 || isHelp(argument);
}

/// The options, or the exit code when there is nothing more to do.
std::variant<Options, int> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc)
            options.pluginPath = argv[++i];
        else if (std::strcmp(argv[i], "--run") == 0 && i + 1 < argc && !options.runIdentifier)
        {
            options.runIdentifier = argv[++i];
            while (i + 1 < argc && !isOption(argv[i + 1]))
                options.dataFiles.push_back(argv[++i]);
        }
        else if ((std::strcmp(argv[i], "--set") == 0 || std::strcmp(argv[i], "--io-set") == 0) && i + 1 < argc)
        {
            const std::string option = argv[i];
            const std::string setting = argv[++i];
            const std::size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0)
                return fail(option + " takes <name>=<value>, not \"" + setting + "\"");
            (option == "--set" ? options.settings : options.ioSettings)
                .push_back({setting.substr(0, equals), setting.substr(equals + 1)});
        }
        else if (std::strcmp(argv[i], "--focus") == 0 && i + 1 < argc && !options.focus)
        {
            char* end = nullptr;
            const long index = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || end == argv[i] || index < 0 || index > 1 << 30)
                return fail(std::string("--focus takes an item index, not \"") + argv[i] + "\"");
            options.focus = int(index);
        }
        else if (std::strcmp(argv[i], "--choose") == 0 && i + 1 < argc)
            options.panelSteps.push_back({Revududu::PanelStep::Choose, argv[++i]});
        else if (std::strcmp(argv[i], "--press") == 0 && i + 1 < argc)
            options.panelSteps.push_back({Revududu::PanelStep::Press, argv[++i]});
        else if (std::strcmp(argv[i], "--edit") == 0 && i + 1 < argc)
            options.panelSteps.push_back({Revududu::PanelStep::Edit, argv[++i]});
        else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc && !options.savePath)
            options.savePath = argv[++i];
        else if (std::strcmp(argv[i], "--render") == 0 && i + 1 < argc && !options.renderPath)
            options.renderPath = argv[++i];
        else if (std::strcmp(argv[i], "--list") == 0)
            options.list = true;
        else if (std::strcmp(argv[i], "--recover") == 0)
            options.recover = true;
        else if (isHelp(argv[i]))
            options.help = true;
        else if (!isOption(argv[i]))
            options.dataFiles.push_back(argv[i]);
        else
        {
            printUsage();
            return fail(std::string("unknown argument ") + argv[i]);
        }
    }
    if (options.help && !options.runIdentifier)
    {
        printUsage();
        return 0;
    }
    if (!options.settings.empty() && !options.runIdentifier)
        return fail("--set configures the algorithm of --run, and there is none");
    if (!options.panelSteps.empty() && !options.runIdentifier)
        return fail("--choose, --press and --edit work on the panel of the algorithm of --run, and there is none");
    if (options.renderPath && !options.runIdentifier)
        return fail("--render shows the algorithm of --run, and there is none");
    return options;
}

int runPlugin(const Options& options)
{
    Revududu::FactoryRegistry::get().addAlgorithmFactory(std::make_unique<Revududu::HostAlgorithmFactory>());
    // The host's own libraries come first, as a host loads them before any plug-in.
    Revududu::CT::ControllerFactory::registerWithHost();
    const std::string wantingMemory =
        hostLine("Cannot load plug-in " + options.pluginPath + ": not enough memory to load it");
    auto loaded = Revududu::loadPlugin(options.pluginPath, wantingMemory + "\n");
    if (auto* error = std::get_if<std::string>(&loaded))
        return fail(*error);
    const auto& plugin = std::get<Revududu::PluginLoader::LoadedPlugin>(loaded);

    std::unique_ptr<Revududu::PluginBase> object(plugin.create());
    if (!object)
        return fail("the plug-in " + plugin.id + " created no plug-in object");
    // A run prints its own result and a conversion what it saved; the listing is what the host
    // shows when it is given nothing to do.
    const bool listing = options.list || (!options.runIdentifier && options.dataFiles.empty());
    if (listing)
        writeOutput({"Plug-in " + plugin.id, "  library: " + plugin.path, "  author: " + object->author(),
                     "  description: " + object->description()});

    const std::size_t before = Revududu::HostJournal::entries().size();
    if (int result = object->init(); result != 0)
        return fail("initialisation of " + plugin.id + " failed with " + std::to_string(result));
    if (listing)
        Revududu::listRegistrations(before);

    Revududu::HostRun run;
    if (!options.ioSettings.empty())
        if (std::optional<std::string> error = run.setIoSettings(options.ioSettings))
            return fail(*error);
    for (const std::string& file : options.dataFiles)
    {
        // An archive is opened by extracting it into a temporary folder, which must not outlive
        // an interruption: it may hold a patient's data.
        const Revududu::RunInterruption interruption(hostLine("opening " + file + " was interrupted"),
                                                     Revududu::RunInterruption::Ending::AtOnce);
        if (std::optional<std::string> error = run.open(file, options.recover))
            return fail(*error);
    }
    for (const std::string& part : run.leftOut())
        writeHostLine(part);
    if (options.focus && !run.focusOpened(*options.focus))
        return fail("no opened data has an item " + std::to_string(*options.focus) + " to focus");
    if (options.runIdentifier)
    {
        if (std::optional<std::string> error = run.createAlgorithm(*options.runIdentifier))
            return fail(*error + (options.help ? "; give the data files it runs on to list its parameters" : ""));
        if (options.help)
        {
            const Revududu::Algorithm::FactoryInfo& info = run.algorithm()->factoryInfo();
            writeOutput(fmt::format("Parameters of {} (\"{}\"), set with --set <name>=<value>:", info.identifier,
                                    info.name));
            writeOutput(Revududu::parameterHelp(*run.algorithm()));
            return 0;
        }
        if (std::optional<std::string> error = run.configureAlgorithm(options.settings))
            return fail(*error);
        if (!options.panelSteps.empty())
        {
            // Qt may have been given a runtime folder of the host's own, which must not outlive
            // an interruption.
            const Revududu::RunInterruption interruption(
                hostLine("working on the panel of " + *options.runIdentifier + " was interrupted"),
                Revududu::RunInterruption::Ending::AtOnce);
            if (std::optional<std::string> error = Revududu::operatePanel(*run.algorithm(), options.panelSteps))
                return fail(*error);
        }
        std::optional<std::string> error;
        {
            const Revududu::RunInterruption interruption(
                hostLine("the run of " + *options.runIdentifier + " was interrupted; nothing is saved"));
            error = run.computeAlgorithm(options.savePath.has_value());
        }
        if (Revududu::RunInterruption::requested())
        {
            Revududu::RunInterruption::writeLine();
            return Revududu::RunInterruption::exitCode();
        }
        if (error)
            return fail(*error, 1);
        writeOutput(run.report());
        const bool succeeded = run.succeeded();
        if (options.renderPath)
        {
            std::vector<std::string> written;
            std::optional<std::string> error;
            {
                const Revududu::RunInterruption interruption(
                    hostLine("rendering " + *options.renderPath + " was interrupted"),
                    Revududu::RunInterruption::Ending::AtOnce);
                error = renderAlgorithm(run, *options.renderPath, written);
            }
            for (const std::string& file : written)
                writeOutput("Rendered " + file);
            run.closeAlgorithm();
            if (error)
                return fail(*error);
            return succeeded ? 0 : 1;
        }
        if (!succeeded)
            return 1;
    }
    else if (!listing && !options.savePath)
    {
        std::printf("Opened %zu data element(s):\n", run.data().size());
        for (std::size_t i = 0; i < run.data().size(); ++i)
            writeOutput("  " + (run.data()[i] ? Revududu::String::shortenedName(run.data()[i]->name()) : "(none)"));
    }
    if (options.savePath)
    {
        std::optional<std::string> error;
        {
            const Revududu::RunInterruption interruption(
                hostLine("saving " + *options.savePath + " was interrupted; it is left as it was"),
                Revududu::RunInterruption::Ending::AtOnce,
                hostLine("saving " + *options.savePath + " was interrupted after it was replaced; it holds the new "
                         "content"));
            error = run.save(*options.savePath);
        }
        if (error)
            return fail(*error);
        writeOutput("Saved " + *options.savePath);
    }
    return 0;
}

/// Parses the command line and does what it asks, with the application object that panels and
/// rendering need made in `application`.
int runHost(int argc, char** argv, Revududu::LibraryOutput& libraryOutput, std::optional<QApplication>& application)
{
    auto parsed = parse(argc, argv);
    if (int* exitCode = std::get_if<int>(&parsed))
        return *exitCode;
    // Panels and rendering go through the algorithm's controller, a widget; the host shows it
    // on no screen.
    if (std::get<Options>(parsed).renderPath || !std::get<Options>(parsed).panelSteps.empty())
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        libraryOutput.prepareForWidgets();
        application.emplace(argc, argv);
    }
    return runPlugin(std::get<Options>(parsed));
}
}    // namespace

int main(int argc, char** argv)
{
    // Outlives the application and the plug-in's objects, so that what Qt says as they go keeps
    // to the host's lines and Qt's runtime folder stays until Qt is done with it.
    Revududu::LibraryOutput libraryOutput;
    std::optional<QApplication> application;
    int result = 2;
    // Where no step of the host names what memory ran out for (the plug-in's start, the
    // listing): one line all the same, written without taking memory, never an abort. A size
    // past what the library can hold has run out of it too.
    constexpr const char* wantingMemory = "rivized-host: stopped: not enough memory to go on\n";
    try
    {
        result = runHost(argc, argv, libraryOutput, application);
    }
    catch (const std::bad_alloc&)
    {
        std::fputs(wantingMemory, stderr);
    }
    catch (const std::length_error&)
    {
        std::fputs(wantingMemory, stderr);
    }
    // Objects the plug-in handed over go before the process exits, as when a host shuts down;
    // the plug-in object and everything it created are gone by now.
    Revududu::FactoryRegistry::get().clear();
    Revududu::RevududuFile::clearPlugins();
    return result;
}
