# Connections and method handlers, driven over 127.0.0.1 by a raw client.
set(conn_util ${CMAKE_CURRENT_LIST_DIR}/conn_test_util.cpp)
nomvex_gtest(conn_handlers_test LABEL integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_handlers_test.cpp ${conn_util} LIBS rtspserver)
nomvex_gtest(conn_session_test LABEL integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_session_test.cpp ${conn_util} LIBS rtspserver)
