/*
 * Refines a mean shape in place, one random batch of training files after another.
 * computeMeanShape() seeds the generator, registers a batch's samples with the current mean,
 * averages the resulting deformations, damps that average by the step size and applies it to the
 * mean, which the next batch then registers with. getRandomDataBatch() shuffles the training files
 * with the same generator and loads them until the batch is full, so the order of the draws
 * decides which samples shape the mean.
 */
#include "deformation/ApplyCollectionDeformation.h"
#include "deformation/AverageCollectionDeformations.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/core/Progress.h"
#include "platform/data/Mesh.h"
#include "registration/ASCRegistration.h"
#include "shapemodel/GenerateLinearShapeModel.h"

#include <numeric>

namespace Revududu
{
int GenerateLinearShapeModel::computeMeanShape()
{
    const double stepSize = meanUpdateStepSize.value();
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected too.
    if (!(stepSize >= 0.0 && stepSize <= 1.0))
    {
        Log::logLazily(Log::Error, "", [] { return "Mean update step size must be in [0,1]"; });
        return 1;
    }
    if (!m_meanShape)
    {
        Log::logLazily(Log::Error, "", [] { return "No mean shape provided"; });
        return 1;
    }

    // Seeded with every update, so that two updates draw the same batches; drawn from once per
    // batch, so that the batches of an update are not all the same few files.
    m_batchGenerator = Random::Generator(42);
    const int batches = meanUpdateNumBatches.value();
    Progress::Task task(progress(), batches, "Computing mean shape");
    for (int b = 0; b < batches; ++b)
    {
        // Cancelling counts as success, and the mean keeps the updates of the batches already
        // finished.
        if (task.wasCanceled())
            return 0;
        task.setCurrentStep(b);
        Log::logLazily(Log::Info, "", [&] {
            return "Computing registration for batch " + std::to_string(b + 1) + " of " + std::to_string(batches);
        });
        const std::vector<std::unique_ptr<AnatomicalStructureCollection>> batch = getRandomDataBatch();

        std::vector<ASCDeformation> kept;
        for (const auto& sample : batch)
        {
            ASCRegistration registration(*sample, *m_meanShape, nullptr, nullptr);
            registration.registrationType.setValue(AnatomicalStructureRegistration::RegistrationType(
                AnatomicalStructureRegistration::LocalLinear | AnatomicalStructureRegistration::Deformable));
            registration.compute();
            const ASCDeformation* result = registration.resultDeformation();
            // A failed registration drops its sample only; the average is taken over the others.
            if (registration.status() != Success || !result)
            {
                Log::logLazily(Log::Error, "", [] { return "Registration failed"; });
                continue;
            }
            ASCDeformation deformation = result->clone();
            // With the linear part reset before averaging, only the deformable part of a
            // registration can move the mean.
            deformation.setLinearPartIdentity();
            kept.push_back(std::move(deformation));
        }

        const ASCDeformation average = averageDeformations(kept, std::nullopt, m_meanShape);
        const ASCDeformation identity{ScaledIso3()};
        // Weighting against the identity shortens the step: at a step size of 0.25 the average
        // counts 0.25 and the identity 0.75. At 0 the average has no weight, at 1 it has all of
        // it.
        const ASCDeformation blended =
            averageDeformations(std::vector<const ASCDeformation*>{&average, &identity},
                                std::vector<double>{stepSize, 1.0 - stepSize}, m_meanShape);
        applyDeformation(*m_meanShape, blended, *m_meanShape, {.createMissingObjects = true});
    }
    return 0;
}

std::vector<std::unique_ptr<AnatomicalStructureCollection>> GenerateLinearShapeModel::getRandomDataBatch()
{
    std::vector<std::unique_ptr<AnatomicalStructureCollection>> batch;
    const std::vector<Filesystem::Path> files = trainingFiles();
    const int batchSize = meanUpdateBatchSize.value();
    if (!m_meanShape || batchSize <= 0)
        return batch;

    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    Random::Pcg64Engine& engine = m_batchGenerator.engine();
    // A Fisher-Yates shuffle: for three files, k = 1 swaps with place 0 or 1, then k = 2 with
    // place 0, 1 or 2. Written out, the order depends only on the engine's state, whereas
    // std::shuffle may differ between standard libraries.
    for (std::uint64_t k = 1; k < order.size(); ++k)
    {
        const std::uint64_t j = engine() % (k + 1);
        if (j != k)
            std::swap(order[k], order[j]);
    }

    // Files are loaded only as needed, and an unusable one is made up for by the next in the
    // order. The batch comes out smaller than asked for when the files run out.
    for (const std::size_t index : order)
    {
        const std::string path = files[index].string();
        std::optional<OwningDataList> loaded = loadCollectionFile(path);
        if (!loaded)
            continue;
        std::unique_ptr<AnatomicalStructureCollection> candidate;
        // The first collection found ends the loop, so taking it out of the list cannot upset the
        // index. Ownership passes from the list to the candidate.
        for (std::size_t i = 0; i < loaded->size() && !candidate; ++i)
            if (dynamic_cast<AnatomicalStructureCollection*>((*loaded)[i]))
                candidate.reset(static_cast<AnatomicalStructureCollection*>(loaded->take(i).release()));

        int usable = 0;
        for (const AnatomicalStructure* structure : m_meanShape->anatomicalStructures())
        {
            AnatomicalStructure* same = candidate->anatomicalStructureByIdentifier(structure->identifier());
            if (!same || same->meshes().empty())
                continue;
            const Mesh* firstMesh = same->meshes().begin()->second.value().get();
            if (firstMesh && firstMesh->isWatertight(false))
                ++usable;
            else
                candidate->takeAnatomicalStructure(same);
        }
        // At least two structures of the mean must have a watertight first mesh in the file; with
        // one match the file is skipped.
        if (usable >= 2)
        {
            batch.push_back(std::move(candidate));
            if (int(batch.size()) >= batchSize)
                break;
        }
        else
            Log::logLazily(Log::Warning, "", [&] {
                return "Skipping file: " + path + " because it does not contain anatomical structures of interest";
            });
    }
    return batch;
}
}    // namespace Revududu
