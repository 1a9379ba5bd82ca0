#pragma once

#include "platform/data/Data.h"

namespace Revududu::Testing
{
/// Minimal data elements of three kinds for the data-list, component and link tests.
struct FakeImage : Data
{
    DataKind kind() const override { return DataKind::Image; }
};

struct FakeMesh : Data
{
    DataKind kind() const override { return DataKind::Mesh; }
};

/// Answers "any kind", as the plug-in's collections do.
struct FakeCollection : Data
{
    DataKind kind() const override { return DataKind::Any; }
};
}    // namespace Revududu::Testing
