# The layer check (check_layers.cmake) as a step of the build: every target of the project
# waits for it, and it runs again whenever a layered source or the layer map changes, so an
# include from a higher layer, a ".." path or a Qt module above a layer's own fails the build.
function(tavrel_add_layer_check)
  file(GLOB_RECURSE layered CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/app/*.h ${CMAKE_SOURCE_DIR}/app/*.cpp
    ${CMAKE_SOURCE_DIR}/server/*.h ${CMAKE_SOURCE_DIR}/server/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/*.h ${CMAKE_SOURCE_DIR}/tests/*.cpp
    ${CMAKE_SOURCE_DIR}/bench/*.h ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  # Qt's include folder, the parent of QtCore/.
  get_target_property(qt_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  set(qt_headers "")
  foreach(d IN LISTS qt_dirs)
    if(d MATCHES "^(.*)/QtCore/?$")
      set(qt_headers "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(TAVREL_QT_HEADERS "${qt_headers}" CACHE INTERNAL "Qt's include folder, for the layer check")
  set(stamp ${CMAKE_BINARY_DIR}/layer_check.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DQT_HEADERS=${qt_headers}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${layered} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
            ${CMAKE_SOURCE_DIR}/cmake/Layers.cmake
    COMMENT "Checking the layers"
    VERBATIM)
  add_custom_target(tavrel_layer_check DEPENDS ${stamp})
endfunction()

# Shared compile settings for every target of the project.
function(tavrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor)
  if(TAVREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(TARGET tavrel_layer_check)
    add_dependencies(${target} tavrel_layer_check)
  endif()
endfunction()

# A static library built from every source below the given folders (non-recursive unless RECURSE).
function(tavrel_library name)
  cmake_parse_arguments(L "" "" "DIRS;RECURSE_DIRS;EXCLUDE;LIBS" ${ARGN})
  set(srcs)
  foreach(d ${L_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.h)
    list(APPEND srcs ${s})
  endforeach()
  foreach(d ${L_RECURSE_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.h)
    list(APPEND srcs ${s})
  endforeach()
  foreach(x ${L_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${x}")
  endforeach()
  # An anchor source keeps a layer that has no sources yet a valid library.
  set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${name}_anchor.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// ${name}\n")
  endif()
  add_library(${name} STATIC ${srcs} ${anchor})
  tavrel_warnings(${name})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  set_target_properties(${name} PROPERTIES LINK_INTERFACE_MULTIPLICITY 3)
endfunction()
