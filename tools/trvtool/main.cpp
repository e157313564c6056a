// trvtool: builds and inspects everything around the maps.
#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "trvtool: no commands yet\n");
    return 1;
}
