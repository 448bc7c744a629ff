# The demo scripts end every process they start: the stream step run to
# its end and interrupted. Normal builds only (it runs the real streamer).
if(BUILD_TESTING AND NOT SANITIZE AND NOT CMAKE_CROSSCOMPILING AND NOT NOMVEX_I386
   AND NOT BUILD_FUZZERS AND TARGET rtsp-file-streamer)
  add_test(NAME demo_stream_cleanup_test
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/demo_cleanup_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  # Alone: it looks for any process of the build tree.
  set_tests_properties(demo_stream_cleanup_test PROPERTIES LABELS demo TIMEOUT 300 RUN_SERIAL ON)
endif()
