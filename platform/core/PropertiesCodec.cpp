/*
 * Converts typed values to and from the Value a property tree stores, and defines the Properties
 * templates built on that. setParam() encodes and param() decodes, with PropertiesCodec<T>
 * choosing the conversion at compile time; toText() and fromText() use the same codecs without a
 * tree. Numbers, vectors and matrices become blank-separated text, lists of strings keep their
 * items apart, and an absent optional is an Empty value. A decode that returns false leaves the
 * caller's variable as it was, so a fallback put there beforehand survives. The instantiations at
 * the end decide which types other files can link against.
 */
#include "platform/core/Properties.h"
#include "platform/core/String.h"

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace Revududu::detail
{
/// The conversion between typed values and the text a property tree keeps; see Properties for
/// the rules. Specialised below for every type a tree can hold.
template <class T>
struct PropertiesCodec;

namespace
{
using Value = Properties::Value;
using Shape = Value::Shape;

Value text(std::string t)
{
    Value v;
    v.shape = Shape::Text;
    v.text = std::move(t);
    return v;
}

using String::isWhitespace;
using String::trimmed;

/// Calls `take` with each blank-separated piece of the text, in order, until it returns false;
/// false then.
template <class Take>
bool forEachPiece(std::string_view t, Take&& take)
{
    std::size_t i = 0;
    while (i < t.size())
    {
        while (i < t.size() && isWhitespace(t[i]))
            ++i;
        std::size_t start = i;
        while (i < t.size() && !isWhitespace(t[i]))
            ++i;
        // After trailing blanks the piece is empty and is skipped: "1  2 " gives "1" and "2". A
        // blank text makes no call at all and returns true.
        if (i > start && !take(t.substr(start, i - start)))
            return false;
    }
    return true;
}

// The whole text must be one number that fits N: "12px" fails, and so does "300" for an unsigned
// char. It does not depend on the locale.
template <class N>
bool parseNumber(std::string_view t, N& out)
{
    t = trimmed(t);
    // std::from_chars takes a minus sign but no plus sign, so a leading one is dropped first.
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty())
        return false;
    N value{};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The error code covers text that is no number or is out of range; the end check covers
    // characters left over after a valid number.
    if (ec != std::errc() || end != t.data() + t.size())
        return false;
    out = value;
    return true;
}

template <class N>
void appendNumber(std::string& t, N value)
{
    char buffer[64];
    // Without a precision, to_chars writes a floating-point number in the shortest form that reads
    // back as the same value, so 0.1 stays "0.1". That takes at most 24 characters for a double,
    // well within the buffer, which is why the error code is not looked at.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    t.append(buffer, end);
}

template <class N>
std::string formatNumber(N value)
{
    std::string t;
    appendNumber(t, value);
    return t;
}

/// The numbers of a stored value: the blank-separated pieces of a text, or the items of a list.
template <class N>
bool parseNumbers(const Value& stored, std::vector<N>& out)
{
    // Collected apart from `out`, which is replaced only once every piece has parsed.
    std::vector<N> values;
    auto take = [&](std::string_view piece) {
        N n{};
        if (!parseNumber(piece, n))
            return false;
        values.push_back(n);
        return true;
    };
    if (stored.shape == Shape::Text)
    {
        if (!forEachPiece(stored.text, take))
            return false;
    }
    else if (stored.shape == Shape::List)
    {
        // Items are split at blanks too, so the list "1 2", "3" gives the same three numbers as
        // the text "1 2 3".
        for (const std::string_view item : stored.items)
            if (!forEachPiece(item, take))
                return false;
    }
    else
        return false;
    // A blank text or an empty list gets here with no numbers, which is a valid empty result; only
    // an Empty value counts as having none to read.
    out = std::move(values);
    return true;
}

template <class N>
std::string joinNumbers(const N* values, std::size_t count)
{
    std::string t;
    // Room for most numbers at their longest, so that the text grows once.
    t.reserve(count * 24);
    for (std::size_t i = 0; i < count; ++i)
    {
        if (i)
            t += ' ';
        appendNumber(t, values[i]);
    }
    return t;
}

// One number, stored as text. decodeText() stands apart from decode() so that fromText() can parse
// a view without building a Value.
template <class N>
struct ScalarCodec
{
    static Value encode(const N& value) { return text(formatNumber(value)); }
    // A list is refused even if it holds a single number.
    static bool decode(const Value& stored, N& out) { return stored.shape == Shape::Text && decodeText(stored.text, out); }
    static bool decodeText(std::string_view t, N& out) { return parseNumber(t, out); }
};

/// Fixed-size Eigen vectors and matrices, row by row.
template <class M>
struct EigenCodec
{
    using Scalar = typename M::Scalar;
    // Eigen insists that column vectors are column-major; for them both orders are the same.
    using RowMajor = Eigen::Matrix<Scalar, M::RowsAtCompileTime, M::ColsAtCompileTime,
                                   M::ColsAtCompileTime == 1 ? Eigen::ColMajor : Eigen::RowMajor>;
    static Value encode(const M& value)
    {
        // The assignment reorders the coefficients, not just the type. A Matrix3d with the rows 1
        // 2 3, 4 5 6 and 7 8 9 is written in that order, while its own column-major storage would
        // start 1 4 7.
        RowMajor rowMajor = value;
        return text(joinNumbers(rowMajor.data(), std::size_t(rowMajor.size())));
    }
    static bool decode(const Value& stored, M& out)
    {
        if (stored.shape == Shape::Text)
            return decodeText(stored.text, out);
        // Lists come this way, one number per item or several. An Empty value does too, and
        // parseNumbers() refuses it.
        std::vector<Scalar> numbers;
        if (!parseNumbers(stored, numbers) || numbers.size() != std::size_t(M::SizeAtCompileTime))
            return false;
        out = Eigen::Map<const RowMajor>(numbers.data());
        return true;
    }
    // Colours and points are read for every object drawn: a text is read without allocating.
    static bool decodeText(std::string_view t, M& out)
    {
        std::array<Scalar, std::size_t(M::SizeAtCompileTime)> numbers{};
        std::size_t count = 0;
        // The size test comes before the write, so a surplus number ends the walk instead of going
        // past the array: for a Vector3d, the fourth piece of "1 2 3 4" returns false.
        const bool read = forEachPiece(t, [&](std::string_view piece) {
            return count < numbers.size() && parseNumber(piece, numbers[count++]);
        });
        // Too few numbers leave the walk successful but the count short: "1 2" gives 2 where a
        // Vector3d needs 3.
        if (!read || count != numbers.size())
            return false;
        out = Eigen::Map<const RowMajor>(numbers.data());
        return true;
    }
};

// A list of vectors or matrices as one run of numbers, with no mark between elements: two Vector3d
// make six numbers, and the element size alone tells where each begins.
template <class M>
struct EigenListCodec
{
    using Scalar = typename M::Scalar;
    static constexpr std::size_t N = std::size_t(M::SizeAtCompileTime);
    static Value encode(const std::vector<M>& values)
    {
        std::vector<Scalar> numbers;
        numbers.reserve(values.size() * N);
        // Takes each element in its own storage order, so a matrix in a list is written column by
        // column, unlike a single one in EigenCodec. decode() maps the numbers back as M, which
        // has the same order; the two must stay matched.
        for (const M& v : values)
            numbers.insert(numbers.end(), v.data(), v.data() + N);
        return text(joinNumbers(numbers.data(), numbers.size()));
    }
    static bool decode(const Value& stored, std::vector<M>& out)
    {
        std::vector<Scalar> numbers;
        // Seven numbers cannot be split into Vector3d and are refused; no numbers at all give an
        // empty list.
        if (!parseNumbers(stored, numbers) || numbers.size() % N != 0)
            return false;
        std::vector<M> values(numbers.size() / N);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = Eigen::Map<const M>(numbers.data() + i * N);
        out = std::move(values);
        return true;
    }
};
}    // namespace

template <>
struct PropertiesCodec<bool>
{
    static Value encode(const bool& value) { return text(value ? "1" : "0"); }
    static bool decode(const Value& stored, bool& out)
    {
        if (stored.shape != Shape::Text)
            return false;
        // Blanks around the word and its case do not matter, so " True " is read as true; other
        // words and numbers, such as "yes" or "2", are refused.
        const std::string t = String::toLowerCopy(trimmed(stored.text));
        if (t == "1" || t == "true")
            out = true;
        else if (t == "0" || t == "false")
            out = false;
        else
            return false;
        return true;
    }
};

template <>
struct PropertiesCodec<std::string>
{
    // Kept as it is, neither trimmed nor split, so blanks at the ends survive.
    static Value encode(const std::string& value) { return text(value); }
    static bool decode(const Value& stored, std::string& out)
    {
        if (stored.shape != Shape::Text)
            return false;
        out = stored.text;
        return true;
    }
};

template <>
struct PropertiesCodec<std::vector<std::string>>
{
    static Value encode(const std::vector<std::string>& values)
    {
        // Stored as a list, not joined, so that empty items and items with blanks in them come
        // back unchanged.
        Value v;
        v.shape = Shape::List;
        v.items = TextList(values);
        return v;
    }
    static bool decode(const Value& stored, std::vector<std::string>& out)
    {
        if (stored.shape == Shape::List)
            out = stored.items.toStrings();
        else if (stored.shape == Shape::Text)
        {
            out.clear();
            // A single text is read as blank-separated words, so "a b" gives two items. The
            // callback never stops the walk, so its result needs no check.
            forEachPiece(stored.text, [&out](std::string_view piece) {
                out.emplace_back(piece);
                return true;
            });
        }
        else
            return false;
        return true;
    }
};

template <class N>
    requires std::is_arithmetic_v<N>
struct PropertiesCodec<std::vector<N>>
{
    // Elements are written as decimal numbers whatever their type: the unsigned chars 10 and 255
    // become "10 255".
    static Value encode(const std::vector<N>& values) { return text(joinNumbers(values.data(), values.size())); }
    static bool decode(const Value& stored, std::vector<N>& out) { return parseNumbers(stored, out); }
};

template <class T>
struct PropertiesCodec<std::optional<T>>
{
    static Value encode(const std::optional<T>& value) { return value ? PropertiesCodec<T>::encode(*value) : Value{}; }
    static bool decode(const Value& stored, std::optional<T>& out)
    {
        // A stored Empty value is a successful read of "none". A parameter that is not there at
        // all is different: param() returns false and leaves `out` alone.
        if (stored.shape == Shape::Empty)
        {
            out.reset();
            return true;
        }
        // Decoded into a local value first, so that a text the inner codec refuses does not
        // disturb what `out` holds.
        T value{};
        if (!PropertiesCodec<T>::decode(stored, value))
            return false;
        out = std::move(value);
        return true;
    }
};

// Derives a full specialisation from ScalarCodec for each listed type, so a type not listed has no
// codec and fails to compile, instead of being converted by chance.
#define RIVIZED_SCALAR_CODEC(T)                        \
    template <>                                        \
    struct PropertiesCodec<T> : ScalarCodec<T>         \
    {                                                  \
    };
// long and long long are distinct types even where they have the same size, so both need an entry.
RIVIZED_SCALAR_CODEC(int)
RIVIZED_SCALAR_CODEC(unsigned int)
RIVIZED_SCALAR_CODEC(long)
RIVIZED_SCALAR_CODEC(unsigned long)
RIVIZED_SCALAR_CODEC(long long)
RIVIZED_SCALAR_CODEC(unsigned long long)
RIVIZED_SCALAR_CODEC(float)
RIVIZED_SCALAR_CODEC(double)
#undef RIVIZED_SCALAR_CODEC

#define RIVIZED_EIGEN_CODEC(M)                               \
    template <>                                              \
    struct PropertiesCodec<M> : EigenCodec<M>                \
    {                                                        \
    };                                                       \
    template <>                                              \
    struct PropertiesCodec<std::vector<M>> : EigenListCodec<M> \
    {                                                        \
    };
RIVIZED_EIGEN_CODEC(Eigen::Vector2d)
RIVIZED_EIGEN_CODEC(Eigen::Vector3d)
RIVIZED_EIGEN_CODEC(Eigen::Vector4d)
RIVIZED_EIGEN_CODEC(Eigen::Vector2i)
RIVIZED_EIGEN_CODEC(Eigen::Vector3i)
RIVIZED_EIGEN_CODEC(Eigen::Vector2f)
RIVIZED_EIGEN_CODEC(Eigen::Vector3f)
RIVIZED_EIGEN_CODEC(Eigen::Vector4f)
RIVIZED_EIGEN_CODEC(Eigen::Matrix3d)
RIVIZED_EIGEN_CODEC(Eigen::Matrix4d)
#undef RIVIZED_EIGEN_CODEC
}    // namespace Revududu::detail

namespace Revududu
{
template <class T>
bool Properties::param(std::string_view name, T& out) const
{
    const Value* stored = paramValue(name);
    // False for a missing parameter and for one whose value does not convert; the caller cannot
    // tell the two apart.
    return stored && detail::PropertiesCodec<T>::decode(*stored, out);
}

template <class T>
bool Properties::fromText(std::string_view text, T& out)
{
    using Codec = detail::PropertiesCodec<T>;
    // Scalars and fixed-size Eigen types offer decodeText() and are parsed straight from the view;
    // the others need a Value with a copy of the text. That Value has the Text shape, so a blank
    // text for an optional is not read as "none" but handed to the inner codec.
    if constexpr (requires { Codec::decodeText(text, out); })
        return Codec::decodeText(text, out);
    else
        return Codec::decode(detail::text(std::string(text)), out);
}

template <class T>
std::string Properties::toText(const T& value)
{
    // Only the text member is returned, so a value encoded as a list or as "none" gives an empty
    // string.
    return detail::PropertiesCodec<T>::encode(value).text;
}

template <class T>
void Properties::setParam(std::string_view name, const T& value)
{
    setParamValue(name, detail::PropertiesCodec<T>::encode(value));
}

template <class T>
void Properties::setParam(std::string_view name, const T& value, const T& defaultValue)
{
    // Value and default go through the same codec, so equal ones are stored in equal form.
    setParamValue(name, detail::PropertiesCodec<T>::encode(value));
    setParamDefault(name, detail::PropertiesCodec<T>::encode(defaultValue));
}

// The member templates are defined only here, so their code must be instantiated here for each
// type that other files use.
#define RIVIZED_PROPERTIES_TYPE(T)                                                         \
    template bool Properties::param<T>(std::string_view, T&) const;                        \
    template void Properties::setParam<T>(std::string_view, const T&);                     \
    template void Properties::setParam<T>(std::string_view, const T&, const T&);           \
    template bool Properties::fromText<T>(std::string_view, T&);                           \
    template std::string Properties::toText<T>(const T&);
// A type added through this macro needs a codec for itself and for its std::vector, declared
// above; the optional form is covered by the general specialisation.
#define RIVIZED_PROPERTIES_TYPE_WITH_LISTS(T) \
    RIVIZED_PROPERTIES_TYPE(T)                \
    RIVIZED_PROPERTIES_TYPE(std::vector<T>)   \
    RIVIZED_PROPERTIES_TYPE(std::optional<T>)
// bool has no list form here, because std::vector<bool> has no data() for the number list codec to
// read from. unsigned char appears only as a list, since it has no scalar codec.
RIVIZED_PROPERTIES_TYPE(bool)
RIVIZED_PROPERTIES_TYPE(std::optional<bool>)
RIVIZED_PROPERTIES_TYPE(std::vector<unsigned char>)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(int)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(unsigned int)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(long)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(unsigned long)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(long long)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(unsigned long long)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(float)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(double)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(std::string)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(Eigen::Vector2d)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(Eigen::Vector3d)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(Eigen::Vector4d)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(Eigen::Vector2i)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(Eigen::Vector3i)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(Eigen::Vector2f)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(Eigen::Vector3f)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(Eigen::Vector4f)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(Eigen::Matrix3d)
RIVIZED_PROPERTIES_TYPE_WITH_LISTS(Eigen::Matrix4d)
#undef RIVIZED_PROPERTIES_TYPE_WITH_LISTS
#undef RIVIZED_PROPERTIES_TYPE
}    // namespace Revududu
