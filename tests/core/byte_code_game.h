// A writer-made game whose code is byte code (no native table): its one
// instance counts its steps through a script and draws a white bar 8 pixels
// wide per step counted. Shared by the interpreter's and the debugger's tests.
#pragma once

#include "core/game_run_support.h"

#include "gamedata/assembler.h"

inline gamedata::GameProject ByteCodeGame()
{
    gamedata::GameProject p = Game_OneDrawer("ByteCode", 64, 48);
    gamedata::ObjectRecord& o = p.objects[0];
    o.events.resize(9);
    o.events[0].push_back(gamedata::ObjectEventEntry{0, 1}); // Create
    o.events[3].push_back(gamedata::ObjectEventEntry{0, 2}); // Step
    p.code.entries = std::vector<gamedata::CodeRecord>{
        // Draw: a white bar 8 pixels wide per step counted.
        gamedata::Assemble_Entry("ovl_Object_o_draw_Draw_0", R"(
            push.d 16777215
            conv.d.v
            call.i $draw_set_colour 1
            popz.v
            push.b 0
            conv.b.v
            push.d 8
            conv.d.v
            push.v self.$counter
            push.d 8
            conv.d.v
            mul.v.v
            push.d 0
            conv.d.v
            push.d 0
            conv.d.v
            call.i $draw_rectangle 5
            popz.v
        )"),
        gamedata::Assemble_Entry("ovl_Object_o_draw_Create_0", R"(
            push.d 0
            conv.d.v
            pop.v.v self.$counter
        )"),
        // Step: counter = scr_add(counter, 1); global.seen = counter.
        gamedata::Assemble_Entry("ovl_Object_o_draw_Step_0", R"(
            push.d 1
            conv.d.v
            push.v self.$counter
            call.i $scr_add 2
            pop.v.v self.$counter
            push.v self.$counter
            pop.v.v global.$seen
        )"),
        gamedata::Assemble_Entry("ovl_Script_scr_add", R"(
            push.v arg.0
            push.v arg.1
            add.v.v
            ret.v
        )", 0, 2),
    };
    p.code.scripts = std::vector<std::optional<gamedata::ScriptRecord>>{gamedata::ScriptRecord{"scr_add", 3}};
    p.code.variables = gamedata::VariablesRecord{4, 0, 0, {{"counter", -1, 0}, {"seen", -1, 1}, {"pad_a", -1, 2}, {"pad_b", -1, 3}}};
    p.code.functions = gamedata::FunctionsRecord{{"draw_set_colour", "draw_rectangle", "scr_add"}, {}};
    return p;
}
