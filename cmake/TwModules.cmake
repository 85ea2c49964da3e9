# Modules: parts of the launcher that only some runs need (the window, the dialogs), built as
# shared objects and carried inside the executable (core/app/modules.h loads them).
#
# A library joins a module by being named in LIBS of its tw_add_module call in
# core/app/CMakeLists.txt, or by being linked (DEPS) by a library already named there; what the
# executable itself links (TW_LAUNCHER_LIBS and everything below it) stays in the executable and
# is never copied into a module, whose references to it bind to the executable's own symbols.

# Every tw_* target reachable from the given targets through their link libraries.
function(tw_library_closure out)
  set(seen "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t} OR NOT t MATCHES "^tw_")
      continue()
    endif()
    list(APPEND seen ${t})
    # Both lists: a library's Qt resources are object libraries named only in the second.
    get_target_property(type ${t} TYPE)
    set(deps "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND deps ${direct})
      endif()
    endif()
    get_target_property(usage ${t} INTERFACE_LINK_LIBRARIES)
    if(usage)
      list(APPEND deps ${usage})
    endif()
    list(APPEND todo ${deps})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The link libraries of the given targets that are not tw_* targets (Qt, GIO, ...).
function(tw_outside_libraries out)
  set(found "")
  foreach(t ${ARGN})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(deps ${t} LINK_LIBRARIES)
    endif()
    if(NOT deps)
      continue()
    endif()
    foreach(d ${deps})
      if(NOT d MATCHES "^tw_" AND NOT d MATCHES "^\\$<" AND NOT d IN_LIST found)
        list(APPEND found ${d})
      endif()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tw_add_module(name ENTRY file LIBS lib...): the shared object tw_module_<name> of the entry
# file and the libraries (with what they link, less the executable's own), and its bytes without
# debug information as the object file variable TW_MODULE_OBJECTS_<name> for the executable,
# which exports the symbols tw_module_<name>_start and tw_module_<name>_end around them.
function(tw_add_module name)
  cmake_parse_arguments(A "" "ENTRY" "LIBS" ${ARGN})
  tw_library_closure(own ${TW_LAUNCHER_LIBS})
  tw_library_closure(all ${A_LIBS})
  set(libs "")
  foreach(t ${all})
    if(NOT t IN_LIST own)
      list(APPEND libs ${t})
    endif()
  endforeach()
  set(module tw_module_${name})
  add_library(${module} SHARED ${A_ENTRY})
  target_compile_options(${module} PRIVATE ${TW_WARNINGS})
  target_include_directories(${module} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  set(archives "")
  set(static "")
  foreach(t ${libs})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      # Their objects go into a shared object.
      set_property(TARGET ${t} PROPERTY POSITION_INDEPENDENT_CODE ON)
      list(APPEND archives $<TARGET_FILE:${t}>)
      list(APPEND static ${t})
      add_dependencies(${module} ${t})
    elseif(type STREQUAL "OBJECT_LIBRARY")
      # Objects nothing refers to by name (Qt resources register themselves at load time).
      set_property(TARGET ${t} PROPERTY POSITION_INDEPENDENT_CODE ON)
      target_sources(${module} PRIVATE $<TARGET_OBJECTS:${t}>)
    endif()
  endforeach()
  tw_outside_libraries(outside ${libs})
  target_link_libraries(${module} PRIVATE
    -Wl,--start-group ${archives} -Wl,--end-group ${outside} Threads::Threads)
  # The module's own headers reach the Qt headers through its libraries' usage requirements.
  foreach(t ${static})
    target_include_directories(${module} PRIVATE $<TARGET_PROPERTY:${t},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${module} PRIVATE $<TARGET_PROPERTY:${t},INTERFACE_COMPILE_DEFINITIONS>)
  endforeach()
  set_target_properties(${module} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

  set(stripped ${CMAKE_CURRENT_BINARY_DIR}/${module}.stripped.so)
  add_custom_command(OUTPUT ${stripped}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug $<TARGET_FILE:${module}> ${stripped}
    DEPENDS ${module} VERBATIM)
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/${module}_bytes.S)
  file(WRITE ${asm}
    "    .section .rodata.${module},\"a\"\n"
    "    .balign 64\n"
    "    .globl ${module}_start\n"
    "    .globl ${module}_end\n"
    "${module}_start:\n"
    "    .incbin \"${stripped}\"\n"
    "${module}_end:\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${stripped})
  set(TW_MODULE_OBJECTS_${name} ${asm} ${stripped} PARENT_SCOPE)
endfunction()
