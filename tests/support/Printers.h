/*
 * Lets GoogleTest print a notebook cell field by field when an assertion fails.
 */
#pragma once

// Readable failure messages for notebook cells.

#include "Services/NotebookCell.h"
#include "support/QtPrinters.h"

#include <ostream>
#include <string>

namespace korvane {
// Must stay in the cell's namespace to be found by argument-dependent lookup; the inner calls need
// "::" because this overload hides the global ones.
inline void PrintTo(const NotebookCell &cell, std::ostream *os) {
    *os << "{id " << cell.id << ", command ";
    ::PrintTo(cell.command, os);
    *os << ", output ";
    ::PrintTo(cell.output, os);
    *os << ", exit " << (cell.exitCode ? std::to_string(*cell.exitCode) : std::string("none"))
        << (cell.running ? ", running}" : "}");
}
} // namespace korvane
