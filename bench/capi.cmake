# The C interface beside the C++ calls it wraps (python/benchmarks/compare_python.py reads its
# JSON to compare the Python package with them).
norvane_bench(capi_bench SOURCES capi_bench.cpp)
