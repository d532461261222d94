// ziDevorav_init: the console's set-up while the game is prepared: the
// selected skin, every skin of the console folder, and the command registry
// (its header row, then the commands of the folder's command files).
#include "console.h"
#include "state.h"

namespace ziDevorav_init {

using namespace kit;

namespace {

// The header row: the help tables' column titles. Never dispatched.
Value HeaderRow()
{
    Value row = Value::NewStruct();
    row.Set(v_name, "COMMAND");
    row.Set(v_short, "SHORT");
    row.Set(v_desc, "DESCRIPTION");
    row.Set(v_args, game::Arr({"ARGUMENT"}));
    row.Set(v_args_req, game::Arr({true}));
    row.Set(v_args_desc, game::Arr({"VALUE"}));
    row.Set(v_callback, "console_write_log");
    return row;
}

} // namespace

GAME_GLOBAL_SCRIPT(ziDevorav_init)
{
    static const char* const kCommandFiles[] = {"default_commands.json"};
    global[v___ziDevorav_skins_selected] = "default-dark";
    global[v___ziDevorav_skins] = script::console_skin_load_all(self, other);
    global[v___ziDevorav_commands] = game::Arr({HeaderRow()});
    const Value folder = global[v_working_directory].Get() + Value(console::kFolder);
    for (const char* file : kCommandFiles)
        script::console_add_commands_from_file(self, other, folder + Value(file));
}

} // namespace ziDevorav_init
