#include "core/csv.h"

#include "value/console.h"

namespace {

// Splits one line into fields; stops after max_fields.
void SplitFields(std::string_view line, size_t max_fields, std::vector<std::string>* out)
{
    size_t i = 0;
    for (;;) {
        std::string field;
        const bool quoted = i < line.size() && line[i] == '"';
        if (quoted)
            ++i;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (quoted && c == '"' && (i + 1 == line.size() || line[i + 1] == ',')) {
                ++i; // the closing quote
                break;
            } else if (!quoted && c == ',') {
                break;
            } else {
                field += c;
            }
        }
        if (out->size() < max_fields)
            out->push_back(std::move(field));
        if (i >= line.size())
            return;
        ++i; // the comma
    }
}

} // namespace

std::optional<CsvTable> CSV_Parse(std::string_view text)
{
    CsvTable table;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        SplitFields(line, table.rows.empty() ? line.size() + 1 : static_cast<size_t>(table.columns), &fields);
        if (table.rows.empty())
            table.columns = static_cast<int>(fields.size());
        table.rows.push_back(std::move(fields));
    }
    if (table.rows.empty())
        return std::nullopt;
    if (static_cast<long long>(table.columns) * static_cast<long long>(table.rows.size()) > kCsvMaxCells) {
        ErrorConsole.Output("load_csv: a grid of %d x %zu cells is too large\n", table.columns, table.rows.size());
        return std::nullopt;
    }
    return table;
}
