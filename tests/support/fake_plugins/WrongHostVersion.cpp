// A plug-in built for another host version.
extern "C"
{
    // The marker and fields match those in CreatesNoObject.cpp except for hostversion, 3.2.1
    // instead of 4.5.0, so the version sets this library apart.
    __attribute__((visibility("default"))) const char* revududuPluginDescriptor =
        "__REVUDUDU_PLUGIN_V2_MAGIC_STRING__|hostversion=3.2.1|buildflags=|pluginversion=";
    __attribute__((visibility("default"))) const char* revududuPluginId() { return "Fake.WrongHostVersion"; }
    __attribute__((visibility("default"))) void* revududuCreatePlugin() { return nullptr; }
}
