cmake -S . -B build/install -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEVATEST_BUILD_TESTS=OFF
cmake --build build/install
cmake --install build/install --prefix "$PREFIX"
