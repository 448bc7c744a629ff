# An application that defines functions with the names of the library's
# exported internals cannot take over the library's own calls to them
# (the library is linked with -Bsymbolic-functions).
nomvex_gtest(rtsp_hijack_test LABEL integration TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hijack_test.cpp ${CMAKE_CURRENT_LIST_DIR}/hijack_impostors.c
          ${CMAKE_CURRENT_LIST_DIR}/conn_test_util.cpp
  LIBS rtspserver)
