# norvane beside its peers in one program, so that every figure is also a ratio taken in the
# same run, linked to the shipped norvane40: OpenSSL's libcrypto and Nettle always, Botan 2 and Crypto++ when installed.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::NETTLE)
  pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
endif()
pkg_check_modules(BOTAN IMPORTED_TARGET botan-2)
pkg_check_modules(CRYPTOPP IMPORTED_TARGET libcrypto++)

set(peer_libs OpenSSL::Crypto PkgConfig::NETTLE)
if(BOTAN_FOUND)
  list(APPEND peer_libs PkgConfig::BOTAN)
endif()
if(CRYPTOPP_FOUND)
  list(APPEND peer_libs PkgConfig::CRYPTOPP)
endif()
message(STATUS "peers_bench: Botan ${BOTAN_FOUND}, Crypto++ ${CRYPTOPP_FOUND}")

norvane_bench(peers_bench SHIPPED SOURCES ${CMAKE_CURRENT_LIST_DIR}/peers_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peers_vesk_bench.cpp LIBS ${peer_libs})
target_compile_definitions(peers_bench PRIVATE
  NORVANE_BENCH_BOTAN=$<BOOL:${BOTAN_FOUND}>
  NORVANE_BENCH_CRYPTOPP=$<BOOL:${CRYPTOPP_FOUND}>)
