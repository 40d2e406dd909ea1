//===- tests/tools/FaultyKivrep.cpp - kivrep with one file call made to fail ---===//
// The tool's own code with the faulty file calls in place. KIV_FAULT_AT=N fails the N-th
// call (from 0), KIV_FAULT_ALSO=M the M-th as well; KIV_FAULT_RECORD=FILE writes the names of the
// calls made, one a line. KIV_FAULT_OPEN=ERRNO and KIV_FAULT_CLOSE=ERRNO fail every open or close
// of the repository file itself; KIV_FAULT_NO_EXCHANGE makes the save's swap unsupported.
//===----------------------------------------------------------------------===//
#include <cstdlib>
#include <fstream>

#include "Kivrep.h"
#include "tests/support/FaultyFileCalls.h"

int main(int argc, char **argv) {
    fault::Scope faults;
    if (const char *at = std::getenv("KIV_FAULT_AT"))
        fault::plan().failAt = std::atol(at);
    if (const char *also = std::getenv("KIV_FAULT_ALSO"))
        fault::plan().failAlso = std::atol(also);
    if (const char *err = std::getenv("KIV_FAULT_OPEN"))
        fault::plan().openError = std::atoi(err);
    if (const char *err = std::getenv("KIV_FAULT_CLOSE"))
        fault::plan().closeError = std::atoi(err);
    fault::plan().noExchange = std::getenv("KIV_FAULT_NO_EXCHANGE") != nullptr;
    int status = KivrepMain(argc, argv);
    if (const char *record = std::getenv("KIV_FAULT_RECORD")) {
        std::ofstream out(record);
        for (const std::string &call : fault::plan().seen)
            out << call << "\n";
    }
    return status;
}
