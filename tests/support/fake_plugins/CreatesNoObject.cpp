// A plug-in the host accepts whose creation entry point makes no plug-in object.
extern "C"
{
    __attribute__((visibility("default"))) const char* revududuPluginDescriptor =
        "__REVUDUDU_PLUGIN_V2_MAGIC_STRING__|hostversion=4.5.0|buildflags=|pluginversion=";
    __attribute__((visibility("default"))) const char* revududuPluginId() { return "Fake.CreatesNoObject"; }
    __attribute__((visibility("default"))) void* revududuCreatePlugin() { return nullptr; }
}
