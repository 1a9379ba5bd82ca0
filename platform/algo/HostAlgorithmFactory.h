#pragma once

#include "platform/algo/AlgorithmFactory.h"

namespace Revududu
{
/// The host's own algorithms: the readers and writers of the file formats the host knows,
/// the container file ("brx", "RevududuFileIoAlgorithm"), STL meshes ("stl",
/// "MeshIoAlgorithm") and NIfTI images ("nii", "NiftiIoAlgorithm"). The host application adds
/// it to the FactoryRegistry before it loads plug-ins.
class HostAlgorithmFactory : public AlgorithmFactory
{
public:
    HostAlgorithmFactory();
};
}    // namespace Revududu
