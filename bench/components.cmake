# SHA-1 and Blowfish components side by side with OpenSSL's libcrypto and Nettle.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::NETTLE)
  pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
endif()
norvane_bench(components_bench SOURCES components_bench.cpp
  LIBS OpenSSL::Crypto PkgConfig::NETTLE)
