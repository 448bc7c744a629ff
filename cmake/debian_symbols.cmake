# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) after it has staged the files of
# the packages and before it makes them: the symbols that the staged
# librtspserver exports must be exactly those of
# rtsp/abi/librtspserver1.symbols (dpkg-gensymbols -c4); then the symbols
# control file of librtspserver1 is made from it. A difference fails cpack.
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_DIRECTORY}/*/librtspserver.so.1.*")
if(staged)
  list(GET staged 0 library)
  set(script ${CPACK_RTSPSERVER_ABI_DIR}/debian_symbols.sh)
  execute_process(COMMAND ${script} check ${library} ${CPACK_PACKAGE_VERSION}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "librtspserver1 symbols check failed:\n${output}")
  endif()
  message(STATUS "${output}")
  get_filename_component(dir ${CPACK_RTSPSERVER_SYMBOLS_FILE} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${script} write ${library} ${CPACK_PACKAGE_VERSION}
            ${CPACK_RTSPSERVER_SYMBOLS_FILE}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "librtspserver1 symbols file not written:\n${output}")
  endif()
endif()
