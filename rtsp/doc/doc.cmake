# The reference manual of rtspserver, made by Doxygen from the public
# header and the front page here (target rtspserver_doc, part of the
# default build). Its warnings are errors and check_docs.py adds the
# enumerators: a function, parameter, result, member or value of the
# application interface without documentation fails the build. Installed
# as component rtspserver-doc (Debian package librtspserver-doc) under
# share/doc/librtspserver-doc/html.
option(BUILD_DOCS "reference manual of rtspserver (Doxygen)" ON)
if(BUILD_DOCS AND TARGET rtspserver AND NOT SANITIZE AND NOT BUILD_FUZZERS
   AND NOT CMAKE_CROSSCOMPILING AND NOT NOMVEX_I386)
  find_program(DOXYGEN_EXECUTABLE doxygen)
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT DOXYGEN_EXECUTABLE OR NOT Python3_Interpreter_FOUND)
    message(WARNING "doxygen or python3 not found (scripts/setup installs them): "
      "the rtspserver reference manual and its package are left out")
  else()
    set(DOC_SOURCE ${CMAKE_CURRENT_LIST_DIR})
    set(DOC_OUTPUT ${CMAKE_BINARY_DIR}/rtsp/doc)
    set(RTSP_INCLUDE ${CMAKE_SOURCE_DIR}/rtsp/include)
    set(EXAMPLES ${CMAKE_SOURCE_DIR}/examples)
    get_target_property(RTSPSERVER_VERSION rtspserver VERSION)
    configure_file(${DOC_SOURCE}/Doxyfile.in ${DOC_OUTPUT}/Doxyfile @ONLY)
    # The stamp is made only when Doxygen and the check both passed, so a
    # failed manual is made again by the next build.
    add_custom_command(OUTPUT ${DOC_OUTPUT}/manual.stamp
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${DOC_OUTPUT}/manual.stamp ${DOC_OUTPUT}/html
              ${DOC_OUTPUT}/xml
      COMMAND ${DOXYGEN_EXECUTABLE} ${DOC_OUTPUT}/Doxyfile
      COMMAND ${Python3_EXECUTABLE} ${DOC_SOURCE}/check_docs.py ${DOC_OUTPUT}/xml
      COMMAND ${CMAKE_COMMAND} -E touch ${DOC_OUTPUT}/manual.stamp
      DEPENDS ${DOC_SOURCE}/Doxyfile.in ${DOC_OUTPUT}/Doxyfile ${DOC_SOURCE}/mainpage.md
              ${DOC_SOURCE}/check_docs.py ${RTSP_INCLUDE}/rtspserver.h
              ${EXAMPLES}/live_h264_aac.c
      COMMENT "rtspserver reference manual (Doxygen; warnings are errors)" VERBATIM)
    add_custom_target(rtspserver_doc ALL DEPENDS ${DOC_OUTPUT}/manual.stamp)
    install(DIRECTORY ${DOC_OUTPUT}/html/
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/librtspserver-doc/html
      COMPONENT rtspserver-doc)
    set(RTSPSERVER_DOC_PACKAGE ON)
  endif()
endif()
