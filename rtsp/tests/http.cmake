# The RTSP-over-HTTP tunnel, driven by raw sockets over 127.0.0.1.
nomvex_gtest(http_tunnel_test LABEL integration TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_tunnel_test.cpp ${CMAKE_CURRENT_LIST_DIR}/conn_test_util.cpp
  LIBS rtspserver)
