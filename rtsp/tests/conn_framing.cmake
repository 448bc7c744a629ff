# Connection framing: pure, compiled straight into the test.
nomvex_gtest(conn_framing_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_framing_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/wire/framing.cpp)
target_include_directories(conn_framing_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
