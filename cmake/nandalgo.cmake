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
