# Debian packages, one per install component: cpack -G DEB in the build
# directory. Runtime dependencies come from dpkg-shlibdeps (dpkg-dev).

set(CPACK_PACKAGE_NAME nomvex)
set(CPACK_PACKAGE_VENDOR "nomvex")
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "nomvex developers <nomvex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Capture-board tools and an RTSP streaming library")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

# Component -> package name, section, dependencies beyond the shared
# libraries, description.
set(nomvex_packages
  "xnomvex|xnomvex|video|mplayer|Capture-board control program with live preview"
  "rtspserver|librtspserver1|libs||RTSP/RTP/RTCP streaming library"
  "rtspserver-dev|librtspserver-dev|libdevel|librtspserver1 (= 1.0.0-1)|RTSP streaming library: header, pkg-config file and CMake package"
  "rtsp-file-streamer|rtsp-file-streamer|video|librtspserver1 (>= 1.0.0)|Publishes media files over RTSP in real time"
  "lua-vidtools|lua-vidtools|interpreters||Lua 5.1 module for the capture boards' video inputs"
  "vidshell|vidshell|interpreters|lua-vidtools|Lua 5.1 shell for the capture boards' video tools plug-in"
  "boardsim|boardsim|devel||Simulated capture-board driver for testing (LD_PRELOAD)")

set(CPACK_COMPONENTS_ALL "")
foreach(entry ${nomvex_packages})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 component)
  list(GET fields 1 package)
  list(GET fields 2 section)
  list(GET fields 3 depends)
  list(GET fields 4 summary)
  string(TOUPPER "${component}" upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section})
  if(depends)
    set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}")
  endif()
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${summary}")
  list(APPEND CPACK_COMPONENTS_ALL ${component})
endforeach()
# The lua-vidtools and vidshell packages recommend the interpreter.
set(CPACK_DEBIAN_LUA_VIDTOOLS_PACKAGE_RECOMMENDS "lua5.1 | luajit")
# The library package carries a shlibs file, so that packages built
# against it elsewhere get their dependency from dpkg-shlibdeps; the
# streamer here names it itself (dpkg-shlibdeps sees the library only in
# the build tree).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/rtsp)

include(CPack)

# The packages built, unpacked into a scratch root and used from there as a
# user on another machine would. Not with sanitizers or a cross build: the
# packages are those of the normal build.
if(BUILD_TESTING AND NOT SANITIZE AND NOT CMAKE_CROSSCOMPILING AND NOT NOMVEX_I386
   AND NOT BUILD_FUZZERS AND TARGET rtspserver AND TARGET vidshell AND TARGET xNomvex
   AND TARGET rtsp-file-streamer AND TARGET boardsim_preload)
  add_test(NAME package_install_test
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/check_packages.sh
            ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} $<TARGET_FILE:boardsim_preload>
            $<TARGET_FILE:boardsim-player>)
  set_tests_properties(package_install_test PROPERTIES LABELS package TIMEOUT 300
    RUN_SERIAL ON)
endif()
