/*
 * Turns stored property values into readable text and compiles the parameter types shared across
 * the program.
 */
#include "platform/core/Parameter.h"

#include "platform/core/String.h"

namespace Revududu
{
std::string detail::typedText(const Properties::Value& value)
{
    switch (value.shape)
    {
    case Properties::Value::Shape::Text:
        return value.text;
    case Properties::Value::Shape::List:
        return String::join(value.items.toStrings(), ", ");
    case Properties::Value::Shape::Empty:
        break;
    }
    return "no value";
}

// These match the extern template declarations in the header, which keep including files from
// instantiating the classes implicitly.
template class Parameter<bool>;
template class Parameter<int>;
template class Parameter<double>;
template class Parameter<std::string>;
template class Parameter<Eigen::Vector4d>;
}    // namespace Revududu
