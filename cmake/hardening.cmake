# The distribution's hardening flags (dpkg-buildflags with hardening=+all: stack protector,
# _FORTIFY_SOURCE, format checks, RELRO with BIND_NOW) and PIE, for release builds: the package
# (scripts/package) is one. Debug, test and instrumented builds keep their own flags.
option(QUILLVANE_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)"
  ${QUILLVANE_HARDENING_DEFAULT})
if(NOT QUILLVANE_HARDENING)
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "QUILLVANE_HARDENING needs dpkg-buildflags (package dpkg-dev)")
endif()

function(quillvane_buildflags name out)
  # Run in the source folder: the flags map it away from file names (-ffile-prefix-map).
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${DPKG_BUILDFLAGS} --get ${name}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # The build type chooses optimisation and debug information; the package is stripped.
  list(REMOVE_ITEM flags -g -O2)
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

quillvane_buildflags(CPPFLAGS cppflags)
quillvane_buildflags(CXXFLAGS cxxflags)
quillvane_buildflags(LDFLAGS ldflags)
add_compile_options(${cppflags} ${cxxflags})
add_link_options(${ldflags})

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
message(STATUS "Hardening: ${cppflags} ${cxxflags} ${ldflags} -fPIE")
