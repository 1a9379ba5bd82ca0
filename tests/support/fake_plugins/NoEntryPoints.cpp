// A shared library that is not a plug-in at all.
extern "C" __attribute__((visibility("default"))) int someFunction()
{
    return 1;
}
