# The own cipher: blocks, rounds, multi-block runs and the key schedule, fast paths against
# the reference paths in one run.
norvane_bench(core_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_bench.cpp)
