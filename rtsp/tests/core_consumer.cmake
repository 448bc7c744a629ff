# The installed library as an outside C application sees it. Left out of
# sanitizer builds: the installed library would need the sanitizer runtime
# that a plain consumer program does not link.
if(NOT SANITIZE AND NOT BUILD_FUZZERS)
  add_test(NAME rtsp_core_consumer_check
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/core_consumer_check.sh ${CMAKE_BINARY_DIR}
      ${CMAKE_C_COMPILER} "${CMAKE_C_FLAGS}" ${CMAKE_CURRENT_LIST_DIR}/core_consumer.c
      "${CMAKE_CROSSCOMPILING_EMULATOR}")
  set_tests_properties(rtsp_core_consumer_check PROPERTIES LABELS integration TIMEOUT 120)
endif()
