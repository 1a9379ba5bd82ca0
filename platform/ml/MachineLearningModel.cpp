/*
 * Turns a JSON description on disk into a model: create() loads the text once, checks its header
 * fields in order, looks up the named engine and lets that engine build the result. The text is
 * parsed twice, first as JSON for the header and then as a property tree for the engine. Each
 * failed check throws through fail(), so later steps can rely on the earlier ones.
 */
#include "platform/ml/MachineLearningModel.h"

#include "platform/core/JsonReader.h"
#include "platform/core/Properties.h"
#include "platform/core/PropertiesIO.h"
#include "platform/ml/Engine.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Revududu::ML
{
namespace
{
constexpr const char* modelFormat = "RivizedStandInModel";
constexpr int modelVersion = 1;

[[noreturn]] void fail(const std::string& path, const std::string& reason)
{
    throw std::runtime_error("Model file '" + path + "' " + reason);
}

std::string readFile(const std::string& path)
{
    // With an error code the queries do not throw their own exceptions: a query that fails answers
    // false and ends in fail() too.
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        fail(path, "does not exist");
    if (!std::filesystem::is_regular_file(path, error))
        fail(path, "is not a regular file");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The test is on `in`, so an empty file, which sets the fail bit of `text` only, passes and
    // yields an empty string.
    if (!in)
        fail(path, "cannot be read");
    return text.str();
}
}    // namespace

MachineLearningModel::~MachineLearningModel() = default;

std::unique_ptr<MachineLearningModel> MachineLearningModel::create(const std::string& path, int predictionOutput)
{
    const std::string text = readFile(path);
    const Utils::Expected<JsonReader::Document, std::string> parsed = JsonReader::parse(text);
    if (!parsed)
        fail(path, "is not valid JSON: " + parsed.error());
    const nlohmann::json& json = *parsed.value();
    if (!json.is_object())
        fail(path, "does not hold a JSON object");
    const auto format = json.find("format");
    // The type is tested before get(), which would otherwise throw the JSON library's own
    // exception without the path.
    if (format == json.end() || !format->is_string() || format->get<std::string>() != modelFormat)
        fail(path, std::string("has a \"format\" other than \"") + modelFormat + "\"");
    const auto version = json.find("version");
    // Compared as a double, 1 and 1.0 both pass and 1.5 is refused; an int conversion would cut
    // 1.5 down to 1.
    if (version == json.end() || !version->is_number() || version->get<double>() != modelVersion)
        fail(path, "has a \"version\" other than " + std::to_string(modelVersion));
    const auto engine = json.find("engine");
    if (engine == json.end() || !engine->is_string())
        fail(path, "names no \"engine\"");
    const std::string engineName = engine->get<std::string>();
    const Engine::Creator make = Engine::creator(engineName);
    if (!make)
        fail(path, "names the engine '" + engineName + "', which is not registered");
    // Engines look up their settings in the property tree of the file.
    const Utils::Expected<Properties, std::string> description = PropertiesIO::readJSON(text);
    if (!description)
        fail(path, "cannot be read as a property tree: " + description.error());
    return make(path, description.value(), predictionOutput);
}
}    // namespace Revududu::ML
