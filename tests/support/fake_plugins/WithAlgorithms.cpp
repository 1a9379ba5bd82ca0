// A plug-in with one loader and one algorithm, so that the stand-in host's --run path can be
// exercised end to end before the real plug-in has loaders: the loader reads ".txt" files into
// elements named after the file, the algorithm counts the elements it is given and names its
// output with its parameter "prefix". It also registers a display handler and a data component,
// and a display-handler creator that makes none, for the host's listing of both.

#include "platform/algo/AlgorithmFactory.h"
#include "platform/algo/DataDisplayHandler.h"
#include "platform/algo/DataDisplayHandlerFactory.h"
#include "platform/algo/IoAlgorithm.h"
#include "platform/algo/RevududuLibPlugin.h"
#include "platform/core/Parameter.h"
#include "platform/data/DataComponent.h"
#include "platform/data/DataComponentFactory.h"

#include <filesystem>
#include <memory>
#include <string>

namespace
{
using namespace Revududu;

struct Element : Data
{
    using Data::Data;
    DataKind kind() const override { return DataKind::Any; }
};

struct TextLoader : IoAlgorithm
{
    TextLoader()
        : IoAlgorithm(IoMode::Read, FileLocation)
    {
    }
    static bool createCompatible(const DataList& data, Algorithm** out)
    {
        if (!data.empty())
            return false;
        if (out)
            *out = new TextLoader;
        return true;
    }
    std::vector<std::string> supportedFileExtensions() const override { return {"txt"}; }
    void compute() override
    {
        read = std::make_unique<Element>(std::filesystem::path(location()).stem().string());
        setStatus(Success);
    }
    OwningDataList takeOutput() override
    {
        OwningDataList output;
        if (read)
            output.add(std::move(read));
        return output;
    }
    std::unique_ptr<Data> read;
};

struct CountData : Algorithm
{
    explicit CountData(std::size_t count)
        : count(count)
    {
    }
    Parameter<std::string> prefix{"prefix", "count=", this};
    static bool createCompatible(const DataList& data, Algorithm** out)
    {
        if (data.empty())
            return false;
        if (out)
            *out = new CountData(data.size());
        return true;
    }
    void compute() override { setStatus(Success); }
    OwningDataList takeOutput() override
    {
        OwningDataList output;
        output.add(std::make_unique<Element>(prefix.value() + std::to_string(count)));
        return output;
    }
    std::size_t count;
};

struct Factory : AlgorithmFactory
{
    Factory()
        : AlgorithmFactory("Testing", false)
    {
        registerAlgorithm<TextLoader>("LoadText", "IO;Testing;Text");
        registerAlgorithm<CountData>("CountData", "Testing;Count");
    }
};

/// Shows nothing anywhere.
struct ElementDisplay : DataDisplayHandler
{
    bool handlesType(const Data* data) const override { return dynamic_cast<const Element*>(data); }
    bool canBeShownInView(const Data*, const GUI::View&) const override { return false; }
    void show(Data*, GUI::View&) override {}
    void hide(Data*, GUI::View&) override {}
    void onViewDeleted(GUI::View&) override {}
    QWidget* createDisplayOptionsWidget(Data*, GUI::DisplayBase&, GUI::View&) const override { return nullptr; }
};

struct Opacity : DataComponent<Opacity>
{
    std::string id() const override { return "Testing.Opacity"; }
    bool operator==(const Opacity& other) const { return alpha.value() == other.alpha.value(); }
    Parameter<double> alpha{"alpha", 1.0, this};
};

struct Plugin : RevududuLibPlugin
{
    std::string author() const override { return "tests"; }
    std::string description() const override { return "A loader, a counting algorithm and a display."; }
    int init() override
    {
        registerFactories(std::make_unique<Factory>(), nullptr, nullptr);
        DataDisplayHandlerFactory::registerHandler("Testing.ElementDisplay",
                                                   [] { return std::make_unique<ElementDisplay>(); });
        DataDisplayHandlerFactory::registerHandler("Testing.Unavailable", [] { return nullptr; });
        DataComponentFactory::get().registerComponent("Testing.Opacity", [] { return std::make_unique<Opacity>(); });
        return 0;
    }
};
}    // namespace

extern "C"
{
    __attribute__((visibility("default"))) const char* revududuPluginDescriptor =
        "__REVUDUDU_PLUGIN_V2_MAGIC_STRING__|hostversion=4.5.0|buildflags=|pluginversion=";
    __attribute__((visibility("default"))) const char* revududuPluginId() { return "Fake.WithAlgorithms"; }
    __attribute__((visibility("default"))) Revududu::PluginBase* revududuCreatePlugin() { return new Plugin; }
}
