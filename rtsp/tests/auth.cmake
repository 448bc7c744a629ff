# Authentication: pure, its objects linked straight into the test.
nomvex_gtest(auth_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/auth_parse_test.cpp ${CMAKE_CURRENT_LIST_DIR}/auth_digest_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/auth_nonce_test.cpp ${CMAKE_CURRENT_LIST_DIR}/auth_verify_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/auth_users_test.cpp ${CMAKE_CURRENT_LIST_DIR}/auth_lockout_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/auth_players_test.cpp
  LIBS rtspserver_auth rtspserver_runtime)

# The exported users-file calls, through the shared library.
nomvex_gtest(auth_users_api_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/auth_users_api_test.cpp LIBS rtspserver OpenSSL::Crypto)

# The access control pieces the request path relies on (peer keys, log
# names, which methods need a login).
nomvex_gtest(guard_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/guard_test.cpp
  LIBS rtspserver_guard rtspserver_auth rtspserver_registry rtspserver_runtime)
