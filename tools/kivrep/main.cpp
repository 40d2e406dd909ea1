//===- tools/kivrep/main.cpp - The repository tool ---------------------------===//
#include "Kivrep.h"

int main(int argc, char **argv) {
    return KivrepMain(argc, argv);
}
