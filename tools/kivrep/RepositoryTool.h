//===- tools/kivrep/RepositoryTool.h - The verbs of kivrep ------*- C++ -*-===//
// Each verb works on one repository file and answers the process's exit status. Messages of
// the tool go to standard error, listings to standard output; the core adds its own lines.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

class RepositoryTool {
public:
    enum Status {
        kDone = 0,
        kDamaged = 1,       // the repository file is not sound
        kUsage = 2,         // the command line asks for nothing this tool does
        kFileFault = 3,     // the repository file is missing, unreadable, in the way or not saved
        kImageFault = 4,    // an image is missing, will not load or refuses to (un)register
        kResourceFault = 5, // the file could not be loaded for want of memory, or a failed read
        kImageMissing = 6   // check: the file is sound but an entry names an image that is gone
    };

    // argc and argv go into the core's start-up record, as in the host.
    RepositoryTool(int argCount, char **args) : argc(argCount), argv(args) {}

    Status Init(const std::string &file);
    Status List(const std::string &file);
    Status Check(const std::string &file);
    // Every image is handled before the file is saved; at the first failure nothing is saved.
    // The file's writers' lock is held throughout. To unregister, an item may also be a class
    // id, or the path of an image that is gone: the entries naming it are removed.
    Status Register(const std::string &file, const std::vector<std::string> &items, bool reg);

private:
    int argc;
    char **argv;
};
