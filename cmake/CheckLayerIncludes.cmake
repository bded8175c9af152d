# Fails when a file of a lower layer includes a header of a higher one, or
# when a repository includes a service or a service a view model.
# Run as a script: cmake -DQPOS_SOURCE_DIR=<repository> -P CheckLayerIncludes.cmake
# Scans every source and header under src/ and tests/ and names each file and
# include that breaks the rule (also an include from a folder of no layer).
if(NOT QPOS_SOURCE_DIR)
  get_filename_component(QPOS_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/QposLayers.cmake)
include(${QPOS_SOURCE_DIR}/tests/support/layers.cmake)

foreach(layer IN LISTS QPOS_LAYERS)
  foreach(file IN LISTS QPOS_TEST_SUPPORT_${layer})
    set(support_layer_${file} ${layer})
  endforeach()
endforeach()

# The layer of an included path ("services/x.h", "support/y.h") or "" for a
# path that belongs to no layer.
function(layer_of_include include out_var)
  if(include MATCHES "^support/(.+)$")
    set(${out_var} "${support_layer_${CMAKE_MATCH_1}}" PARENT_SCOPE)
  else()
    qpos_layer_of_path("${include}" layer)
    set(${out_var} "${layer}" PARENT_SCOPE)
  endif()
endfunction()

set(problems "")
set(checked 0)
foreach(root src tests)
  file(GLOB_RECURSE files RELATIVE ${QPOS_SOURCE_DIR}/${root}
    ${QPOS_SOURCE_DIR}/${root}/*.h ${QPOS_SOURCE_DIR}/${root}/*.hpp ${QPOS_SOURCE_DIR}/${root}/*.cpp)
  foreach(file IN LISTS files)
    if(root STREQUAL "tests" AND file MATCHES "^support/(.+)$")
      set(layer "${support_layer_${CMAKE_MATCH_1}}")
      if(NOT layer)
        string(APPEND problems "  ${root}/${file}: not listed in tests/support/layers.cmake\n")
        continue()
      endif()
    else()
      qpos_layer_of_path("${file}" layer)
    endif()
    if(NOT layer)
      if(root STREQUAL "src")
        string(APPEND problems "  ${root}/${file}: its folder belongs to no layer (cmake/QposLayers.cmake)\n")
      endif()
      continue()
    endif()
    qpos_layer_rank(${layer} rank)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${QPOS_SOURCE_DIR}/${root}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(include "${CMAKE_MATCH_1}")
      if(NOT include MATCHES "/")
        continue()  # a header beside the file, same layer
      endif()
      layer_of_include("${include}" included_layer)
      if(NOT included_layer)
        string(APPEND problems "  ${root}/${file}: includes \"${include}\", which belongs to no layer\n")
        continue()
      endif()
      # Inside the domain layer the folders depend one way: view models on
      # services, services on repositories. A repository that needs a service
      # gets an interface declared beside it.
      if(root STREQUAL "src")
        if(file MATCHES "^repositories/" AND include MATCHES "^(services|viewmodels)/")
          string(APPEND problems "  ${root}/${file}: a repository includes \"${include}\"\n")
        elseif(file MATCHES "^services/" AND include MATCHES "^viewmodels/")
          string(APPEND problems "  ${root}/${file}: a service includes \"${include}\"\n")
        endif()
      endif()
      qpos_layer_rank(${included_layer} included_rank)
      if(included_rank GREATER rank)
        string(APPEND problems
          "  ${root}/${file} (${layer}): includes \"${include}\" (${included_layer})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "A lower layer includes a higher one (layers: ${QPOS_LAYERS}):\n${problems}")
endif()
message(STATUS "Layer includes: ${checked} files checked, no upward include")
