#pragma once

#include "model/AnatomicalStructure.h"
#include "model/Registry.h"
#include "model/Singleton.h"

#include <memory>
#include <string>

namespace RivizedPlugin
{
// The structure registry lives in the plug-in library (AnatomicalStructureFactory.cpp): every
// library of the process that includes this header shares that one registry.
extern template class Registry<Revududu::AnatomicalStructure>;
extern template class Singleton<Registry<Revududu::AnatomicalStructure>>;

/// Creation of structures by their serialization identifier, through one prototype per
/// structure type kept in the process-wide Singleton<Registry<AnatomicalStructure>>.
namespace AnatomicalStructureFactory
{
namespace detail
{
/// Files the prototype under its serialization identifier; the first prototype of an
/// identifier stays, a later one is refused (with the registry's error) and destroyed.
void registerPrototype(std::unique_ptr<Revududu::AnatomicalStructure> prototype);
}    // namespace detail

/// Registers a default-constructed T as the prototype of its serialization identifier.
template <class T>
void registerAnatomicalStructure()
{
    detail::registerPrototype(std::make_unique<T>());
}

/// A new, empty structure of the type registered under the identifier; null, with two errors
/// (the registry's, then the factory's), when none is.
std::unique_ptr<Revududu::AnatomicalStructure> constructBySerializationID(std::string serializationID);
}    // namespace AnatomicalStructureFactory
}    // namespace RivizedPlugin
