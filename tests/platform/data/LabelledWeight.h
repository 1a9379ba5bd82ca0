#pragma once

#include "platform/core/Parameter.h"

#include <string>

namespace Revududu::Testing
{
/// A small configurable item for the property-list tests: a label and a weight.
struct LabelledWeight : Configurable
{
    LabelledWeight() = default;
    LabelledWeight(std::string l, int w)
    {
        label.setValue(std::move(l));
        weight.setValue(w);
    }

    Parameter<std::string> label{"label", "", this};
    Parameter<int> weight{"weight", 0, this};
};
}    // namespace Revududu::Testing
