// The menu algorithm's run registers its collections first: the collection registration sits
// above the deformations, so the run is built with it.
#include "deformation/ASCDeformation.h"
#include "deformation/ASCDeformationLog.h"
#include "deformation/ApplyASCDeformation.h"
#include "platform/core/Properties.h"
#include "registration/ASCRegistration.h"

namespace Revududu
{
void ApplyASCDeformation::compute()
{
    setStatus(Error);
    if (!m_secondCollection || !m_firstCollection || !m_imageSet)
    {
        detail::logApplyASCDeformation(Log::Error, [] { return "Missing input data"; });
        return;
    }
    ASCRegistration registration(*m_firstCollection, *m_secondCollection, nullptr, nullptr);
    registration.setProgress(progress());
    Properties method;
    method.setParam("registrationMethod", 0);
    registration.configure(&method);
    registration.compute();
    const ASCDeformation* result = registration.resultDeformation();
    if (registration.status() != Success || !result)
    {
        detail::logApplyASCDeformation(Log::Error, [] { return "ASCASCRegistration failed"; });
        setStatus(registration.status() != Success ? registration.status() : Error);
        return;
    }
    // The result carries the second collection onto the first; inverted, the image content
    // moves from the first collection's structures to the second's.
    setStatus(applyDeformation(*m_imageSet, *m_secondCollection, *result, nullptr, true, nullptr));
}
}    // namespace Revududu
