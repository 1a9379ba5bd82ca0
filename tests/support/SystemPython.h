#pragma once

// Free of GoogleTest, for the fuzz harnesses as for the tests.
namespace Revududu::Testing
{
/// The interpreter that Debian's Python packages (python3-nibabel, python3-vtk9) install for,
/// whatever other python3 comes first on the path.
constexpr const char* systemPython = "/usr/bin/python3";
}    // namespace Revududu::Testing
