#include "data/ds_csv.h"

#include "core/csv.h"
#include "data/ds_registry.h"
#include "data/sandbox.h"
#include "value/memory.h"

int32_t Csv_GridFromText(std::string_view text)
{
    std::optional<CsvTable> table = CSV_Parse(text);
    if (!table)
        return -1;
    int32_t rows = static_cast<int32_t>(table->rows.size());
    int32_t id = DS_Grid_Create(table->columns, rows);
    CDS_Grid* grid = g_DSGrids.Get(id);
    if (grid == nullptr || grid->CellCount() == 0)
        return id;
    // Lines shorter than the first keep the number 0 in their missing cells.
    for (int32_t y = 0; y < rows; ++y) {
        const std::vector<std::string>& fields = table->rows[y];
        for (size_t x = 0; x < fields.size() && x < static_cast<size_t>(grid->width); ++x) {
            RValue text;
            RValue_CreateString(&text, fields[x].c_str());
            grid->Put(grid->Index(static_cast<int64_t>(x), y), &text);
            RValue_FreeIfRef(&text);
        }
    }
    return id;
}

int32_t Csv_LoadGrid(const char* name)
{
    int size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(name, &size);
    if (data == nullptr)
        data = LoadSave_ReadBundleFile(name, &size);
    if (data == nullptr)
        return -1;
    int32_t id = size > 0 ? Csv_GridFromText(std::string_view(reinterpret_cast<const char*>(data), size)) : -1;
    Memory_Free(data);
    return id;
}
