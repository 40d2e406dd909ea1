//===- console/GConsoleCommand.h - A command the console can match -*- C++ -*-===//
// The creator fills in name and id; the name's text is not copied and must outlive the
// command. The parameter list is the command's, the records in it are not.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/console/GCommandParameter.h"
#include "kiv/gtl/List.h"
#include "kiv/platform/KivApi.h"

class KIV_API GConsoleCommand {
public:
    GConsoleCommand();
    GConsoleCommand(const GConsoleCommand &) = delete;
    GConsoleCommand &operator=(const GConsoleCommand &) = delete;
    virtual ~GConsoleCommand();

    unsigned char *name;
    unsigned long id;
    std::unique_ptr<Gtl::List<GCommandParameter *>> parameters;
};
