# Prints the build tree of a workflow preset of CMakePresets.json: the
# binaryDir of its first step's configure preset, or of the preset that one
# inherits, with ${sourceDir} filled in. scripts/common.sh locks that tree
# while the workflow runs.
#   cmake -DWORKFLOW=NAME -P workflow-binary-dir.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(READ "${source_dir}/CMakePresets.json" presets)

function(find_preset kind name out)
  string(JSON count LENGTH "${presets}" ${kind})
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON this GET "${presets}" ${kind} ${i} name)
    if(this STREQUAL name)
      string(JSON preset GET "${presets}" ${kind} ${i})
      set(${out} "${preset}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "CMakePresets.json has no ${kind} entry named ${name}")
endfunction()

find_preset(workflowPresets "${WORKFLOW}" workflow)
string(JSON configure GET "${workflow}" steps 0 name)
while(TRUE)
  find_preset(configurePresets "${configure}" preset)
  string(JSON binary_dir ERROR_VARIABLE no_binary_dir GET "${preset}" binaryDir)
  if(NOT no_binary_dir)
    break()
  endif()
  string(JSON configure ERROR_VARIABLE no_parent GET "${preset}" inherits)
  if(no_parent)
    message(FATAL_ERROR "The configure preset ${configure} names no build tree")
  endif()
endwhile()
string(REPLACE "\${sourceDir}" "${source_dir}" binary_dir "${binary_dir}")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${binary_dir}")
