# Where a viewer that lost frames may resume: pure, compiled straight in.
nomvex_gtest(rtp_random_access_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtp_random_access_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/src/delivery/random_access.cpp)
target_include_directories(rtp_random_access_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
