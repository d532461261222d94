// The comma-separated text behind the "load_csv" built-in, parsed into rows
// of fields on the way to a grid of columns x lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CsvTable {
    int columns = 0;                            // fields of the first line
    std::vector<std::vector<std::string>> rows; // one per non-empty line, at most `columns` fields each
};

// The largest grid a file may ask for (columns x lines).
constexpr long long kCsvMaxCells = 1LL << 24;

// Lines end at "\r\n", "\n" or "\r"; empty lines are skipped. A field that
// starts with a double quote runs to a quote followed by a comma or the end
// of the line; inside any field two quotes in a row give one. Nothing for
// empty text, or (with a message) for a grid above kCsvMaxCells.
std::optional<CsvTable> CSV_Parse(std::string_view text);
