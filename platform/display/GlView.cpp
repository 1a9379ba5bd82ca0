/*
 * Keeps its objects in a vector for the drawing order and in a set for quick membership tests;
 * both must change together.
 */
#include "platform/display/GlView.h"

#include "platform/display/GlObject.h"

#include <algorithm>

namespace Revududu
{
GlView::GlView() = default;

GlView::~GlView() = default;

int GlView::kind() const
{
    return 0;
}

void GlView::addObject(GlObject* object)
{
    if (!object || !m_held.insert(object).second)
        return;
    m_objects.push_back(object);
}

void GlView::removeObject(const GlObject* object)
{
    if (m_held.erase(object) == 0)
        return;
    m_objects.erase(std::find(m_objects.begin(), m_objects.end(), object));
}

void GlView::draw()
{
    // An object must not add or remove objects while it draws, as that would invalidate the loop's
    // iterators.
    for (GlObject* object : m_objects)
        object->draw(*this);
}
}    // namespace Revududu
