// The EXTN chunk: {count, package offsets}; a package {identity, name,
// version, fourth text, file list, option list}; a file {name, finalise,
// initialise, kind, count, function offsets}; a function {name, id, call
// kind, result kind, external name, count, argument kinds}; an option
// {name, value, kind}.
#include "gamedata/writer.h"

namespace gamedata {

namespace {

std::vector<Label> Labels(CGameDataWriter& writer, size_t n)
{
    std::vector<Label> labels;
    for (size_t i = 0; i < n; ++i)
        labels.push_back(writer.NewLabel());
    return labels;
}

void WriteFile(CGameDataWriter& writer, CChunk& c, const ExtensionFileRecord& file)
{
    const std::vector<Label> functions = Labels(writer, file.functions.size());
    c.Text(file.name).TextOrNone(file.finalise).TextOrNone(file.initialise).I32(file.kind);
    c.U32(uint32_t(functions.size()));
    for (Label l : functions)
        c.Ref(l);
    for (size_t i = 0; i < functions.size(); ++i) {
        const ExtensionFunctionRecord& f = file.functions[i];
        c.Bind(functions[i]);
        c.Text(f.name).I32(f.id).I32(f.callKind).I32(f.resultKind).Text(f.externalName);
        c.U32(uint32_t(f.argumentKinds.size()));
        for (int32_t kind : f.argumentKinds)
            c.I32(kind);
    }
}

} // namespace

void Extension_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.extensions.empty())
        return;
    CChunk& c = writer.AddChunk("EXTN");
    Chunk_WriteSlots(writer, c, project.extensions, [&](const ExtensionPackageRecord& p, size_t) {
        const Label fileList = writer.NewLabel(), optionList = writer.NewLabel();
        c.Text(p.identity).Text(p.name).Text(p.version).Text("").Ref(fileList).Ref(optionList);
        const std::vector<Label> files = Labels(writer, p.files.size());
        const std::vector<Label> options = Labels(writer, p.options.size());
        c.Bind(fileList);
        c.List(files);
        c.Bind(optionList);
        c.List(options);
        for (size_t k = 0; k < files.size(); ++k) {
            c.Bind(files[k]);
            WriteFile(writer, c, p.files[k]);
        }
        for (size_t k = 0; k < options.size(); ++k) {
            c.Bind(options[k]);
            c.Text(p.options[k].name).Text(p.options[k].value).I32(p.options[k].kind);
        }
    });
}

} // namespace gamedata
