#pragma once

#include "platform/ml/SISBasedElement.h"

namespace Revududu::ML
{
/// An image input or output of a model: an image set whose images are the entries of a batch.
class ImageElement : public SISBasedElement
{
public:
    explicit ImageElement(std::shared_ptr<SharedImageSet> images)
        : SISBasedElement(std::move(images))
    {
    }
};
}    // namespace Revududu::ML
