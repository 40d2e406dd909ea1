//===- tests/support/FileText.h - A file's whole text -*- C++ -*-===//
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Every byte of the file; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
