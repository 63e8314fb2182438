c++ -std=c++20 my_tests.cpp $(pkg-config --cflags --libs zevatest) -o my_tests
