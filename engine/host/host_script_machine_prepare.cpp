// The preparation pass: one walk over the code before anything runs.
//
// Each instruction is decoded; unknown and unsupported ones are refused, an
// instruction whose operands run past the code is refused, and operands the
// interpreter trusts afterwards are checked here: jump and call targets must
// be instruction starts, a switch must name a case table, native numbers
// must be in the native table, byte counts must be 1, 2 or 4. The map of
// instruction starts stays with the machine for the targets only known at
// run time (returns, indirect calls and jumps).
#include "engine/host/host_script_machine_local.h"
#include "engine/host/host_script_opcodes.h"

#include <initializer_list>

namespace {

// Operand cells of each instruction; -1 = not accepted (obsolete forms that
// carry host pointers or variable-length debug records). The case table's
// length depends on its first operand.
constexpr int8_t kNotAccepted = -1;

int8_t OperandCount(int32_t op) {
    switch (op) {
    case HOST_OP_NONE:
    case HOST_OP_FILE:
    case HOST_OP_SYMBOL:
    case HOST_OP_JREL:
    case HOST_OP_SYSREQ_D:
    case HOST_OP_SYSREQ_ND:
        return kNotAccepted;
    case HOST_OP_LOAD_I:
    case HOST_OP_STOR_I:
    case HOST_OP_LIDX:
    case HOST_OP_IDXADDR:
    case HOST_OP_MOVE_PRI:
    case HOST_OP_MOVE_ALT:
    case HOST_OP_XCHG:
    case HOST_OP_PUSH_PRI:
    case HOST_OP_PUSH_ALT:
    case HOST_OP_POP_PRI:
    case HOST_OP_POP_ALT:
    case HOST_OP_PROC:
    case HOST_OP_RET:
    case HOST_OP_RETN:
    case HOST_OP_CALL_PRI:
    case HOST_OP_SHL:
    case HOST_OP_SHR:
    case HOST_OP_SSHR:
    case HOST_OP_SMUL:
    case HOST_OP_SDIV:
    case HOST_OP_SDIV_ALT:
    case HOST_OP_UMUL:
    case HOST_OP_UDIV:
    case HOST_OP_UDIV_ALT:
    case HOST_OP_ADD:
    case HOST_OP_SUB:
    case HOST_OP_SUB_ALT:
    case HOST_OP_AND:
    case HOST_OP_OR:
    case HOST_OP_XOR:
    case HOST_OP_NOT:
    case HOST_OP_NEG:
    case HOST_OP_INVERT:
    case HOST_OP_ZERO_PRI:
    case HOST_OP_ZERO_ALT:
    case HOST_OP_SIGN_PRI:
    case HOST_OP_SIGN_ALT:
    case HOST_OP_EQ:
    case HOST_OP_NEQ:
    case HOST_OP_LESS:
    case HOST_OP_LEQ:
    case HOST_OP_GRTR:
    case HOST_OP_GEQ:
    case HOST_OP_SLESS:
    case HOST_OP_SLEQ:
    case HOST_OP_SGRTR:
    case HOST_OP_SGEQ:
    case HOST_OP_INC_PRI:
    case HOST_OP_INC_ALT:
    case HOST_OP_INC_I:
    case HOST_OP_DEC_PRI:
    case HOST_OP_DEC_ALT:
    case HOST_OP_DEC_I:
    case HOST_OP_SYSREQ_PRI:
    case HOST_OP_JUMP_PRI:
    case HOST_OP_SWAP_PRI:
    case HOST_OP_SWAP_ALT:
    case HOST_OP_NOP:
    case HOST_OP_BREAK:
        return 0;
    case HOST_OP_LINE:
    case HOST_OP_SRANGE:
    case HOST_OP_PUSH2_C:
    case HOST_OP_PUSH2:
    case HOST_OP_PUSH2_S:
    case HOST_OP_PUSH2_ADR:
    case HOST_OP_LOAD_BOTH:
    case HOST_OP_LOAD_S_BOTH:
    case HOST_OP_CONST:
    case HOST_OP_CONST_S:
    case HOST_OP_SYSREQ_N:
        return 2;
    case HOST_OP_PUSH3_C:
    case HOST_OP_PUSH3:
    case HOST_OP_PUSH3_S:
    case HOST_OP_PUSH3_ADR:
        return 3;
    case HOST_OP_PUSH4_C:
    case HOST_OP_PUSH4:
    case HOST_OP_PUSH4_S:
    case HOST_OP_PUSH4_ADR:
        return 4;
    case HOST_OP_PUSH5_C:
    case HOST_OP_PUSH5:
    case HOST_OP_PUSH5_S:
    case HOST_OP_PUSH5_ADR:
        return 5;
    default:
        return op > 0 && op < HOST_OP_COUNT ? 1 : -1;
    }
}

bool IsJump(int32_t op) {
    return op == HOST_OP_CALL || op == HOST_OP_JUMP || (op >= HOST_OP_JZER && op <= HOST_OP_JSGEQ);
}

} // namespace

int32_t HostScriptPrepare(HostScriptMachine* machine) {
    const uint8_t* code = machine->base + machine->cod;
    const int32_t cells = machine->codeSize / 4;
    auto& starts = machine->side->starts;
    // Targets to check once every start is known: (target, needs a case table).
    std::vector<std::pair<int32_t, bool>> targets;

    int32_t at = 0;
    while (at < cells) {
        int32_t op = HostScriptReadCell(code + at * 4);
        int32_t operands = OperandCount(op);
        if (operands < 0) {
            return HOST_SCRIPT_ERR_INVINSTR;
        }
        if (op == HOST_OP_CASETBL) {
            if (at + 1 >= cells) {
                return HOST_SCRIPT_ERR_INVINSTR;
            }
            int32_t records = HostScriptReadCell(code + (at + 1) * 4);
            if (records < 0 || records > (cells - at) / 2) {
                return HOST_SCRIPT_ERR_INVINSTR;
            }
            operands = 2 * records + 2;
        }
        if (operands > cells - at - 1) {
            return HOST_SCRIPT_ERR_INVINSTR;
        }
        starts[at] = 1;
        auto operand = [&](int32_t i) { return HostScriptReadCell(code + (at + 1 + i) * 4); };
        switch (op) {
        case HOST_OP_SWITCH:
            targets.emplace_back(operand(0), true);
            break;
        case HOST_OP_CASETBL:
            targets.emplace_back(operand(1), false);
            for (int32_t i = 0; i < operand(0); ++i) {
                targets.emplace_back(operand(3 + 2 * i), false);
            }
            break;
        case HOST_OP_SYSREQ_C:
        case HOST_OP_SYSREQ_N:
            if (operand(0) < 0 || operand(0) >= machine->nativeCount) {
                return HOST_SCRIPT_ERR_INVINSTR;
            }
            if (op == HOST_OP_SYSREQ_N && (operand(1) < 0 || (operand(1) & 3) != 0)) {
                return HOST_SCRIPT_ERR_INVINSTR;
            }
            break;
        case HOST_OP_LODB_I:
        case HOST_OP_STRB_I:
            if (operand(0) != 1 && operand(0) != 2 && operand(0) != 4) {
                return HOST_SCRIPT_ERR_INVINSTR;
            }
            break;
        case HOST_OP_LCTRL:
        case HOST_OP_SCTRL:
            if (operand(0) < 0 || operand(0) > 6) {
                return HOST_SCRIPT_ERR_INVINSTR;
            }
            break;
        case HOST_OP_MOVS:
        case HOST_OP_CMPS:
        case HOST_OP_FILL:
            if (operand(0) < 0 || (op == HOST_OP_FILL && (operand(0) & 3) != 0)) {
                return HOST_SCRIPT_ERR_INVINSTR;
            }
            break;
        case HOST_OP_PUSH_R:
            if (operand(0) < 0) {
                return HOST_SCRIPT_ERR_INVINSTR;
            }
            break;
        default:
            if (IsJump(op)) {
                targets.emplace_back(operand(0), false);
            }
            break;
        }
        at += 1 + operands;
    }

    for (const auto& [target, caseTable] : targets) {
        if (!HostScriptIsStart(machine, target)) {
            return HOST_SCRIPT_ERR_INVINSTR;
        }
        if (caseTable && HostScriptReadCell(code + target) != HOST_OP_CASETBL) {
            return HOST_SCRIPT_ERR_INVINSTR;
        }
    }
    return HOST_SCRIPT_ERR_NONE;
}

namespace {

// A slot while the stream is made: its instruction number, the instructions
// it stands for (itself, the BREAK and NOP dropped right before it, the
// instructions a fused slot covers), the slots it covers and the slot index
// of its static target.
struct Draft {
    int32_t op;
    uint32_t weight;
    uint32_t covered;
    int32_t targetSlot;
    HostScriptSlot slot;
};

// A constant data address whose cell lies below the heap's start: valid
// whatever the script does, since the heap never shrinks below its start.
bool FixedDataCell(const HostScriptMachine* machine, int32_t address) {
    return address >= 0 && static_cast<int64_t>(address) + 4 <= machine->hlw;
}

} // namespace

int32_t HostScriptTranslate(HostScriptMachine* machine) {
    const uint8_t* code = machine->base + machine->cod;
    const int32_t cells = machine->codeSize / 4;
    HostScriptSide* side = machine->side;
    std::vector<Draft> stream;
    try {
        side->slotOf.assign(static_cast<size_t>(cells), -1);
        uint32_t dropped = 0;
        int32_t at = 0;
        while (at < cells) {
            const int32_t op = HostScriptReadCell(code + at * 4);
            int32_t operands = OperandCount(op);
            if (op == HOST_OP_CASETBL) {
                operands = 2 * HostScriptReadCell(code + (at + 1) * 4) + 2;
            }
            side->slotOf[static_cast<size_t>(at)] = static_cast<int32_t>(stream.size());
            const int32_t after = at + 1 + operands;
            if (op == HOST_OP_BREAK || op == HOST_OP_NOP) {
                // No debug hook: counted with the next slot, never dispatched.
                ++dropped;
                at = after;
                continue;
            }
            Draft draft{};
            draft.op = op;
            draft.weight = 1 + dropped;
            draft.covered = 1;
            draft.targetSlot = -1;
            draft.slot.a = operands >= 1 ? HostScriptReadCell(code + (at + 1) * 4) : 0;
            draft.slot.b = operands >= 2 ? HostScriptReadCell(code + (at + 2) * 4) : 0;
            draft.slot.at = at * 4;
            draft.slot.after = after * 4;
            dropped = 0;
            stream.push_back(draft);
            at = after;
        }
        Draft closing{};
        closing.op = HOST_OP_NONE;
        closing.weight = dropped;
        closing.covered = 1;
        closing.targetSlot = -1;
        closing.slot.at = machine->codeSize;
        closing.slot.after = machine->codeSize;
        stream.push_back(closing);
        // Jump distances are held in bytes in 32 bits.
        if (stream.size() > static_cast<size_t>(INT32_MAX) / sizeof(HostScriptSlot)) {
            return HOST_SCRIPT_ERR_MEMORY;
        }
        side->stream.assign(stream.size(), HostScriptSlot{});
    } catch (const std::bad_alloc&) {
        return HOST_SCRIPT_ERR_MEMORY;
    }

    const size_t count = stream.size();
    for (Draft& draft : stream) {
        if (IsJump(draft.op)) {
            // Checked to be an instruction start by the preparation pass.
            draft.targetSlot = side->slotOf[static_cast<size_t>(draft.slot.a) >> 2];
        }
    }
    // Sequences the compiler writes often run as one slot, when their
    // instructions follow each other with nothing dropped between them. Only
    // the first slot changes: a jump into the middle runs the rest one by one.
    // Chosen from the instruction pairs counted on the benchmark workloads.
    auto follows = [&](size_t i, std::initializer_list<int32_t> ops) {
        if (i + ops.size() > count) {
            return false;
        }
        size_t k = 0;
        for (int32_t op : ops) {
            if (stream[i + k].op != op || (k > 0 && stream[i + k].weight != 1)) {
                return false;
            }
            ++k;
        }
        return true;
    };
    // A compare-and-branch, fused after a constant, after a local and after
    // an increment and a constant.
    static const int32_t kJumps[][4] = {
        {HOST_OP_JEQ, HOST_OP_FUSED_JEQ, HOST_OP_FUSED_LOCALS_JEQ, HOST_OP_FUSED_INC_JEQ},
        {HOST_OP_JNEQ, HOST_OP_FUSED_JNEQ, HOST_OP_FUSED_LOCALS_JNEQ, HOST_OP_FUSED_INC_JNEQ},
        {HOST_OP_JSLESS, HOST_OP_FUSED_JSLESS, HOST_OP_FUSED_LOCALS_JSLESS,
         HOST_OP_FUSED_INC_JSLESS},
        {HOST_OP_JSLEQ, HOST_OP_FUSED_JSLEQ, HOST_OP_FUSED_LOCALS_JSLEQ, HOST_OP_FUSED_INC_JSLEQ},
        {HOST_OP_JSGRTR, HOST_OP_FUSED_JSGRTR, HOST_OP_FUSED_LOCALS_JSGRTR,
         HOST_OP_FUSED_INC_JSGRTR},
        {HOST_OP_JSGEQ, HOST_OP_FUSED_JSGEQ, HOST_OP_FUSED_LOCALS_JSGEQ, HOST_OP_FUSED_INC_JSGEQ},
    };
    // The array base, then the bounds-checked local index.
    static const int32_t kIndexed[][3] = {
        {HOST_OP_CONST_ALT, HOST_OP_LIDX, HOST_OP_FUSED_CONST_INDEX_LOAD},
        {HOST_OP_CONST_ALT, HOST_OP_IDXADDR, HOST_OP_FUSED_CONST_INDEX_ADDRESS},
        {HOST_OP_ADDR_ALT, HOST_OP_LIDX, HOST_OP_FUSED_ADDR_INDEX_LOAD},
        {HOST_OP_ADDR_ALT, HOST_OP_IDXADDR, HOST_OP_FUSED_ADDR_INDEX_ADDRESS},
    };
    // Instructions at a constant data address, and their unchecked forms.
    static const int32_t kDataCells[][2] = {
        {HOST_OP_LOAD_PRI, HOST_OP_DATA_LOAD_PRI}, {HOST_OP_LOAD_ALT, HOST_OP_DATA_LOAD_ALT},
        {HOST_OP_STOR_PRI, HOST_OP_DATA_STOR_PRI}, {HOST_OP_STOR_ALT, HOST_OP_DATA_STOR_ALT},
        {HOST_OP_INC, HOST_OP_DATA_INC},           {HOST_OP_DEC, HOST_OP_DATA_DEC},
        {HOST_OP_ZERO, HOST_OP_DATA_ZERO},         {HOST_OP_PUSH, HOST_OP_DATA_PUSH},
        {HOST_OP_CONST, HOST_OP_DATA_CONST},
    };
    for (size_t i = 0; i < count; ++i) {
        Draft& head = stream[i];
        int32_t fused = HOST_OP_NONE;
        uint32_t covered = 3;
        if (follows(i, {HOST_OP_PUSH_C, HOST_OP_SYSREQ_C, HOST_OP_STACK})) {
            if (head.slot.a >= 0 && head.slot.a <= HOST_SCRIPT_MAX_NATIVE_ARGS * 4 &&
                (head.slot.a & 3) == 0 && stream[i + 2].slot.a == head.slot.a + 4) {
                fused = HOST_OP_FUSED_NATIVE;
            }
        } else if (follows(i, {HOST_OP_LOAD_S_PRI, HOST_OP_BOUNDS, HOST_OP_LIDX})) {
            fused = HOST_OP_FUSED_INDEX_LOAD;
        } else if (follows(i, {HOST_OP_LOAD_S_PRI, HOST_OP_BOUNDS, HOST_OP_IDXADDR})) {
            fused = HOST_OP_FUSED_INDEX_ADDRESS;
        } else if (follows(i, {HOST_OP_LOAD_S_PRI, HOST_OP_CONST_ALT})) {
            for (const auto& [jump, afterConstant, afterLocal, afterIncrement] : kJumps) {
                if (follows(i, {HOST_OP_LOAD_S_PRI, HOST_OP_CONST_ALT, jump})) {
                    fused = afterConstant;
                }
            }
        } else if (follows(i, {HOST_OP_LOAD_S_PRI, HOST_OP_LOAD_S_ALT})) {
            fused = HOST_OP_FUSED_LOAD_S_BOTH;
            covered = 2;
            for (const auto& [jump, afterConstant, afterLocal, afterIncrement] : kJumps) {
                if (follows(i, {HOST_OP_LOAD_S_PRI, HOST_OP_LOAD_S_ALT, jump})) {
                    fused = afterLocal;
                    covered = 3;
                }
            }
        }
        if (follows(i, {HOST_OP_INC_S, HOST_OP_LOAD_S_PRI, HOST_OP_CONST_ALT})) {
            for (const auto& [jump, afterConstant, afterLocal, afterIncrement] : kJumps) {
                if (follows(i, {HOST_OP_INC_S, HOST_OP_LOAD_S_PRI, HOST_OP_CONST_ALT, jump})) {
                    fused = afterIncrement;
                    covered = 4;
                }
            }
        }
        if (follows(i, {HOST_OP_MOVE_ALT, HOST_OP_CONST_PRI, HOST_OP_STOR_I}) ||
            follows(i, {HOST_OP_MOVE_ALT, HOST_OP_ZERO_PRI, HOST_OP_STOR_I})) {
            fused = HOST_OP_FUSED_STORE_CONSTANT;
            covered = 3;
        }
        for (const auto& [base, access, into] : kIndexed) {
            if (follows(i, {base, HOST_OP_LOAD_S_PRI, HOST_OP_BOUNDS, access})) {
                fused = into;
                covered = 4;
            }
        }
        if (fused != HOST_OP_NONE) {
            head.op = fused;
            head.weight += covered - 1;
            head.covered = covered;
            if (fused != HOST_OP_FUSED_NATIVE) {
                head.slot.b = stream[i + 1].slot.a;
            }
            if (IsJump(stream[i + covered - 1].op)) {
                head.targetSlot = stream[i + covered - 1].targetSlot;
            }
            continue;
        }
        for (const auto& [checked, unchecked] : kDataCells) {
            if (head.op == checked && FixedDataCell(machine, head.slot.a)) {
                head.op = unchecked;
            }
        }
    }
    // Straight stretches, from the end: a slot's run is its weight, plus the
    // run of the slot after what it covers unless control may leave here.
    for (size_t i = count; i-- > 0;) {
        Draft& draft = stream[i];
        const size_t following = i + draft.covered;
        draft.slot.run = draft.weight;
        if (!HostScriptEndsStretch(draft.op) && following < count) {
            draft.slot.run += stream[following].slot.run;
        }
    }
    void* const* handlers = HostScriptHandlers();
    for (size_t i = 0; i < count; ++i) {
        HostScriptSlot& slot = side->stream[i];
        slot = stream[i].slot;
        slot.handler = handlers[stream[i].op];
        if (stream[i].targetSlot >= 0) {
            slot.target = (stream[i].targetSlot - static_cast<int32_t>(i)) *
                          static_cast<int32_t>(sizeof(HostScriptSlot));
        }
    }
    return HOST_SCRIPT_ERR_NONE;
}

bool HostScriptEndsStretch(int32_t op) {
    switch (op) {
    case HOST_OP_NONE:
    case HOST_OP_CASETBL:
    case HOST_OP_HALT:
    case HOST_OP_SCTRL:
    case HOST_OP_RET:
    case HOST_OP_RETN:
    case HOST_OP_CALL_PRI:
    case HOST_OP_JUMP_PRI:
    case HOST_OP_SWITCH:
    case HOST_OP_FUSED_JEQ:
    case HOST_OP_FUSED_JNEQ:
    case HOST_OP_FUSED_JSLESS:
    case HOST_OP_FUSED_JSLEQ:
    case HOST_OP_FUSED_JSGRTR:
    case HOST_OP_FUSED_JSGEQ:
    case HOST_OP_FUSED_LOCALS_JEQ:
    case HOST_OP_FUSED_LOCALS_JNEQ:
    case HOST_OP_FUSED_LOCALS_JSLESS:
    case HOST_OP_FUSED_LOCALS_JSLEQ:
    case HOST_OP_FUSED_LOCALS_JSGRTR:
    case HOST_OP_FUSED_LOCALS_JSGEQ:
    case HOST_OP_FUSED_INC_JEQ:
    case HOST_OP_FUSED_INC_JNEQ:
    case HOST_OP_FUSED_INC_JSLESS:
    case HOST_OP_FUSED_INC_JSLEQ:
    case HOST_OP_FUSED_INC_JSGRTR:
    case HOST_OP_FUSED_INC_JSGEQ:
        return true;
    default:
        return IsJump(op);
    }
}
