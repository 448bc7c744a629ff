# RTCP sessions: sender reports, BYE, the receive queue.
nomvex_gtest(rtcp_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtcp_test.cpp LIBS rtspserver)

# Sender reports against the media they describe, over ten seconds of a
# real session on 127.0.0.1.
nomvex_gtest(rtcp_timeline_test LABEL integration TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtcp_timeline_test.cpp ${CMAKE_CURRENT_LIST_DIR}/conn_test_util.cpp
  LIBS rtspserver)
