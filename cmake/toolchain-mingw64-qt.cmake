# Cross build of the window for 64-bit Windows (preset mingw-gui): the
# toolchain of preset mingw, chain-loaded by the toolchain file of the Qt for
# Windows that scripts/build-qt-windows builds. Its last line is that Qt's
# prefix; hand it over as
#   export ZR80_QT_WINDOWS_PREFIX="$(scripts/build-qt-windows | tail -n 1)"
# or as -DZR80_QT_WINDOWS_PREFIX=... at the first configure (kept in the cache).
if(NOT ZR80_QT_WINDOWS_PREFIX)
  set(ZR80_QT_WINDOWS_PREFIX "$ENV{ZR80_QT_WINDOWS_PREFIX}")
endif()
if(NOT ZR80_QT_WINDOWS_PREFIX)
  message(FATAL_ERROR "No Qt for Windows named: set ZR80_QT_WINDOWS_PREFIX to the prefix "
                      "that the last line of scripts/build-qt-windows prints")
endif()
if(NOT EXISTS "${ZR80_QT_WINDOWS_PREFIX}/.zr80-complete")
  message(FATAL_ERROR "${ZR80_QT_WINDOWS_PREFIX} is no complete Qt of scripts/build-qt-windows")
endif()
set(ZR80_QT_WINDOWS_PREFIX "${ZR80_QT_WINDOWS_PREFIX}" CACHE PATH "Qt for Windows (scripts/build-qt-windows)")
# The checks CMake compiles see it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZR80_QT_WINDOWS_PREFIX)

set(QT_CHAINLOAD_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw64.cmake)
include(${ZR80_QT_WINDOWS_PREFIX}/lib/cmake/Qt6/qt.toolchain.cmake)
