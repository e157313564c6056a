# The editor's own library KADO.DFP, built from the sources in assets/ with trvtool.
# Output per build: ${CMAKE_BINARY_DIR}/assets/kadoNN/KADO.DFP, the loose demo files
# TILES.XAS and PALETTE.COL beside it, and every library member under lib/.
set(TRV_ASSETS ${CMAKE_SOURCE_DIR}/assets)
set(TRV_ASSET_OUTPUTS)

# trv_asset(OUTPUT <file> SOURCES <files...> ARGS <trvtool arguments...>)
function(trv_asset)
  cmake_parse_arguments(A "" "OUTPUT" "SOURCES;ARGS" ${ARGN})
  get_filename_component(dir ${A_OUTPUT} DIRECTORY)
  add_custom_command(
    OUTPUT ${A_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${TRV_RUN} $<TARGET_FILE:trvtool> ${A_ARGS}
    DEPENDS trvtool ${A_SOURCES}
    COMMENT "trvtool ${A_ARGS}"
    VERBATIM)
  set(TRV_ASSET_OUTPUTS ${TRV_ASSET_OUTPUTS} ${A_OUTPUT} PARENT_SCOPE)
endfunction()

set(TRV_OBJECT_NAMES COIN GEM KEY SLIME DOOR TORCH SPRING HEART)

foreach(TS 16 32)
  set(out ${CMAKE_BINARY_DIR}/assets/kado${TS})
  set(lib ${out}/lib)

  trv_asset(OUTPUT ${lib}/palette.col SOURCES ${TRV_ASSETS}/palette.gpl
            ARGS pal ${TRV_ASSETS}/palette.gpl ${lib}/palette.col)
  trv_asset(OUTPUT ${lib}/COLOR.MAP SOURCES ${lib}/palette.col
            ARGS colormap ${lib}/palette.col ${lib}/COLOR.MAP)
  trv_asset(OUTPUT ${lib}/charset.chr SOURCES ${TRV_ASSETS}/charset.png
            ARGS chr frompng ${TRV_ASSETS}/charset.png ${lib}/charset.chr)
  trv_asset(OUTPUT ${lib}/trvlogo.pcx SOURCES ${TRV_ASSETS}/logo.png
            ARGS pcx frompng ${TRV_ASSETS}/logo.png ${lib}/trvlogo.pcx)
  foreach(pair art${TS}:art.xas tiles${TS}:tiles.xas parallax:PARALLAX.XAS joystick:joystick.xas)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 src)
    list(GET pair 1 dst)
    trv_asset(OUTPUT ${lib}/${dst} SOURCES ${TRV_ASSETS}/${src}.png ${TRV_ASSETS}/${src}.txt
              ARGS xas frompng ${TRV_ASSETS}/${src}.png ${lib}/${dst} --layout ${TRV_ASSETS}/${src}.txt)
  endforeach()
  set(objects)
  foreach(name ${TRV_OBJECT_NAMES})
    string(TOLOWER ${name} lower)
    set(src ${TRV_ASSETS}/objects/${lower}${TS})
    trv_asset(OUTPUT ${lib}/${name}.XAS SOURCES ${src}.png ${src}.txt
              ARGS xas frompng ${src}.png ${lib}/${name}.XAS --layout ${src}.txt)
    list(APPEND objects ${lib}/${name}.XAS)
  endforeach()

  set(members ${lib}/trvlogo.pcx ${lib}/art.xas ${lib}/tiles.xas ${lib}/charset.chr ${lib}/palette.col
              ${lib}/PARALLAX.XAS ${lib}/COLOR.MAP ${lib}/joystick.xas ${objects})
  trv_asset(OUTPUT ${out}/KADO.DFP SOURCES ${members} ARGS dfp pack ${out}/KADO.DFP ${members})

  # The demo project's loose files.
  trv_asset(OUTPUT ${out}/TILES.XAS SOURCES ${TRV_ASSETS}/tiles${TS}.png ${TRV_ASSETS}/tiles${TS}.txt
            ARGS xas frompng ${TRV_ASSETS}/tiles${TS}.png ${out}/TILES.XAS --layout ${TRV_ASSETS}/tiles${TS}.txt)
  trv_asset(OUTPUT ${out}/PALETTE.COL SOURCES ${TRV_ASSETS}/palette.gpl
            ARGS pal ${TRV_ASSETS}/palette.gpl ${out}/PALETTE.COL)
endforeach()

add_custom_target(assets ALL DEPENDS ${TRV_ASSET_OUTPUTS})
foreach(TS 16 32)
  if(TARGET kado${TS})
    add_dependencies(kado${TS} assets)
  endif()
endforeach()
