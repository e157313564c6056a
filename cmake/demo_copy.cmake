# Fills a demo working copy: -DSRC (demo sources), -DASSETS (built assets), -DDEST.
# A file already there is kept (it may hold the designer's edits), except KADO.DFP,
# the editor's own library, which always follows the build.
file(MAKE_DIRECTORY ${DEST})
file(GLOB src_files LIST_DIRECTORIES false ${SRC}/*)
file(GLOB asset_files LIST_DIRECTORIES false ${ASSETS}/*)
foreach(f ${src_files} ${asset_files})
  get_filename_component(name ${f} NAME)
  string(TOUPPER ${name} upper)
  if(upper STREQUAL "KADO.DFP")
    file(COPY_FILE ${f} ${DEST}/${name} ONLY_IF_DIFFERENT)
  elseif(NOT EXISTS ${DEST}/${name})
    file(COPY ${f} DESTINATION ${DEST})
  endif()
endforeach()
