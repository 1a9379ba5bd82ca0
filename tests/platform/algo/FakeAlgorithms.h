#pragma once

#include "platform/algo/IoAlgorithm.h"
#include "platform/core/Properties.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace Revududu::Testing
{
struct FakeData : Data
{
    explicit FakeData(std::string name = "")
        : Data(std::move(name))
    {
    }
    DataKind kind() const override { return DataKind::Any; }
};

/// Counts live instances and records every configure call, so that tests see what a factory
/// built and how it configured it.
struct CountedAlgorithm : Algorithm
{
    CountedAlgorithm() { ++live; }
    ~CountedAlgorithm() override { --live; }
    void compute() override { setStatus(Success); }
    void configure(const Properties* properties) override
    {
        configureCalls.push_back(properties ? *properties : Properties());
        Algorithm::configure(properties);
    }

    static inline int live = 0;
    std::vector<Properties> configureCalls;
};

/// Accepts exactly one data element.
struct AcceptsOne : CountedAlgorithm
{
    static bool createCompatible(const DataList& data, Algorithm** out)
    {
        if (data.size() != 1)
            return false;
        if (out)
            *out = new AcceptsOne;
        return true;
    }
};

/// Takes the list by value and accepts any list.
struct AcceptsAnyByValue : CountedAlgorithm
{
    static bool createCompatible(DataList data, Algorithm** out)
    {
        if (out)
            *out = new AcceptsAnyByValue;
        return true;
    }
};

/// Allocates its instance, then throws: a std::exception with the first element's name as
/// text, or an int when the list is empty.
struct ThrowsAfterAllocating : CountedAlgorithm
{
    static bool createCompatible(const DataList& data, Algorithm** out)
    {
        if (out)
            *out = new ThrowsAfterAllocating;
        if (data.empty())
            throw 7;
        throw std::runtime_error(data[0]->name());
    }
};

/// Answers true without creating anything.
struct TrueButNothing : CountedAlgorithm
{
    static bool createCompatible(const DataList&, Algorithm**) { return true; }
};

/// A reader of ".txt" files; records configure calls like CountedAlgorithm.
struct TextReader : IoAlgorithm
{
    TextReader()
        : IoAlgorithm(IoMode::Read, FileLocation)
    {
    }
    static bool createCompatible(const DataList& data, Algorithm** out)
    {
        if (!data.empty())
            return false;
        if (out)
            *out = new TextReader;
        return true;
    }
    void compute() override { setStatus(Success); }
    std::vector<std::string> supportedFileExtensions() const override { return {"txt"}; }
    void configure(const Properties* properties) override
    {
        configureCalls.push_back(properties ? *properties : Properties());
        IoAlgorithm::configure(properties);
    }

    std::vector<Properties> configureCalls;
};
}    // namespace Revududu::Testing
