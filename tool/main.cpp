#include "FrontEnd.h"

int main(int argc, char** argv) {
    return static_cast<int>(tool::runFrontEnd(argc, argv));
}
