#pragma once

#include "deformation/ASCDeformation.h"
#include "deformation/ApplyCollectionDeformation.h"
#include "model/AnatomicalStructureCollection.h"
#include "registration/ASCRegistrationMethod.h"

#include <Eigen/Core>

#include <functional>
#include <string>
#include <utility>

namespace Revududu::Testing
{
/// Works in place: moves every structure of the moving collection by a translation (mm),
/// leaving frozen structures where they are, as every collection deformation does.
class TranslateInPlace : public ASCRegistrationMethod
{
public:
    explicit TranslateInPlace(Eigen::Vector3d offset = Eigen::Vector3d(10, 0, 0))
        : m_offset(std::move(offset))
    {
    }

    bool computeRegistration(AnatomicalStructureCollection&, AnatomicalStructureCollection& moving) override
    {
        ++runs;
        ScaledIso3 shift;
        shift.translation = m_offset;
        ASCDeformation deformation(shift);
        applyDeformation(moving, deformation, moving);
        return true;
    }
    std::string identifier() const override { return "TranslateInPlace"; }
    std::string name() const override { return "Translate in place"; }

    int runs = 0;

private:
    Eigen::Vector3d m_offset;
};

/// Answers status Deformation with the deformation that carries the initial collection onto
/// the fixed one, structure by structure.
class DeformationOntoFixed : public ASCRegistrationMethod
{
public:
    bool computeRegistration(AnatomicalStructureCollection&, AnatomicalStructureCollection&) override { return false; }
    DeformationResult computeRegistrationAsDeformation(AnatomicalStructureCollection& fixed,
                                                       AnatomicalStructureCollection&,
                                                       AnatomicalStructureCollection& initial) override
    {
        return {Deformation, ASCDeformation(fixed, initial, false, false)};
    }
    std::string identifier() const override { return "DeformationOntoFixed"; }
    std::string name() const override { return "Deformation onto fixed"; }
};

/// Answers status Deformation with a copy of a given deformation of the initial collection.
class ReturnsDeformation : public ASCRegistrationMethod
{
public:
    explicit ReturnsDeformation(const ASCDeformation& deformation)
        : m_deformation(deformation.clone())
    {
    }

    bool computeRegistration(AnatomicalStructureCollection&, AnatomicalStructureCollection&) override { return false; }
    DeformationResult computeRegistrationAsDeformation(AnatomicalStructureCollection&, AnatomicalStructureCollection&,
                                                       AnatomicalStructureCollection&) override
    {
        return {Deformation, m_deformation.clone()};
    }
    std::string identifier() const override { return "ReturnsDeformation"; }
    std::string name() const override { return "Returns a deformation"; }

private:
    ASCDeformation m_deformation;
};

/// Works in place: every keypoint of the moving collection takes the position of the keypoint
/// of that key in the fixed structure of the same identifier.
class SnapKeypointsOntoFixed : public ASCRegistrationMethod
{
public:
    bool computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving) override
    {
        for (AnatomicalStructure* structure : moving.anatomicalStructures())
        {
            const AnatomicalStructure* counterpart = std::as_const(fixed).anatomicalStructureByIdentifier(
                structure->identifier());
            if (!counterpart)
                continue;
            for (auto& [key, entry] : structure->keypoints())
                if (counterpart->keypoints().has(key))
                    entry = counterpart->keypoints()[key].value();
        }
        return true;
    }
    std::string identifier() const override { return "SnapKeypointsOntoFixed"; }
    std::string name() const override { return "Snap keypoints onto fixed"; }
};

/// Fails: with status Failure, or with status InPlace and a false computeRegistration.
class Fails : public ASCRegistrationMethod
{
public:
    explicit Fails(bool asDeformation = true)
        : m_asDeformation(asDeformation)
    {
    }

    bool computeRegistration(AnatomicalStructureCollection&, AnatomicalStructureCollection&) override { return false; }
    DeformationResult computeRegistrationAsDeformation(AnatomicalStructureCollection& fixed,
                                                       AnatomicalStructureCollection& moving,
                                                       AnatomicalStructureCollection& initial) override
    {
        if (!m_asDeformation)
            return ASCRegistrationMethod::computeRegistrationAsDeformation(fixed, moving, initial);
        return {Failure, ASCDeformation(ScaledIso3())};
    }
    std::string identifier() const override { return "Fails"; }
    std::string name() const override { return "Always fails"; }

private:
    bool m_asDeformation;
};

/// Runs a function on the moving collection in place (for flags and temporary objects).
class EditInPlace : public ASCRegistrationMethod
{
public:
    explicit EditInPlace(std::function<void(AnatomicalStructureCollection&, AnatomicalStructureCollection&)> edit)
        : m_edit(std::move(edit))
    {
    }

    bool computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving) override
    {
        m_edit(fixed, moving);
        return true;
    }
    std::string identifier() const override { return "EditInPlace"; }
    std::string name() const override { return "Edit in place"; }

private:
    std::function<void(AnatomicalStructureCollection&, AnatomicalStructureCollection&)> m_edit;
};
}    // namespace Revududu::Testing
