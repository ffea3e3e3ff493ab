# vem_host_program(TARGET ICON): the icon and the version information, whose company and product
# names name the preference folder (user_folders.h); a window of its own, without a console.
function(vem_host_program target icon)
  set(program_icon ${icon})
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vemradyne.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
  set_source_files_properties(${resource} PROPERTIES OBJECT_DEPENDS ${icon})
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()
