# find_package(Skavo): the imported target Skavo::skavo, the static library
# libskavo with its headers, and the libraries it needs.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(ZLIB)
find_dependency(PNG)
include("${CMAKE_CURRENT_LIST_DIR}/SkavoTargets.cmake")
