//===- tests/tools/FaultyKivrep.cpp - kivrep with one file call made to fail ---===//
// The tool's own code with the faulty file calls in place. KIV_FAULT_AT=N fails the N-th
// call (from 0); KIV_FAULT_RECORD=FILE writes the names of the calls made, one a line.
//===----------------------------------------------------------------------===//
#include <cstdlib>
#include <fstream>

#include "Kivrep.h"
#include "tests/support/FaultyFileCalls.h"

int main(int argc, char **argv) {
    fault::Scope faults;
    if (const char *at = std::getenv("KIV_FAULT_AT"))
        fault::plan().failAt = std::atol(at);
    int status = KivrepMain(argc, argv);
    if (const char *record = std::getenv("KIV_FAULT_RECORD")) {
        std::ofstream out(record);
        for (const std::string &call : fault::plan().seen)
            out << call << "\n";
    }
    return status;
}
