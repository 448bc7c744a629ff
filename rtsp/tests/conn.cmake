# Connections and method handlers, driven over 127.0.0.1 by a raw client.
set(conn_util ${CMAKE_CURRENT_LIST_DIR}/conn_test_util.cpp)
nomvex_gtest(conn_handlers_test LABEL integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_handlers_test.cpp ${conn_util} LIBS rtspserver_for_tests)
nomvex_gtest(conn_session_test LABEL integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_session_test.cpp ${conn_util} LIBS rtspserver)
nomvex_gtest(conn_teardown_test LABEL integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_teardown_test.cpp ${conn_util} LIBS rtspserver)

# Multicast, only inside a network namespace of its own (skipped where
# namespaces cannot be made).
add_executable(conn_multicast_test ${CMAKE_CURRENT_LIST_DIR}/conn_multicast_test.cpp ${conn_util})
target_link_libraries(conn_multicast_test PRIVATE rtspserver GTest::gtest_main GTest::gtest)
nomvex_warnings(conn_multicast_test)
add_test(NAME conn_multicast_test
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/conn_netns_run.sh $<TARGET_FILE:conn_multicast_test>)
set_tests_properties(conn_multicast_test PROPERTIES LABELS integration TIMEOUT 60 SKIP_RETURN_CODE 77)

# IPv6 viewers and dual-stack servers over ::1 and 127.0.0.1 (skipped
# without ::1).
nomvex_gtest(conn_ipv6_test LABEL integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_ipv6_test.cpp ${conn_util} LIBS rtspserver)

# A real client: ffprobe over UDP and TCP.
nomvex_gtest(conn_ffprobe_test LABEL interop TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_ffprobe_test.cpp ${conn_util} LIBS rtspserver)

# Viewers churning while the session is destroyed and recreated.
nomvex_gtest(conn_stress_test LABEL integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_stress_test.cpp ${conn_util} LIBS rtspserver)

# The connection limits (request and tunnel GET time limits, keep-alive),
# set short through the limits call.
nomvex_gtest(conn_limits_test LABEL integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_limits_test.cpp ${conn_util} LIBS rtspserver)

# Viewers leaving all at once while frames are sent: connections and
# threads released within a bound.
nomvex_gtest(conn_release_test LABEL integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_release_test.cpp ${conn_util} LIBS rtspserver)

# Viewers that read slowly or not at all beside one that reads everything.
nomvex_gtest(conn_slow_viewer_test LABEL integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_slow_viewer_test.cpp ${conn_util} LIBS rtspserver_for_tests)

# Access control on the request path: challenges, logins, refusals and
# their wait, the lockout at accept, rights, the tunnel, and nothing
# secret printed (the printers tapped at every level).
nomvex_gtest(conn_auth_test LABEL integration TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conn_auth_test.cpp ${conn_util} LIBS rtspserver_for_tests)
