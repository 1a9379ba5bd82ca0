#pragma once

#include "platform/ml/DataItem.h"

#include <memory>
#include <string>

namespace Revududu::ML
{
/// A model that predicts a data item from another one.
///
/// No trained model can exist in the stand-in host. Models are described by a small JSON file,
/// and the engine that file names makes the model:
///
///     {"format": "RivizedStandInModel", "version": 1, "engine": "StandIn",
///      "kind": "keypointHeatmap", "sigma": 2.0}
///
/// - "format" must be "RivizedStandInModel" and "version" the number 1;
/// - "engine" names an engine registered with ML::Engine;
/// - the rest is the engine's: the built-in engine "StandIn" knows the kind "keypointHeatmap"
///   (see KeypointHeatmapModel) with "sigma" in mm (positive; 2.0 when missing).
class MachineLearningModel
{
public:
    virtual ~MachineLearningModel();
    MachineLearningModel(const MachineLearningModel&) = delete;
    MachineLearningModel& operator=(const MachineLearningModel&) = delete;

    /// The model the file at `path` describes, made by the engine the file names.
    ///
    /// Throws std::runtime_error naming the reason when the file is missing or cannot be read,
    /// is not valid JSON (JsonReader::parse) or not a JSON object, has another "format" or
    /// "version", names no registered engine, or cannot be read as a property tree
    /// (PropertiesIO::readJSON). Null when the engine does not know the file's "kind" or cannot give
    /// the prediction output asked for (the "StandIn" engine gives only output 1). Whatever an
    /// engine throws passes through.
    static std::unique_ptr<MachineLearningModel> create(const std::string& path, int predictionOutput);

    /// The prediction for `input`; an item without "Prediction" when the input does not suit
    /// the model.
    virtual DataItem predict(const DataItem& input) = 0;

protected:
    MachineLearningModel() = default;
};
}    // namespace Revududu::ML
