# The front end: modes over buffers, the string format, and the stream path over a file.
norvane_bench(frontend_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/frontend_bench.cpp)
