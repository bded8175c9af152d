# The layers of the code base, lowest first, and the folders of each. A file
# may include headers of its own layer and of the layers below it, never of a
# layer above. Tests follow the layer of the folder they mirror; the test
# support files follow the lists in tests/support/layers.cmake.
set(QPOS_LAYERS core domain ui)
set(QPOS_LAYER_FOLDERS_core utils local_db models platform)
set(QPOS_LAYER_FOLDERS_domain repositories services viewmodels)
set(QPOS_LAYER_FOLDERS_ui widgets presentation app platform/widgets screenshots)

# Sets out_var to the layer of a path relative to src/ or tests/ (the longest
# matching folder wins, so platform/widgets is ui), or to "" when none matches.
function(qpos_layer_of_path path out_var)
  set(best "")
  set(best_length 0)
  foreach(layer IN LISTS QPOS_LAYERS)
    foreach(folder IN LISTS QPOS_LAYER_FOLDERS_${layer})
      string(LENGTH "${folder}/" length)
      string(SUBSTRING "${path}" 0 ${length} head)
      if(head STREQUAL "${folder}/" AND length GREATER best_length)
        set(best ${layer})
        set(best_length ${length})
      endif()
    endforeach()
  endforeach()
  set(${out_var} "${best}" PARENT_SCOPE)
endfunction()

function(qpos_layer_rank layer out_var)
  list(FIND QPOS_LAYERS "${layer}" rank)
  set(${out_var} ${rank} PARENT_SCOPE)
endfunction()
