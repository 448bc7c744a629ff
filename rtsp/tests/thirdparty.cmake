# Receivers added by the application, fed over 127.0.0.1.
nomvex_gtest(thirdparty_client_test LABEL integration TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/thirdparty_client_test.cpp ${CMAKE_CURRENT_LIST_DIR}/conn_test_util.cpp
  LIBS rtspserver_for_tests)
