/*
 * Runs the collection registration with a preset method and returns either its deformation or a
 * status code.
 */
#include "registration/RegisterCollections.h"

#include "platform/core/Properties.h"
#include "registration/ASCRegistration.h"

namespace Revududu
{
std::variant<ASCDeformation, int> registerCollectionsAutomatically(AnatomicalStructureCollection& fixed,
                                                                   AnatomicalStructureCollection& moving,
                                                                   Progress* progress)
{
    ASCRegistration registration(fixed, moving, nullptr, nullptr);
    registration.setProgress(progress);
    Properties method;
    method.setParam("registrationMethod", 0);
    registration.configure(&method);
    registration.compute();
    const ASCDeformation* result = registration.resultDeformation();
    // Success without a deformation is turned into Error, so the int alternative never carries
    // Success.
    if (registration.status() != Algorithm::Success || !result)
        return registration.status() != Algorithm::Success ? registration.status() : int(Algorithm::Error);
    // The registration is local and ends with this function, so the caller gets a copy.
    return result->clone();
}
}    // namespace Revududu
