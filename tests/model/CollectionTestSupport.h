#pragma once

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"
#include "tests/support/HomogeneousMatrices.h"

#include <Eigen/Core>

#include <memory>
#include <string>
#include <vector>

namespace Revududu::Testing
{

/// A generic structure with that identifier and a keypoint "k" at `point`.
inline std::unique_ptr<GenericAnatomicalStructure> structureWithPoint(const std::string& identifier,
                                                                      const Eigen::Vector3d& point)
{
    auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
    structure->keypoints()["k"] = point;
    return structure;
}

/// Adds a generic structure under the identifier and returns it.
inline AnatomicalStructure* addGeneric(GenericASC& collection, const std::string& identifier)
{
    auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
    AnatomicalStructure* added = structure.get();
    collection.addAnatomicalStructure(identifier, std::move(structure));
    return added;
}

/// A named mesh with one vertex.
inline std::unique_ptr<Mesh> meshAt(const std::string& name, const Eigen::Vector3d& vertex)
{
    auto mesh = std::make_unique<Mesh>(name);
    mesh->addVertex(vertex);
    return mesh;
}

/// A named image set of one 2x2x2 float image of 1 mm spacing, centred where `toWorld` puts it.
inline std::unique_ptr<SharedImageSet> imageSet(const std::string& name, const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
{
    auto set = std::make_unique<SharedImageSet>();
    set->setName(name);
    set->add(std::make_shared<SharedImage>(
        ImageDescriptorWorld(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 2)), toWorld)));
    return set;
}

/// The identifiers of the collection's structures in index order.
inline std::vector<std::string> identifiers(const AnatomicalStructureCollection& collection)
{
    std::vector<std::string> ids;
    for (const AnatomicalStructure* s : collection.anatomicalStructures())
        ids.push_back(s->identifier());
    return ids;
}

/// One line per announcement of the collection's structure and child-node signals, in order:
/// "added <identifier>", "removed <identifier>", "child+ <name>", "child- <name>".
class CollectionSignalLog : public SignalReceiver
{
public:
    CollectionSignalLog(AnatomicalStructureCollection& collection, std::vector<std::string>& log)
    {
        collection.anatomicalStructureAdded.connect(this, [&log](AnatomicalStructure* s) { log.push_back("added " + s->identifier()); });
        collection.anatomicalStructureRemoved.connect(this, [&log](AnatomicalStructure* s) { log.push_back("removed " + s->identifier()); });
        collection.signalChildAdded.connect(this, [&log](Data* d) { log.push_back("child+ " + d->name()); });
        collection.signalChildRemoved.connect(this, [&log](Data* d) { log.push_back("child- " + d->name()); });
    }
};
}    // namespace Revududu::Testing
