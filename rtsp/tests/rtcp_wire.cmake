# RTCP wire layouts: pure, compiled straight into the test.
nomvex_gtest(rtcp_wire_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtcp_wire_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/rtcp/wire.cpp)
target_include_directories(rtcp_wire_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

# The sender report's time pair: pure, compiled straight into the test.
nomvex_gtest(rtcp_report_clock_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtcp_report_clock_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/src/rtcp/report_clock.cpp)
target_include_directories(rtcp_report_clock_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
