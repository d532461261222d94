// A small assembler for the runner's byte code: text in, instruction words
// out (the words of a CodeRecord). One instruction a line; ";" starts a
// comment; "name:" defines a label (alone or before an instruction).
//
//   push.d 1.5    push.i 7    push.l 7    push.b 1    push.e 7    push.s 3 (string index)
//   pushi 7                              the short integer push (immediate)
//   push.v SCOPE.ID                      a variable; pushloc/pushglb/pushbltn ID for the direct pushes
//   pop.v.v SCOPE.ID  pop.i.d SCOPE.ID   stores (first type: the order on the stack)
//   pushv.v SCOPE  popv.v.v SCOPE        references without an operand
//   pop.e.v IMM                          moves stack entries
//   add.i.d [SUB] ... shr.i.i [SUB] [u]  operators (first type: the right operand); neg.d, not.b
//   conv.i.v [SUB]   set.d.d lt|le|eq|ne|ge|gt|NUMBER
//   call.i INDEX ARGC    call.v ARGC    ret.v  exit.e  popz.v  dup.v IMM
//   b LABEL  bt LABEL  bf LABEL  pushenv LABEL [struct]  popenv LABEL
//   chkindex pushaf popaf pushac setowner isstaticok setstatic savearef restorearef isnullish  break IMM
//   .word 0x12345678                     a raw word
// A constant push may give "@label": the label's byte offset.
//
// An ID or a call's INDEX written "$name" is a reference: the word is left
// for the load to fill with the id of that variable or function name.
//
// SCOPE is a number (an object index, or an instance id from 100000) or one
// of self other all noone global builtin local member stacktop keyed arg
// none args static; "stack" takes the scope from the stack. "ID[]" takes an
// array index from the stack; a leading "&" sets the element-reference flag.
#pragma once

#include "gamedata/code_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

struct AssembledCode {
    std::vector<uint32_t> words;
    std::vector<CodeReference> references; // the "$name" operands
};

// Throws std::invalid_argument naming the line of the first error.
AssembledCode Assemble(const std::string& text);

// A CODE entry of assembled text.
CodeRecord Assemble_Entry(const std::string& name, const std::string& text, uint16_t localCount = 0,
                          uint16_t argumentCount = 0);

} // namespace gamedata
