# The absolute paths of the sources of the given targets, in order: the one list the
# Android.mk check and the static VM guest both build from.
function(zelolun_target_sources out)
  set(_sources)
  foreach(_target ${ARGN})
    get_target_property(_dir ${_target} SOURCE_DIR)
    get_target_property(_files ${_target} SOURCES)
    foreach(_file ${_files})
      list(APPEND _sources ${_dir}/${_file})
    endforeach()
  endforeach()
  set(${out} ${_sources} PARENT_SCOPE)
endfunction()
