#pragma once

namespace Revududu
{
/// What a data element is, as host queries filter by it. 0 in a query means any kind.
/// The plug-in's own elements (collections, structure nodes, collection sets) answer Any.
enum class DataKind : int
{
    Any = 0,
    Image = 2,
    Mesh = 3,
    PointCloud = 4,
    Graph = 5,
    Tree = 6,
};

/// The imaging modality of an element; 0 in a query means any.
enum class Modality : int
{
    Any = 0,
    XRay = 1,
    CT = 2,
    MRI = 3,
    Ultrasound = 4,
    Label = 8,
};
}    // namespace Revududu
