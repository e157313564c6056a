# The demo projects: ${CMAKE_BINARY_DIR}/demo/kado16 and .../kado32, working copies a
# designer starts the editor in. Demo sources and built assets are copied only when they
# are missing there (the designer's edits survive rebuilds); KADO.DFP is always
# refreshed. The map is made by makedemoNN with the editor's own map writer.
if(TRV_FUZZ)
  return()  # the fuzz build makes no programs to run
endif()
foreach(TS 16 32)
  add_executable(makedemo${TS} ${CMAKE_SOURCE_DIR}/demo/makedemo.cpp)
  target_link_libraries(makedemo${TS} PRIVATE kado${TS}_lib)

  set(dir ${CMAKE_BINARY_DIR}/demo/kado${TS})
  set(assets ${CMAKE_BINARY_DIR}/assets/kado${TS})
  file(GLOB demo_src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/kado${TS}/*)
  add_custom_target(demo${TS} ALL
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/demo/kado${TS} -DASSETS=${assets}
            -DDEST=${dir} -P ${CMAKE_SOURCE_DIR}/cmake/demo_copy.cmake
    COMMAND ${CMAKE_COMMAND} -E chdir ${dir} ${TRV_RUN} $<TARGET_FILE:makedemo${TS}>
    DEPENDS makedemo${TS} ${demo_src}
    COMMENT "Demo project in ${dir}"
    VERBATIM)
  if(TARGET assets${TS})
    add_dependencies(demo${TS} assets${TS})
  elseif(TARGET assets)
    add_dependencies(demo${TS} assets)
  endif()
  add_dependencies(demo${TS} kado${TS})
endforeach()
