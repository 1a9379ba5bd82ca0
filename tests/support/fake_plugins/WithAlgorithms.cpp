// A plug-in with one loader and one algorithm, so that the stand-in host's --run path can be
// exercised end to end before the real plug-in has loaders: the loader reads ".txt" files into
// elements named after the file (and writes them back, one name a line), the algorithm counts
// the elements it is given and names its output with its parameter "prefix". A file whose text
// is "<step> throws <exception>" ("open", "run" or "save"; "bad_alloc" or "length_error") makes
// that step throw the C++ library's exception, as running out of memory there would. It also
// registers a display handler and a data component, and a display-handler creator that makes
// none, for the host's listing of both.

#include "platform/algo/AlgorithmFactory.h"
#include "platform/algo/DataDisplayHandler.h"
#include "platform/algo/DataDisplayHandlerFactory.h"
#include "platform/algo/IoAlgorithm.h"
#include "platform/algo/RevududuLibPlugin.h"
#include "platform/core/Parameter.h"
#include "platform/data/DataComponent.h"
#include "platform/data/DataComponentFactory.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace
{
using namespace Revududu;

struct Element : Data
{
    Element(std::string name, std::string text = {})
        : Data(std::move(name))
        , text(std::move(text))
    {
    }
    DataKind kind() const override { return DataKind::Any; }
    std::string text;
};

/// Throws what the text asks for at that step.
void throwAt(const std::string& step, const std::string& text)
{
    if (text == step + " throws bad_alloc")
        throw std::bad_alloc();
    if (text == step + " throws length_error")
        throw std::length_error("vector::_M_default_append");
}

void throwAt(const std::string& step, const DataList& data)
{
    for (const Data* element : data)
        if (const auto* text = dynamic_cast<const Element*>(element))
            throwAt(step, text->text);
}

struct TextLoader : IoAlgorithm
{
    TextLoader()
        : IoAlgorithm(IoMode::Read, FileLocation)
    {
    }
    explicit TextLoader(DataList written)
        : IoAlgorithm(IoMode::Write, FileLocation)
        , written(std::move(written))
    {
    }
    static bool createCompatible(const DataList& data, Algorithm** out)
    {
        for (const Data* element : data)
            if (!dynamic_cast<const Element*>(element))
                return false;
        if (out)
            *out = data.empty() ? new TextLoader : new TextLoader(data);
        return true;
    }
    std::vector<std::string> supportedFileExtensions() const override { return {"txt"}; }
    void compute() override
    {
        if (ioMode() == IoMode::Write)
        {
            throwAt("save", written);
            std::ofstream out(location());
            for (const Data* element : written)
                out << element->name() << "\n";
            setStatus(out ? Success : Error);
            return;
        }
        std::ifstream in(location());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        throwAt("open", text);
        read = std::make_unique<Element>(std::filesystem::path(location()).stem().string(), text);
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
    DataList written;
};

struct CountData : Algorithm
{
    explicit CountData(DataList data)
        : data(std::move(data))
    {
    }
    Parameter<std::string> prefix{"prefix", "count=", this};
    static bool createCompatible(const DataList& data, Algorithm** out)
    {
        if (data.empty())
            return false;
        if (out)
            *out = new CountData(data);
        return true;
    }
    void compute() override
    {
        throwAt("run", data);
        setStatus(Success);
    }
    OwningDataList takeOutput() override
    {
        OwningDataList output;
        output.add(std::make_unique<Element>(prefix.value() + std::to_string(data.size())));
        return output;
    }
    DataList data;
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
