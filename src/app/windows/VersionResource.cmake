# The Windows version resource and icon of a program (Module_Tavrel.rc.in). The version is the
# project's (3.02 is 3.2 to Windows) with TAVREL_RELEASE_NUMBER as its third field. The year of
# the copyright follows SOURCE_DATE_EPOCH when it is set, so a release's is its commit's.
function(tavrel_add_version_resource target)
  math(EXPR major "${PROJECT_VERSION_MAJOR}")
  math(EXPR minor "${PROJECT_VERSION_MINOR}")
  math(EXPR release "${TAVREL_RELEASE_NUMBER}")
  if(major GREATER 255 OR minor GREATER 255 OR release GREATER 65535 OR release LESS 0)
    message(FATAL_ERROR "Windows Installer takes versions up to 255.255.65535")
  endif()
  set(TAVREL_VERSION_COMMAS "${major},${minor},${release},0")
  set(TAVREL_VERSION_TEXT "${PROJECT_VERSION}.${release}")
  set(TAVREL_TARGET "${target}")
  set(TAVREL_ICON "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Module_Tavrel.ico")
  string(TIMESTAMP TAVREL_YEAR "%Y" UTC)
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Module_Tavrel.rc.in" "${target}.rc" @ONLY)
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
endfunction()
