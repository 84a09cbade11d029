# What Windows reads of the program before it runs it: its application manifest
# (Module_Tavrel.manifest: no elevation, Windows 10 and 11, per-monitor DPI awareness, the
# system's ANSI code page) and the terminal-server-aware flag, without which a Remote Desktop
# server, where fitters share one Windows, runs it under its compatibility changes for old
# programs (a per-user Windows folder among them).
function(tavrel_set_program_image target)
  set(manifest "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Module_Tavrel.manifest")
  if(MSVC)
    # MSVC's linker embeds the manifests it is given and sets /TSAWARE for programs itself; its
    # own requestedExecutionLevel would repeat the manifest's.
    target_sources(${target} PRIVATE "${manifest}")
    target_link_options(${target} PRIVATE /MANIFESTUAC:NO)
  else()
    # Resource 1 of type 24 (RT_MANIFEST) is the one Windows reads for a program.
    set(resource "${CMAKE_CURRENT_BINARY_DIR}/${target}-manifest.rc")
    file(CONFIGURE OUTPUT "${resource}" CONTENT "1 24 \"${manifest}\"\n")
    target_sources(${target} PRIVATE "${resource}")
    # windres names no dependency of its own: an edited manifest must build the resource again.
    set_source_files_properties("${resource}" PROPERTIES OBJECT_DEPENDS "${manifest}")
    target_link_options(${target} PRIVATE -Wl,--tsaware)
  endif()
endfunction()
