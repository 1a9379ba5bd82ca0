/*
 * Turns a directory of training collections into per-mesh principal components stored on a clone
 * of the mean shape. compute() checks parameters and input, optionally updates the mean shape and
 * clones it again, then passes a FactorMap from collectSamples(), which fills one sample matrix
 * per mesh from registrations, to buildModel(), which decomposes each matrix into the output.
 * While a matrix is being filled, its filledColumns and not its width tells how much of it is
 * valid. The constructor already makes a first clone, so an output exists before any run;
 * takeOutput() gives it away and the next run makes another.
 */
#include "shapemodel/GenerateLinearShapeModel.h"

#include "deformation/ASCDeformation.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/algo/FileLoader.h"
#include "platform/core/Directory.h"
#include "platform/core/Log.h"
#include "platform/core/MemoryBudget.h"
#include "platform/core/Progress.h"
#include "platform/data/Mesh.h"
#include "registration/ASCRegistration.h"
#include "shapemodel/PrincipalComponents.h"
#include "shapemodel/ShapeModelComponents.h"

#include <fmt/format.h>

#include <algorithm>

namespace Revududu
{
GenerateLinearShapeModel::GenerateLinearShapeModel(AnatomicalStructureCollection* meanShape)
    : m_meanShape(meanShape)
    , m_batchGenerator(42)
{
    inputDirectory.setAttribute("type", "OpenDirectory");
    inputDirectory.setType(PropertiesDetail::Path);
    numInputs.setBounds(2, 100000);
    numPCAValues.setBounds(1, 1000);
    meanUpdateBatchSize.setBounds(1, 1000);
    meanUpdateNumBatches.setBounds(0, 10000);
    meanUpdateStepSize.setBounds(0.0, 1.0);
    if (m_meanShape)
        replaceOutputByMeanShapeClone();
    else
    {
        Log::logLazily(Log::Error, "", [] { return "No mean shape provided"; });
        setStatus(Error);
    }
}

GenerateLinearShapeModel::~GenerateLinearShapeModel() = default;

bool GenerateLinearShapeModel::createCompatible(const DataList& data, Algorithm** out)
{
    // The size is tested first so that data[0] is read only from a list of one item; an item of
    // another type becomes null in the cast.
    auto* collection = data.size() == 1 ? dynamic_cast<AnatomicalStructureCollection*>(data[0]) : nullptr;
    if (!collection)
        return false;
    if (out)
        *out = new GenerateLinearShapeModel(collection);
    return true;
}

OwningDataList GenerateLinearShapeModel::takeOutput()
{
    return OwningDataList::of(std::move(m_output));
}

std::unique_ptr<AnatomicalStructureCollection> GenerateLinearShapeModel::getMeanShape() const
{
    return m_meanShape ? m_meanShape->cloneCollection() : nullptr;
}

void GenerateLinearShapeModel::replaceOutputByMeanShapeClone()
{
    // The assignment destroys an output still held here, so pointers into the earlier clone do not
    // survive this call.
    m_output = m_meanShape->cloneCollection();
    if (m_output)
        m_output->setName("PCA");
}

std::vector<Filesystem::Path> GenerateLinearShapeModel::trainingFiles() const
{
    const Filesystem::Directory directory{Filesystem::Path(inputDirectory.value())};
    if (!directory.exists())
        return {};
    // collectSamples() takes files from the front of this list, so sorting by name makes the same
    // directory yield the same training set.
    return directory.scan([](const Filesystem::Path& path) { return path.extension() == "brx"; },
                          Filesystem::Directory::ByName);
}

std::optional<OwningDataList> GenerateLinearShapeModel::loadCollectionFile(const std::string& path) const
{
    // The whole list is returned, not just the collection in it, because the list owns the
    // collection the caller goes on to use.
    std::optional<OwningDataList> loaded = IO::FileLoader().load(path);
    if (loaded)
        for (Data* element : loaded->dataListView())
            if (dynamic_cast<AnatomicalStructureCollection*>(element))
                return loaded;
    // Reached when loading failed and also when the file loaded but holds no collection.
    Log::logLazily(Log::Error, "", [&] { return "Could not load file " + path; });
    return std::nullopt;
}

void GenerateLinearShapeModel::compute()
{
    // The update's parameters matter only when it runs; its step size it holds to [0, 1] itself.
    const bool withinRange = updateMeanShape.value()
                                 ? parametersWithinRange("", {&meanUpdateStepSize})
                                 : parametersWithinRange("", {&meanUpdateStepSize, &meanUpdateBatchSize,
                                                              &meanUpdateNumBatches});
    if (!withinRange)
        return;
    // Error stands as the status from here on, so an early return below needs to set one only
    // where it differs, as for the missing mean shape.
    setStatus(Error);
    const std::string directoryText = inputDirectory.value();
    std::vector<Filesystem::Path> files;
    if (!Filesystem::Directory(Filesystem::Path(directoryText)).exists())
        Log::logLazily(Log::Error, "", [&] { return "Input directory does not exist: '" + directoryText + "'"; });
    else
    {
        files = trainingFiles();
        if (files.empty())
            Log::logLazily(Log::Error, "", [&] { return "No files found in input directory: '" + directoryText + "'"; });
    }
    if (files.empty())
        return;

    int count = numInputs.value();
    // The clamp to 0 keeps a negative count from becoming a huge unsigned number. With 12 files
    // and "numInputs" 20, the run goes on with a count of 12.
    if (files.size() < std::size_t(std::max(count, 0)))
    {
        Log::logLazily(Log::Warning, "", [] { return "Not enough files in input directory"; });
        count = int(files.size());
    }
    // Centring takes one degree of freedom from the samples, so n of them span at most n - 1
    // directions: 5 components need at least 6 files.
    if (numPCAValues.value() >= count)
    {
        Log::logLazily(Log::Error, "", [&] {
            return "Number of files (" + std::to_string(count) + ") must be greater than number of PCA values";
        });
        return;
    }
    if (!m_meanShape)
    {
        Log::logLazily(Log::Error, "", [] { return "No mean shape provided"; });
        setStatus(MissingInput);
        return;
    }
    // This has to come before the mean-shape update, which moves the caller's collection in place
    // and could not be undone by a later refusal.
    if (const std::optional<std::string> refusal = oversizedRun(files.size(), count))
    {
        Log::error("", *refusal);
        return;
    }
    if (updateMeanShape.value())
    {
        Log::logLazily(Log::Info, "", [] { return "Computing mean shape from input directory"; });
        if (computeMeanShape() != 0)
        {
            Log::logLazily(Log::Error, "", [] { return "Could not compute mean shape"; });
            setStatus(Error);
            return;
        }
        // The clone made earlier still has the shape from before the update, while the samples
        // below are measured from the updated one, so the output must be cloned again.
        replaceOutputByMeanShapeClone();
    }
    else if (!m_output)
        replaceOutputByMeanShapeClone();

    FactorMap records = collectSamples(files, count);
    buildModel(records);
    // Success means that the run got to its end, not that every mesh received components:
    // buildModel() skips meshes with too few samples.
    setStatus(Success);
}

std::optional<std::string> GenerateLinearShapeModel::oversizedRun(std::size_t files, int count) const
{
    // A batch holds at most every training file.
    const double batchSize = std::min(double(meanUpdateBatchSize.value()), double(files));
    // The default 100 batches of 5 make 500 registrations. With 50 files, 10000 batches of size
    // 1000 count as 10000 times 50, or 500000, and are refused.
    const double updates = updateMeanShape.value() ? double(meanUpdateNumBatches.value()) * batchSize : 0.0;
    if (updates > double(maxRegistrations))
        return fmt::format("\"meanUpdateNumBatches\" {} and \"meanUpdateBatchSize\" {} imply {} registrations of the "
                           "mean-shape update, more than the {} a run may make",
                           meanUpdateNumBatches.value(), meanUpdateBatchSize.value(), updates, maxRegistrations);
    // Every mesh's samples are held at once: 3 doubles per vertex and training collection.
    double bytes = 0.0;
    // Summed in double, since the product can exceed an int. A mesh of 10000 vertices with 20
    // collections takes 3 * 10000 * 20 * 8 bytes, or 4.8 MB.
    for (const AnatomicalStructure* structure : m_meanShape->anatomicalStructures())
        for (const auto& [key, entry] : structure->meshes())
            if (entry.value())
                bytes += 3.0 * double(entry.value()->numberOfVertices()) * double(count) * sizeof(double);
    if (const std::optional<std::string> beyond = MemoryBudget::beyondMemory(bytes))
        return fmt::format("\"numInputs\" {} implies the samples of {} training collections for every mesh of the mean "
                           "shape: {}",
                           numInputs.value(), count, *beyond);
    return std::nullopt;
}

GenerateLinearShapeModel::FactorMap GenerateLinearShapeModel::collectSamples(const std::vector<Filesystem::Path>& files,
                                                                             int count)
{
    FactorMap records;
    for (const AnatomicalStructure* structure : m_meanShape->anatomicalStructures())
        for (const auto& [key, entry] : structure->meshes())
        {
            // Each mesh of the mean shape gets a record, with zero rows if its entry is empty.
            // resize() leaves the values undefined, so only columns that addSamples() has filled
            // may be read.
            FactorStruct& record = records[structure->identifier()][key];
            record.vertexCount = entry.value() ? entry.value()->numberOfVertices() : 0;
            record.samples.resize(3 * Eigen::Index(record.vertexCount), count);
            record.filledColumns = 0;
        }

    Progress::Task task(progress(), count, "Computing registrations");
    for (int f = 0; f < count; ++f)
    {
        task.setCurrentStep(f);
        if (task.wasCanceled())
            break;
        std::optional<OwningDataList> loaded = loadCollectionFile(files[std::size_t(f)].string());
        // A file that fails to load uses up no column, so a column's index is not the index of its
        // file.
        if (!loaded)
            continue;
        AnatomicalStructureCollection* fixed = nullptr;
        // The first collection in the file is the one used. loadCollectionFile() returns a list
        // only if it holds one, so fixed is not null after this loop.
        for (Data* element : loaded->dataListView())
            if ((fixed = dynamic_cast<AnatomicalStructureCollection*>(element)))
                break;
        // The mean shape is the one being deformed, so the resulting displacements belong to its
        // vertices and fit the records' row counts whatever meshes the training file has.
        ASCRegistration registration(*fixed, *m_meanShape, nullptr, nullptr);
        registration.compute();
        if (const ASCDeformation* result = registration.resultDeformation())
            addSamples(*result, records);
    }
    Log::logLazily(Log::Info, "", [] { return "Done registering"; });

    // Cuts off the columns left unfilled by failed loads, rejected samples or cancelling; their
    // undefined values would otherwise enter the decomposition. With 18 of 20 samples written, 18
    // columns remain. The conservative form is needed because a plain resize would discard the
    // samples.
    for (auto& [identifier, meshes] : records)
        for (auto& [key, record] : meshes)
            record.samples.conservativeResize(Eigen::NoChange, record.filledColumns);
    return records;
}

void GenerateLinearShapeModel::addSamples(const ASCDeformation& deformation, FactorMap& records)
{
    for (const auto& [identifier, structureDeformation] : deformation.structureDeformations)
    {
        // Structures and meshes without a record are passed over silently, so the meshes of one
        // run can end up with different numbers of columns.
        const auto meshes = records.find(identifier);
        if (meshes == records.end())
            continue;
        for (const auto& [key, pointwise] : structureDeformation.meshDeformations)
        {
            const auto found = meshes->second.find(key);
            if (found == meshes->second.end() || !pointwise.displacements)
                continue;
            FactorStruct& record = found->second;
            const std::vector<Eigen::Vector3d>& displacements = *pointwise.displacements;
            // A list of another length cannot be a sample of this mesh: written, it would run
            // past its column or leave rows undefined that then enter the decomposition.
            if (displacements.size() != std::size_t(record.vertexCount) || record.filledColumns >= record.samples.cols())
            {
                Log::logLazily(Log::Warning, "", [&] {
                    return fmt::format("Displacements of {} {} hold {} vectors for a mesh of {} vertices: sample left out",
                                       identifier, key, displacements.size(), record.vertexCount);
                });
                continue;
            }
            auto column = record.samples.col(record.filledColumns);
            // Vertex j fills rows 3j to 3j + 2, so vertex 4 goes into rows 12 to 14.
            for (std::size_t j = 0; j < displacements.size(); ++j)
                column.segment<3>(3 * Eigen::Index(j)) = displacements[j];
            ++record.filledColumns;
        }
    }
}

void GenerateLinearShapeModel::buildModel(FactorMap& records)
{
    int recordCount = 0;
    for (const auto& [identifier, meshes] : records)
        recordCount += int(meshes.size());
    Progress::Task task(progress(), recordCount, "Computing PCA");
    const int wanted = numPCAValues.value();
    for (auto& [identifier, meshes] : records)
        for (auto& [key, record] : meshes)
        {
            task.incrementStep(1);
            Log::logLazily(Log::Info, "", [&] {
                return "Computing PCA of " + identifier + " " + key + " with " + std::to_string(record.vertexCount) +
                       " rows and " + std::to_string(record.filledColumns) + " cols";
            });
            // compute() compared the component count with the number of files; this compares it
            // with the samples really gathered for this mesh. For 5 components, 5 columns are
            // skipped and 6 are enough.
            if (record.filledColumns <= wanted)
            {
                Log::logLazily(Log::Warning, "", [] { return "Skipping mesh with too few columns"; });
                continue;
            }
            const PrincipalComponents pca = PrincipalComponents::compute(record.samples, wanted);
            // Frees this mesh's samples before the next decomposition, as all matrices were held
            // together until now; the record cannot be decomposed a second time.
            record.samples.resize(0, 0);
            // The records were keyed from the mean shape, so the matching structure of its clone
            // is found again by identifier.
            if (AnatomicalStructure* structure = m_output ? m_output->anatomicalStructureByIdentifier(identifier) : nullptr)
                writeShapeModelComponents(*structure, key, pca.components, pca.singularValues);
        }
}

}    // namespace Revududu
