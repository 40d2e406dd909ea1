//===- tools/kivrep/Kivrep.h - The repository tool's command line -*- C++ -*-===//
#pragma once

// Runs one kivrep command line and answers the process's exit status.
int KivrepMain(int argc, char **argv);
