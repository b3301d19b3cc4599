# Libraries of the load module.  Schemes register themselves from static
# initializers, so every module library is linked whole: a link to one goes
# through nandalgo_link(), never a plain target_link_libraries().

function(nandalgo_module_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY NANDALGO_MODULE_LIBS ${name})
endfunction()

# nandalgo_link(<target> <PUBLIC|PRIVATE|INTERFACE> <module libs>...)
function(nandalgo_link target scope)
  string(REPLACE ";" "," libs "${ARGN}")
  target_link_libraries(${target} ${scope} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${libs}>")
endfunction()

# A module library from every .cpp of the calling directory (not recursive).
function(nandalgo_module_dir name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    nandalgo_module_library(${name} ${srcs})
  endif()
endfunction()

# Adds every direct subdirectory that has a CMakeLists.txt.
function(nandalgo_subdirs)
  file(GLOB subs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT subs)
  foreach(dir ${subs})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
