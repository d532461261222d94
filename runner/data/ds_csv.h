// load_csv's grids: comma-separated text as a ds_grid of strings, one column
// per field of the first line and one row per line.
#pragma once

#include <cstdint>
#include <string_view>

// A new grid of the text's fields; -1 for empty text or one too large.
int32_t Csv_GridFromText(std::string_view text);
// The whole file by its name, from the save area, else from the game
// directory, as a grid; -1 when it is found nowhere, is empty or too large.
int32_t Csv_LoadGrid(const char* name);
