# Test programs are per build, since both engine builds define the same globals.
# tests/<subsystem>/*.cpp       -> test_<subsystem>16 and test_<subsystem>32 (GoogleTest)
# tests/platform/*.cpp          -> test_platform (once)
# tests/formats/*.cpp           -> test_formats (once)
# tests/tools/*.cpp             -> test_tools (once; runs the built trvtool)
# tests/e2e/*.sh, tests/window/*.sh -> one CTest test per script

if(TRV_FUZZ)
  return()  # the fuzz build only runs its fuzz targets
endif()

set(TRV_TEST_ENV
  "KADO16=$<TARGET_FILE:kado16>"
  "KADO32=$<TARGET_FILE:kado32>"
  "TRVTOOL=$<TARGET_FILE:trvtool>"
  "SRC_DIR=${CMAKE_SOURCE_DIR}"
  "BUILD_DIR=${CMAKE_BINARY_DIR}")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  # The scripts run the Windows programs through the emulator (wine): one small command
  # for each, build-win/run/NAME, that the scripts call as they call the Linux programs.
  set(TRV_TEST_ENV "SRC_DIR=${CMAKE_SOURCE_DIR}" "BUILD_DIR=${CMAKE_BINARY_DIR}")
  foreach(prog kado16 kado32 trvtool makedemo16)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/run/${prog}
         CONTENT "#!/bin/sh\nexec '${CMAKE_CROSSCOMPILING_EMULATOR}' '$<TARGET_FILE:${prog}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    string(TOUPPER ${prog} var)
    list(APPEND TRV_TEST_ENV "${var}=${CMAKE_BINARY_DIR}/run/${prog}")
  endforeach()
endif()

set(TRV_TEST_DEFS
  KADO16_BIN="$<TARGET_FILE:kado16>"
  KADO32_BIN="$<TARGET_FILE:kado32>"
  TRVTOOL_BIN="$<TARGET_FILE:trvtool>"
  TRV_SRC_DIR="${CMAKE_SOURCE_DIR}"
  TRV_BUILD_DIR="${CMAKE_BINARY_DIR}")

# One CTest test per test case; under an emulator (wine) one per program instead, since
# starting a program there costs far more than most of its cases.
function(trv_gtest target prefix)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME ${prefix} COMMAND ${target})
    set_tests_properties(${prefix} PROPERTIES ENVIRONMENT "${TRV_TEST_ENV}" LABELS unit TIMEOUT 900)
  else()
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}." DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "${TRV_TEST_ENV}")
  endif()
endfunction()

foreach(sub core resources world script editor)
  file(GLOB src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${sub}/*.cpp)
  if(src)
    foreach(TS 16 32)
      add_executable(test_${sub}${TS} ${src})
      target_include_directories(test_${sub}${TS} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
      target_link_libraries(test_${sub}${TS} PRIVATE kado${TS}_lib GTest::gtest GTest::gtest_main)
      target_compile_definitions(test_${sub}${TS} PRIVATE ${TRV_TEST_DEFS})
      trv_gtest(test_${sub}${TS} "${sub}${TS}")
    endforeach()
  endif()
endforeach()

foreach(sub platform formats tools e2e)
  file(GLOB src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${sub}/*.cpp)
  if(src)
    add_executable(test_${sub} ${src})
    target_include_directories(test_${sub} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR})
    target_link_libraries(test_${sub} PRIVATE trv_platform trv_formats GTest::gtest GTest::gtest_main)
    target_compile_definitions(test_${sub} PRIVATE ${TRV_TEST_DEFS})
    add_dependencies(test_${sub} kado16 kado32 trvtool)
    trv_gtest(test_${sub} "${sub}")
  endif()
endforeach()

# The X11 window's picture, read back from the X server (under Xvfb).
if(TARGET test_platform AND TARGET X11::X11 AND NOT WIN32)
  target_link_libraries(test_platform PRIVATE X11::X11)
  target_compile_definitions(test_platform PRIVATE TRV_TEST_X11=1)
  if(XVFB_RUN AND NOT TRV_SANITIZE)
    add_test(NAME window.x11_picture COMMAND ${XVFB_RUN} -a -s "-screen 0 2048x1536x24"
             $<TARGET_FILE:test_platform> --gtest_filter=X11Window.*)
    set_tests_properties(window.x11_picture PROPERTIES LABELS window TIMEOUT 120 RUN_SERIAL TRUE)
  endif()
endif()

# The Tiled level tests write layer data in every form Tiled knows.
foreach(t test_e2e test_formats)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE ZLIB::ZLIB PkgConfig::ZSTD)
  endif()
endforeach()

file(GLOB e2e_scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.sh)
foreach(script ${e2e_scripts})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME e2e.${name} COMMAND bash ${script})
  set_tests_properties(e2e.${name} PROPERTIES ENVIRONMENT "${TRV_TEST_ENV}" LABELS e2e TIMEOUT 300)
endforeach()

# The real-window tests need Xvfb and xdotool; they are skipped in the sanitizer build
# (the X libraries are not instrumented and only slow it down).
if(XVFB_RUN AND XDOTOOL AND NOT TRV_SANITIZE)
  file(GLOB window_scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/window/*.sh)
  foreach(script ${window_scripts})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME window.${name} COMMAND ${XVFB_RUN} -a -s "-screen 0 2048x1536x24" bash ${script})
    set_tests_properties(window.${name} PROPERTIES ENVIRONMENT "${TRV_TEST_ENV}" LABELS window
                         TIMEOUT 300 RUN_SERIAL TRUE)
  endforeach()
endif()

# The Windows build against the Linux build: the same input, the same bytes.
set(TRV_LINUX_BUILD "" CACHE PATH "The Linux build the Windows programs are compared with")
if(WIN32 AND TRV_LINUX_BUILD)
  add_test(NAME windows.same_bytes COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/same_bytes.sh)
  set_tests_properties(windows.same_bytes PROPERTIES
                       ENVIRONMENT "${TRV_TEST_ENV};LINUX_BUILD=${TRV_LINUX_BUILD}" LABELS e2e TIMEOUT 300)
endif()

add_test(NAME lint.layers COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check_layers.sh)
add_test(NAME lint.engine_layers COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check_engine_layers.sh)
add_test(NAME lint.editor_layers COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check_editor_layers.sh)
