//===- console/GConsoleCommand.cpp - A command the console can match ---------===//
#include "kiv/console/GConsoleCommand.h"

GConsoleCommand::GConsoleCommand()
    : name(nullptr), id(0), parameters(std::make_unique<Gtl::List<GCommandParameter *>>()) {}

GConsoleCommand::~GConsoleCommand() = default;
