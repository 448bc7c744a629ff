# libFuzzer target of the Authorization parser, the Digest and Basic
# verifier and the users-file loader.
nomvex_fuzzer(auth_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/auth_fuzz.cpp
  LIBS rtspserver_auth rtspserver_runtime
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/auth)
