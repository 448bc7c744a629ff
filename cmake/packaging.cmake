# Debian packages, one per install component: cpack -G DEB in the build
# directory. Runtime dependencies come from dpkg-shlibdeps (dpkg-dev).

set(CPACK_PACKAGE_NAME nomvex)
set(CPACK_PACKAGE_VENDOR "nomvex")
set(CPACK_PACKAGE_VERSION 1.1.0)
set(CPACK_PACKAGE_CONTACT "nomvex developers <nomvex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Capture-board tools and an RTSP streaming library")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

# The reference manual of rtspserver (rtsp/doc) and the checks of its ABI
# (rtsp/abi); the manual becomes a package of its own.
include(${CMAKE_SOURCE_DIR}/rtsp/doc/doc.cmake)
include(${CMAKE_SOURCE_DIR}/rtsp/abi/abi.cmake)

# Component -> package name, section, dependencies beyond the shared
# libraries, description.
set(nomvex_packages
  "xnomvex|xnomvex|video|mplayer|Capture-board control program with live preview"
  "rtspserver|librtspserver1|libs||RTSP/RTP/RTCP streaming library"
  "rtspserver-dev|librtspserver-dev|libdevel|librtspserver1 (= ${CPACK_PACKAGE_VERSION}-1), libssl-dev (>= 3.0)|RTSP streaming library: header, pkg-config file and CMake package"
  "rtsp-file-streamer|rtsp-file-streamer|video|librtspserver1 (>= ${CPACK_PACKAGE_VERSION})|Publishes media files over RTSP in real time"
  "lua-vidtools|lua-vidtools|interpreters||Lua 5.1 module for the capture boards' video inputs"
  "vidshell|vidshell|interpreters|lua-vidtools|Lua 5.1 shell for the capture boards' video tools plug-in"
  "boardsim|boardsim|devel||Simulated capture-board driver for testing (LD_PRELOAD)")
if(RTSPSERVER_DOC_PACKAGE)
  list(APPEND nomvex_packages
    "rtspserver-doc|librtspserver-doc|doc||RTSP streaming library: reference manual (HTML)")
  set(CPACK_DEBIAN_RTSPSERVER-DOC_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_RTSPSERVER-DEV_PACKAGE_SUGGESTS librtspserver-doc)
endif()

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
# It also carries a symbols file (Debian's symbol-level dependencies),
# made from rtsp/abi/librtspserver1.symbols by a script that cpack runs
# after staging the files: when the library exports a symbol the file
# lacks, or lacks one it lists, the package build fails (update the file
# with: cmake --build build --target rtspserver_symbols).
if(TARGET rtspserver)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian_symbols.cmake)
  set(CPACK_RTSPSERVER_ABI_DIR ${CMAKE_SOURCE_DIR}/rtsp/abi)
  set(CPACK_RTSPSERVER_SYMBOLS_FILE ${CMAKE_BINARY_DIR}/packaging/librtspserver1/symbols)
  set(CPACK_DEBIAN_RTSPSERVER_PACKAGE_CONTROL_EXTRA ${CPACK_RTSPSERVER_SYMBOLS_FILE})
endif()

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
