# RTCP sessions: sender reports, BYE, the receive queue.
nomvex_gtest(rtcp_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtcp_test.cpp LIBS rtspserver)
