#pragma once

#include "deformation/ASCDeformation.h"
#include "platform/algo/Algorithm.h"
#include "platform/core/SignalImpl.h"
#include "platform/core/SignalReceiver.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
class EvaluateLinearShapeModel;
class Mesh;
class Optimizer;
class ParameterOptimization;
class SharedImageSet;

namespace CT
{
class Mesh2D3DRegistrationAlgorithm;
}    // namespace CT

/// Fits the structures of a collection to 2D X-ray images, one structure at a time: a
/// similarity transform (seven numbers) and, with a linear shape model, the model's shape
/// coefficients are optimised so that radiographs of a synthetic CT of the structure's mesh
/// match the images (world mm).
///
/// The current structure is the input collection's focused structure; every focus change
/// brings the newly focused structure back to its start pose (setup, then resetCurrent). The
/// start poses come from a collection registration of the shape model (or, without one, a
/// clone of the input) onto the input, made once by the constructor; its output, a registered
/// copy of the model, is the collection the optimisation writes into and the algorithm's
/// output.
///
/// The registration refers to the images, the input collection and the shape model, which
/// must outlive it; it owns the clone it makes without a model, the output collection until
/// takeOutput() (and goes on writing into it afterwards, until it is deleted), the evaluation,
/// the CT library's 2D/3D algorithm and the optimisation problem. compute() ends with status 0,
/// or 1 when it could not run, registered no structure or was cancelled.
///
/// The synthetic CT refers to one structure's mesh in the output collection; when that mesh is
/// replaced or removed, or its structure leaves the collection, the CT follows (the first mesh
/// left, or none) and the 2D/3D algorithm announces the change.
/// Messages go to the log's empty category. One thread at a time.
class ASC2D3DRegistration : public Algorithm, public SignalReceiver
{
public:
    /// `shapeModel` may be null: only the pose is then optimised. Throws std::out_of_range when
    /// the input collection has no focused structure.
    ASC2D3DRegistration(SharedImageSet& images, AnatomicalStructureCollection& inputCollection,
                        AnatomicalStructureCollection* shapeModel);
    ~ASC2D3DRegistration() override;

    /// True when the list holds an image set of the X-ray modality and at least one collection
    /// (other data are ignored). With a non-null `out`, stores there a new registration on the
    /// first such image set and the first collection, with the second collection as shape model
    /// when it is one (hasShapeModelComponents), else none; the caller owns it. A null `out`
    /// only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    /// Optimises every structure of the output collection in turn (it focuses each in the
    /// input collection): a run on the coarsest level of the X-ray registration, then one on
    /// the finest. The focus stays on the last structure handled. Structures that cannot be
    /// prepared are skipped, and one line names them with the reason: an error, with status 1,
    /// when none was registered, else a warning.
    void compute() override;
    /// The output collection, once; an empty list afterwards.
    OwningDataList takeOutput() override;

    /// Prepares the current structure: the 2D/3D algorithm (made at the first call that finds
    /// a mesh) gets its mesh, and the shape coefficients one zero per shape mode. False, with
    /// nothing prepared, when the input has no focus or the structure has no counterpart with a
    /// mesh in the output collection or no counterpart in the shape model.
    bool setup();
    /// Brings the current structure back to its start pose and zero coefficients and shows it
    /// in the output collection; Error, with a message and nothing changed, when there is no
    /// start pose for it. Also the action "resetCurrent".
    Status resetCurrent();

    /// Marks every level of the X-ray registration as being optimised (its flag 1).
    void beforeOptimization();
    /// Clears those flags and announces the changed 2D/3D algorithm.
    void afterOptimization();
    /// Binds the optimizer to the problem and keeps what that gives.
    void setOptimizer(std::shared_ptr<Optimizer> optimizer);
    /// The cost at the current pose and coefficients, evaluated now with all its effects;
    /// none without optimisation problem.
    std::optional<double> costFunctionValue();

    SharedImageSet& images() const { return m_images; }
    AnatomicalStructureCollection& inputCollection() const { return m_inputCollection; }
    /// The second collection, or the clone of the input that stands in for it.
    AnatomicalStructureCollection& shapeModel() const { return *m_shapeModel; }
    /// Whether the shape model is the caller's (not the clone).
    bool hasShapeModel() const { return !m_ownedShapeModel; }
    /// The collection the optimisation writes into; null when the start registration gave
    /// none or once it was deleted.
    AnatomicalStructureCollection* outputCollection() const { return m_output; }
    /// The start poses: the structure deformations by identifier, with the identity as common
    /// linear part.
    const ASCDeformation& initialDeformations() const { return m_initialDeformations; }
    EvaluateLinearShapeModel& evaluation() const { return *m_evaluation; }
    /// The CT library's algorithm of the current structure's mesh; null until a setup found a
    /// mesh.
    CT::Mesh2D3DRegistrationAlgorithm* registration2D3D() const { return m_registration2D3D.get(); }
    /// One per shape mode of the current structure.
    const std::vector<double>& shapeCoefficients() const { return m_shapeCoefficients; }
    ParameterOptimization* optimizationProblem() const { return m_problem.get(); }
    const std::shared_ptr<Optimizer>& optimizer() const { return m_optimizer; }

    /// A new 2D/3D algorithm was made (its panel should follow).
    Signal signal2D3DAlgorithmChanged;

private:
    /// The current structure's counterparts that the cost needs.
    struct Counterparts
    {
        AnatomicalStructure* output = nullptr;
        AnatomicalStructure* model = nullptr;
        Mesh* mesh = nullptr;
    };

    /// The identifier of the input collection's focused structure; none without focus.
    std::optional<std::string> currentIdentifier() const;
    /// Prepares the current structure as setup() says; why it cannot be registered, or none
    /// once it is prepared.
    std::optional<std::string> prepareCurrent();
    /// Gives the synthetic CT that mesh of that output structure, and follows the structure.
    void showMesh(AnatomicalStructure& owner, Mesh& mesh);
    /// Gives the CT that mesh, or none, when it holds another, and tells the views.
    void followMesh(Mesh* mesh);
    void forgetMeshOwner();
    std::optional<Counterparts> currentCounterparts() const;
    /// The start registration: the output collection, the evaluation and the start poses.
    void registerStartPoses();
    void takeStartPoses(const ASCDeformation* registered);
    void forgetOutput();
    void focusShapeModel(const std::string& identifier);
    void onInputSelectionChanged();
    double costFunction();
    void setOptimisingFlags(int value);

    SharedImageSet& m_images;
    AnatomicalStructureCollection& m_inputCollection;
    AnatomicalStructureCollection* m_shapeModel;
    std::unique_ptr<CT::Mesh2D3DRegistrationAlgorithm> m_registration2D3D;
    /// The output structure whose mesh the synthetic CT refers to, and the connections that
    /// watch its meshes.
    AnatomicalStructure* m_meshOwner = nullptr;
    std::vector<std::shared_ptr<SignalConnection>> m_meshOwnerWatch;
    std::unique_ptr<EvaluateLinearShapeModel> m_evaluation;
    std::unique_ptr<AnatomicalStructureCollection> m_ownedOutput;
    AnatomicalStructureCollection* m_output = nullptr;
    std::unique_ptr<AnatomicalStructureCollection> m_ownedShapeModel;
    ASCDeformation m_initialDeformations;
    std::vector<double> m_shapeCoefficients;
    std::unique_ptr<ParameterOptimization> m_problem;
    std::shared_ptr<Optimizer> m_optimizer;
};
}    // namespace Revududu
