# The configuration store's benchmark (run by `make bench`).
add_executable(config_bench ${PURRWICK_REPO_ROOT}/bench/config_store.cpp)
purrwick_sees(config_bench config)
target_link_libraries(config_bench PRIVATE purrwick_config)
