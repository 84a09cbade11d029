# Cross-compiles for 64-bit Windows with Debian's mingw-w64, against the Qt and pugixml that
# tools/windows/build-deps.sh builds into its cache (see tools/windows/env.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVREL_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model: Qt's threads and std::thread need it; the win32 variant lacks them.
set(CMAKE_C_COMPILER ${TAVREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVREL_MINGW_TRIPLE}-windres)

# The cross-built Qt and pugixml: the prefix env.sh names, asked of it when the environment
# does not say (a shell that did not source it), so that `cmake --preset windows-cross` works
# from any shell.
if("$ENV{TAVREL_WINDOWS_PREFIX}" STREQUAL "")
  execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/env.sh"
                  OUTPUT_VARIABLE tavrel_windows_env RESULT_VARIABLE tavrel_windows_env_result)
  string(REGEX MATCH "TAVREL_WINDOWS_PREFIX=([^\n]*)" tavrel_windows_env "${tavrel_windows_env}")
  if(NOT tavrel_windows_env_result EQUAL 0 OR CMAKE_MATCH_1 STREQUAL "")
    message(FATAL_ERROR "tools/windows/env.sh failed: run tools/windows/install-toolchain.sh")
  endif()
  # Kept in the environment for the try_compile projects, which read this file again.
  set(ENV{TAVREL_WINDOWS_PREFIX} "${CMAKE_MATCH_1}")
endif()
set(TAVREL_WINDOWS_PREFIX "$ENV{TAVREL_WINDOWS_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${TAVREL_WINDOWS_PREFIX}")

# Libraries, headers and packages come only from the Windows side: the mingw-w64 system folder
# and the cross-built prefix. Programs (moc, rcc, ninja…) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TAVREL_MINGW_TRIPLE} "${TAVREL_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A cross-built Qt takes its code generators (moc, rcc, uic) from a Qt that runs on the build
# machine: Debian's own, of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# ctest and try_run start the .exe files through Wine, with the project's Wine prefix and, on
# Wine's search path, the mingw runtime and the very Qt and pugixml this build linked against.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env "TAVREL_WINDOWS_PREFIX=${TAVREL_WINDOWS_PREFIX}" ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
