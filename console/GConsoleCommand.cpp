//===- console/GConsoleCommand.cpp - A command the console can match ---------===//
#include "console/GConsoleCommand.h"

GConsoleCommand::GConsoleCommand()
    : name(nullptr), id(0), parameters(new Gtl::List<GCommandParameter *>) {}

GConsoleCommand::~GConsoleCommand() = default;
