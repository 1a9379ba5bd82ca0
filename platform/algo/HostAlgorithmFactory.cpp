/*
 * Registers the host's file-format algorithms in the constructor, each under a fixed identifier
 * that descriptors are looked up by, so the factory is complete as soon as it is built.
 */
#include "platform/algo/HostAlgorithmFactory.h"

#include "platform/algo/MeshIoAlgorithm.h"
#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/algo/RevududuFileIoAlgorithm.h"

namespace Revududu
{
HostAlgorithmFactory::HostAlgorithmFactory()
    : AlgorithmFactory("Host", true)
{
    registerAlgorithm<RevududuFileIoAlgorithm>("RevududuFileIoAlgorithm", "IO;Revududu File");
    registerAlgorithm<MeshIoAlgorithm>("MeshIoAlgorithm", "IO;STL Mesh");
    registerAlgorithm<NiftiIoAlgorithm>("NiftiIoAlgorithm", "IO;NIfTI Image");
}
}    // namespace Revududu
