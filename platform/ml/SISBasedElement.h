#pragma once

#include "platform/ml/DataElement.h"

#include <memory>

namespace Revududu
{
class SharedImageSet;
}

namespace Revududu::ML
{
/// An element that holds an image set, shared with whoever handed it over.
class SISBasedElement : public DataElement
{
public:
    /// The image set; may be null.
    std::shared_ptr<SharedImageSet> sis() const { return m_images; }

protected:
    explicit SISBasedElement(std::shared_ptr<SharedImageSet> images)
        : m_images(std::move(images))
    {
    }

private:
    std::shared_ptr<SharedImageSet> m_images;
};
}    // namespace Revududu::ML
