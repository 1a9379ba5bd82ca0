// A library whose descriptor lacks the plug-in marker.
extern "C"
{
    __attribute__((visibility("default"))) const char* revududuPluginDescriptor =
        "__SOME_OTHER_MAGIC__|hostversion=4.5.0|buildflags=|pluginversion=";
    __attribute__((visibility("default"))) const char* revududuPluginId() { return "Fake.WrongMagic"; }
    __attribute__((visibility("default"))) void* revududuCreatePlugin() { return nullptr; }
}
