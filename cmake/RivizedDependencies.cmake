# Third-party libraries, all from Debian 12 packages (see tools/install-deps).
find_package(Threads REQUIRED)
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(Boost 1.74 REQUIRED COMPONENTS regex)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# nifticlib ships neither a CMake package nor a pkg-config file.
find_path(NIFTI_INCLUDE_DIR nifti1_io.h PATH_SUFFIXES nifti REQUIRED)
find_library(NIFTI_IO_LIBRARY niftiio REQUIRED)
find_library(NIFTI_ZNZ_LIBRARY znz REQUIRED)
add_library(Nifti::io INTERFACE IMPORTED)
target_include_directories(Nifti::io INTERFACE ${NIFTI_INCLUDE_DIR})
target_link_libraries(Nifti::io INTERFACE ${NIFTI_IO_LIBRARY} ${NIFTI_ZNZ_LIBRARY})
# zlib writes ".nii.gz" files (nifticlib reads them through its own zlib).
find_package(ZLIB REQUIRED)
# OpenGL entry points (EGL and GL) for the headless context of the GL library.
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
find_package(nanoflann 1.4 REQUIRED)
# NLopt's C++ build (its own CMake package name clashes with the C build's).
pkg_check_modules(NLOPT REQUIRED IMPORTED_TARGET nlopt_cxx>=2.7)
