#include "io/ArchiveMetadataSchema.h"

#include "io/ASCIoAlgorithm.h"
#include "model/AnatomicalStructureFactory.h"
#include "platform/core/PropertiesKeptJson.h"

#include <nlohmann/json.hpp>

namespace Revududu::ArchiveMetadataSchema
{
namespace
{
using ASCRevududuFileUtils::detail::KnownNames;
using ASCRevududuFileUtils::detail::UnreadSchema;
using Json = nlohmann::json;

/// The last text the outermost object gives its member "serializationID", found as the text is
/// parsed; nothing is built.
class TypeFinder : public nlohmann::json_sax<Json>
{
public:
    const std::optional<std::string>& type() const { return m_type; }

    bool null() override { return scalar(nullptr); }
    bool boolean(bool) override { return scalar(nullptr); }
    bool number_integer(number_integer_t) override { return scalar(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return scalar(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
    bool string(string_t& text) override { return scalar(&text); }
    bool binary(binary_t&) override { return scalar(nullptr); }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t& name) override
    {
        m_typeComes = m_depth == 1 && name == "serializationID";
        return true;
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        m_type.reset();
        return false;
    }

private:
    bool scalar(const std::string* text)
    {
        if (m_typeComes && m_depth == 1)
            m_type = text ? std::optional(*text) : std::nullopt;
        m_typeComes = false;
        return true;
    }
    bool enter()
    {
        // A member of the outermost object that is an array or object gives no type.
        if (m_typeComes && m_depth == 1)
            m_type.reset();
        m_typeComes = false;
        ++m_depth;
        return true;
    }
    bool leave()
    {
        --m_depth;
        return true;
    }

    std::optional<std::string> m_type;
    int m_depth = 0;
    bool m_typeComes = false;
};
}    // namespace

Level::Level(bool named)
{
    read("@children");
    if (named)
        read("@name");
    m_unread = {[this](const Properties& level) {
        return KnownNames{
            [&level](const std::string& name) { return !PropertiesIO::KeptJson::isMarker(level, name); },
            [this](const std::string& name) -> std::optional<const UnreadSchema*> {
                if (const auto group = m_groups.find(name); group != m_groups.end())
                    return group->second ? &group->second->m_unread : nullptr;
                if (m_anyGroup)
                    return &m_anyGroup->m_unread;
                return std::nullopt;
            }};
    }};
}

PropertiesIO::MemberSchema::Decision Level::member(std::string_view name, bool object) const
{
    // The members the JSON layout itself gives "@" names hold objects that are no groups. Any
    // other name starting with "@" may be a group's: a mesh keyed "@a" is the item of "@children"
    // that "@name": "@a" names.
    const bool format = name == "@name" || name == "@attributes" || name == "@meta" || name == "@children";
    if (!object || format)
        return {m_read.contains(name) ? Reading::Read : Reading::Kept, nullptr};
    if (const auto group = m_groups.find(name); group != m_groups.end())
        return group->second ? Decision{Reading::Walked, group->second} : Decision{Reading::Read, nullptr};
    if (m_anyGroup)
        return {Reading::Walked, m_anyGroup};
    return {Reading::Kept, nullptr};
}

void Level::read(std::initializer_list<std::string_view> names)
{
    for (const std::string_view name : names)
        m_read.emplace(name);
}

const Level& root()
{
    static const Level* const level = [] {
        static Level root(false);
        root.read({"version", "name", "matrixToWorld", "serializationID", "asOrder", ASCIoAlgorithm::filesLeftOutName});
        root.group("Attributes", nullptr);
        root.group("DataComponents", nullptr);
        return &root;
    }();
    return *level;
}

StructureLevels::StructureLevels(const AnatomicalStructure* prototype)
{
    m_root.read({"matrixToWorld", "serializationID"});
    m_root.group("Meshes", &m_meshes);
    m_root.group("Images", &m_images);
    m_root.group("Configuration", &m_configuration);
    m_meshes.anyGroup(&m_mesh);
    m_images.anyGroup(&m_image);
    for (Level* object : {&m_mesh, &m_image})
    {
        object->read("name");
        object->group("Attributes", nullptr);
        object->group("DataComponents", nullptr);
    }
    m_mesh.read("looseVertices");
    m_image.read({"modality", "metric", "frames"});
    m_image.group("ElementwiseDataComponents", nullptr);
    m_configuration.group("attributes", nullptr);
    if (!prototype)
    {
        m_configuration.group("parameters", nullptr);
        return;
    }
    m_configuration.group("parameters", &m_parameters);
    // What the structure's configuration writes is what it reads.
    Properties written;
    prototype->configuration(&written);
    m_parameters.read("@meta");
    if (const Properties* parameters = written.subProperties("parameters"))
    {
        for (const std::string& name : parameters->paramNames())
            m_parameters.read(name.starts_with('@') ? "@" + name : name);
        for (const Properties* group : parameters->subPropertiesList())
            m_parameters.group(group->name(), nullptr);
    }
}

const AnatomicalStructure* prototypeOf(std::string_view metadataText)
{
    TypeFinder finder;
    Json::sax_parse(metadataText.begin(), metadataText.end(), &finder);
    if (!finder.type())
        return nullptr;
    auto& registry = RivizedPlugin::Singleton<RivizedPlugin::Registry<AnatomicalStructure>>::instance();
    // Asked first, as a type that no plug-in makes is the import's to name.
    return registry.hasItem(*finder.type()) ? registry.getItem(*finder.type()) : nullptr;
}
}    // namespace Revududu::ArchiveMetadataSchema
