# SDP generation and the codec configuration helpers.
nomvex_gtest(sdp_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdp_test.cpp LIBS rtspserver)
