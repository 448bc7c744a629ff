# Tests of the RTP packetizers (pure, no sockets) and of the RTP send core.
# The pure RTP objects of the library plus the test helpers.
add_library(rtp_pure_for_tests STATIC tests/rtp_test_util.cpp tests/rtp_h265_depacketize.cpp)
target_link_libraries(rtp_pure_for_tests PUBLIC rtspserver_rtp)
target_include_directories(rtp_pure_for_tests PUBLIC tests)
nomvex_warnings(rtp_pure_for_tests)

nomvex_gtest(rtp_packetizer_test LABEL unit TIMEOUT 60
  SOURCES tests/rtp_video_packetizer_test.cpp tests/rtp_h265_packetizer_test.cpp
          tests/rtp_audio_packetizer_test.cpp
  LIBS rtp_pure_for_tests)

nomvex_gtest(rtp_delivery_test LABEL unit TIMEOUT 60
  SOURCES tests/rtp_delivery_test.cpp tests/rtp_h265_send_test.cpp tests/rtp_session_fixture.cpp
  LIBS rtspserver_for_tests rtp_pure_for_tests)

nomvex_gtest(rtp_rtcp_feed_test LABEL unit TIMEOUT 60
  SOURCES tests/rtp_rtcp_feed_test.cpp tests/rtp_session_fixture.cpp
  LIBS rtspserver_for_tests rtp_pure_for_tests)

# Defines its own sendmmsg in front of the C library's to make the kernel
# path refuse segmentation.
nomvex_gtest(rtp_segmentation_test LABEL unit TIMEOUT 60
  SOURCES tests/rtp_segmentation_test.cpp tests/rtp_session_fixture.cpp
  LIBS rtspserver_for_tests rtp_pure_for_tests ${CMAKE_DL_LIBS})

nomvex_gtest(rtp_fanout_race_test LABEL unit TIMEOUT 60
  SOURCES tests/rtp_fanout_race_test.cpp tests/rtp_session_fixture.cpp
  LIBS rtspserver_for_tests rtp_pure_for_tests)

# Multicast to a real group, inside a namespace made by the wrapper.
add_executable(rtp_multicast_test tests/rtp_multicast_test.cpp tests/rtp_session_fixture.cpp)
target_link_libraries(rtp_multicast_test PRIVATE rtspserver_for_tests rtp_pure_for_tests GTest::gtest_main GTest::gtest)
nomvex_warnings(rtp_multicast_test)
add_test(NAME rtp_multicast_test
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/conn_netns_run.sh $<TARGET_FILE:rtp_multicast_test>)
set_tests_properties(rtp_multicast_test PROPERTIES LABELS integration TIMEOUT 60 SKIP_RETURN_CODE 77)
