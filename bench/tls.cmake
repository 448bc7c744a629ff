# TLS write benchmark: a frame written to N connections in turn, against
# the library's own TLS layer (see README.md, "TLS against plain TCP").
find_package(benchmark REQUIRED)
find_package(OpenSSL 3 REQUIRED)
add_executable(tls_record_bench tls_record_bench.cpp)
target_link_libraries(tls_record_bench PRIVATE rtspserver_tls rtspserver_runtime
  benchmark::benchmark OpenSSL::SSL OpenSSL::Crypto)
nomvex_warnings(tls_record_bench)
