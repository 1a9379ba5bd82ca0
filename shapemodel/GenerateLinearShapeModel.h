#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"
#include "platform/core/Path.h"
#include "platform/core/RandomGenerator.h"

#include <Eigen/Core>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
class ASCDeformation;
class AnatomicalStructureCollection;

/// Builds a linear (PCA) shape model of the meshes of a mean-shape collection from a directory
/// of training collections (every "brx" file in it): each is registered onto the mean shape,
/// and the per-vertex displacements carrying each mean-shape mesh onto it are the samples.
/// The model is a copy of the mean shape named "PCA" whose structures carry, per mesh, the
/// leading components of the centred samples as deformations "pca_0", "pca_1", ... (mm), each
/// the left singular vector scaled by its singular value, which the entry's attribute
/// "singular_value" also holds. Only the components of a structure's last mesh (in key order)
/// remain, as evaluators of the model expect one mesh per structure.
///
/// Optionally the mean shape is first refined by batches of registrations (mean-shape update),
/// which deforms the caller's mean-shape collection in place.
///
/// The algorithm refers to the mean shape and does not own it; it owns its output until
/// takeOutput(). Messages go to the log's empty category.
class GenerateLinearShapeModel : public Algorithm
{
public:
    /// The samples of one mesh: 3·vertexCount rows (x, y, z of vertex 0, then vertex 1, ...),
    /// one column per training collection registered.
    struct FactorStruct
    {
        Eigen::MatrixXd samples;
        int vertexCount = 0;
        /// The columns written so far; the next sample goes into this column.
        int filledColumns = 0;
    };
    /// Per structure identifier, per mesh key, both in byte order.
    using FactorMap = std::map<std::string, std::map<std::string, FactorStruct>>;

    /// `meanShape` may be null: the algorithm then logs "No mean shape provided", sets status
    /// Error and has no output. Otherwise its output is at once a clone of the mean shape.
    explicit GenerateLinearShapeModel(AnatomicalStructureCollection* meanShape);
    ~GenerateLinearShapeModel() override;

    /// True when the list holds exactly one item and it is a collection. With a non-null `out`,
    /// stores there a new algorithm with that collection as mean shape (the caller owns it); a
    /// null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    /// The most registrations the mean-shape update of one run may make: two hundred times the
    /// defaults' 500, more than a day at a second each.
    static constexpr int maxRegistrations = 100000;

    /// Status Success, also when cancelled during the registrations (the model then comes from
    /// the samples gathered); Error on a failure; MissingInput without a mean shape. After
    /// takeOutput() a run writes into a new clone of the mean shape. Refused before anything
    /// changes (status Error, one error naming the parameters) when a parameter lies outside
    /// its range (the mean-shape update's only when "updateMeanShape" is on, and its step size
    /// is left to the update, which refuses it when it runs), when the mean-shape update would
    /// make more than maxRegistrations registrations, or when the samples would need more
    /// memory than the process can take.
    void compute() override;
    /// The output collection, once; afterwards an empty list.
    OwningDataList takeOutput() override;

    /// A clone of the mean shape, or null without one.
    std::unique_ptr<AnatomicalStructureCollection> getMeanShape() const;
    /// The mean-shape update: "meanUpdateNumBatches" batches, each registering its training
    /// collections onto the mean shape without the global linear part, averaging their
    /// deformations and moving the mean shape by the fraction "meanUpdateStepSize" of the
    /// average. 0 on success (also when cancelled), 1 on a failure. Every call draws the same
    /// sequence of batches.
    int computeMeanShape();
    /// The next batch of up to "meanUpdateBatchSize" training collections, taken in a random
    /// order of the training files; only collections holding at least two structures of the
    /// mean shape whose first mesh is closed count, other structures of them being removed.
    std::vector<std::unique_ptr<AnatomicalStructureCollection>> getRandomDataBatch();
    /// What the file holds when it holds a collection; otherwise nothing, with the error
    /// "Could not load file <path>".
    std::optional<OwningDataList> loadCollectionFile(const std::string& path) const;

    /// Writes the displacements of every mesh part of the deformation that names a record
    /// (structure identifier, mesh key) into that record's next column. A list that is not one
    /// vector per vertex of the record's mesh (an empty one included), or that finds no free
    /// column, is left out with a warning naming the structure, the key and both counts.
    static void addSamples(const ASCDeformation& deformation, FactorMap& records);

    AnatomicalStructureCollection* meanShape() const { return m_meanShape; }

    /// 2 to 100 000: one more than the fewest components.
    Parameter<int> numInputs{"numInputs", 20, this};
    /// 1 to 1000.
    Parameter<int> numPCAValues{"numPCAValues", 5, this};
    Parameter<std::string> inputDirectory{"inputDirectory", "", this};
    Parameter<bool> updateMeanShape{"updateMeanShape", false, this};
    /// 1 to 1000.
    Parameter<int> meanUpdateBatchSize{"meanUpdateBatchSize", 5, this};
    /// 0 (no update) to 10 000.
    Parameter<int> meanUpdateNumBatches{"meanUpdateNumBatches", 100, this};
    /// 0 to 1: the fraction of each batch's average deformation the mean shape follows;
    /// checked when the mean-shape update runs.
    Parameter<double> meanUpdateStepSize{"meanUpdateStepSize", 0.01, this};

private:
    /// Why a run on that many training files, `count` of them sampled, cannot be made.
    std::optional<std::string> oversizedRun(std::size_t files, int count) const;
    /// The "brx" files of "inputDirectory" in name order (case-sensitive extension).
    std::vector<Filesystem::Path> trainingFiles() const;
    void replaceOutputByMeanShapeClone();
    FactorMap collectSamples(const std::vector<Filesystem::Path>& files, int count);
    void buildModel(FactorMap& records);

    AnatomicalStructureCollection* m_meanShape;
    std::unique_ptr<AnatomicalStructureCollection> m_output;
    /// Draws the batches of the mean-shape update; seeded anew by each update so that two
    /// updates draw the same batches, while the batches of one update differ.
    Random::Generator m_batchGenerator;
};
}    // namespace Revududu
