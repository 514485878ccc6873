// The interpreter.
//
// Registers live in locals while the script runs and are written back to the
// machine record before a native is called, so that the native sees the
// current stack and heap and may run another public of the same machine; the
// nested run pushes below the caller's stack and puts everything back when it
// ends. Static operands were checked by the preparation pass; what the
// script computes at run time (addresses, return targets, native numbers) is
// checked here, each data access through HostScriptRangeValid.
//
// The code runs from the stream HostScriptTranslate made at set-up: one slot
// per instruction with its operands decoded and its jump target resolved to
// a slot, a closing slot after the last one, so a dispatch is one load of the
// instruction number and one indirect jump through the handler table (labels
// as values: with every handler in one function the registers stay in
// processor registers across handlers). Control that enters at a code
// address computed at run time (returns, indirect jumps and calls, SCTRL 6,
// switch targets) is checked against the instruction map and reaches the
// slot through it.
//
// The instruction count grows by straight stretches: where control may go
// elsewhere (every jump, call, return, switch and SCTRL) the next slot's
// run, the instructions from there to the end of its stretch including the
// dropped BREAK and NOP, is added and the run limit checked. A run that
// completes counts exactly what it executed; a runaway loop stops within
// one pass of its body past the limit; a run that fails mid-stretch counts
// the rest of the stretch too.
#include "engine/host/host_script_machine_local.h"
#include "engine/host/host_script_opcodes.h"

namespace {

struct Floored {
    int32_t quotient;
    int32_t remainder;
};

// Division rounding towards minus infinity; the remainder takes the sign of
// the divisor. The one overflowing case (the minimum by -1) wraps.
Floored FlooredDivide(int32_t dividend, int32_t divisor) {
    if (dividend == INT32_MIN && divisor == -1) {
        return {INT32_MIN, 0};
    }
    int32_t q = dividend / divisor;
    int32_t r = dividend % divisor;
    if (r != 0 && ((r < 0) != (divisor < 0))) {
        --q;
        r += divisor;
    }
    return {q, r};
}

inline int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t Sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t Mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The registers of a run as a native sees them.
struct Registers {
    int32_t pri;
    int32_t alt;
    int32_t hea;
    int32_t stk;
    int32_t frm;
    int32_t cip;
};

// Out of line: inlined, a copy or clear of bounded but unknown length
// becomes a string instruction whose start-up costs more than the few cells
// a native call moves.
[[gnu::noinline]] void CopyCells(int32_t* to, const uint8_t* from, int32_t cells) {
    std::memcpy(to, from, static_cast<size_t>(cells) * 4);
}

[[gnu::noinline]] void ClearCells(int32_t* to, int32_t cells) {
    std::memset(to, 0, static_cast<size_t>(cells) * 4);
}

struct NativeOutcome {
    int32_t error;
    int32_t value;
};

// Calls native `index` with the argument block at the stack pointer. Kept out
// of the run's object so the run's registers never escape to it.
NativeOutcome CallNative(HostScriptMachine* m, int32_t index, Registers r) {
    if (index < 0 || index >= m->nativeCount) {
        return {HOST_SCRIPT_ERR_INDEX, 0};
    }
    HostScriptNative native = m->side->bound[index];
    if (native == nullptr) {
        return {HOST_SCRIPT_ERR_NOTFOUND, 0};
    }
    const uint8_t* data = m->base + m->dat;
    if (!HostScriptRangeValid(r.stk, 4, r.hea, r.stk, m->stp)) {
        return {HOST_SCRIPT_ERR_NATIVE, 0};
    }
    int32_t bytes = HostScriptReadCell(data + r.stk);
    if (bytes < 0 || (bytes & 3) != 0 || bytes > HOST_SCRIPT_MAX_NATIVE_ARGS * 4 ||
        !HostScriptRangeValid(r.stk, static_cast<uint32_t>(bytes) + 4, r.hea, r.stk, m->stp)) {
        return {HOST_SCRIPT_ERR_NATIVE, 0};
    }
    // A copy with zeros past the arguments passed: natives read by position.
    // Each run depth keeps its own cells (a nested run's natives leave the
    // outer native's as they were); only the cells a longer earlier call
    // left behind are cleared.
    const int32_t depth = m->runDepth - 1;
    HostVector<int32_t>& params = m->side->nativeArgs[depth];
    if (params.empty()) {
        try {
            params.assign(HOST_SCRIPT_MAX_NATIVE_ARGS + 1, 0);
        } catch (const std::bad_alloc&) {
            return {HOST_SCRIPT_ERR_MEMORY, 0};
        }
    }
    int32_t* const args = params.data();
    const uint8_t* const from = data + r.stk;
    const int32_t cells = bytes / 4 + 1;
    switch (cells) {
    case 4:
        args[3] = HostScriptReadCell(from + 12);
        [[fallthrough]];
    case 3:
        args[2] = HostScriptReadCell(from + 8);
        [[fallthrough]];
    case 2:
        args[1] = HostScriptReadCell(from + 4);
        [[fallthrough]];
    case 1:
        args[0] = HostScriptReadCell(from);
        break;
    default:
        CopyCells(args, from, cells);
        break;
    }
    int32_t& used = m->side->nativeArgsUsed[depth];
    if (used > cells) {
        ClearCells(args + cells, used - cells);
    }
    used = cells;

    m->pri = r.pri;
    m->alt = r.alt;
    m->hea = r.hea;
    m->stk = r.stk;
    m->frm = r.frm;
    m->cip = r.cip;
    m->pendingError = HOST_SCRIPT_ERR_NONE;
    int32_t value = native(m, args);
    // Whatever a nested run did, this run's registers are its own.
    m->hea = r.hea;
    m->stk = r.stk;
    m->frm = r.frm;
    int32_t error = m->pendingError;
    m->pendingError = HOST_SCRIPT_ERR_NONE;
    return {error, value};
}

int32_t Execute(HostScriptMachine* m, int32_t entry, int32_t* result) {
    // The run's registers are locals, so they stay in processor registers;
    // the helpers below are inlined over them.
    const uint8_t* const code = m->base + m->cod;
    uint8_t* const data = m->base + m->dat;
    const int32_t stp = m->stp;
    const int32_t hlw = m->hlw;
    const uint64_t limit = m->runLimit != 0 ? m->runLimit : UINT64_MAX;
    int32_t hea = m->hea;
    int32_t stk = m->stk;
    int32_t frm = m->frm;
    int32_t alt = 0;
    uint64_t count = 0;
    const HostScriptSlot* const stream = m->side->stream.data();
    const int32_t* const slotOf = m->side->slotOf.data();
    const HostScriptSlot* s = stream; // the slot running

    auto Valid = [&](int32_t address, uint32_t bytes) {
        return HostScriptRangeValid(address, bytes, hea, stk, stp);
    };
    auto Load = [&](int32_t address, int32_t& value) {
        if (!Valid(address, 4)) {
            return false;
        }
        value = HostScriptReadCell(data + address);
        return true;
    };
    auto Store = [&](int32_t address, int32_t value) {
        if (!Valid(address, 4)) {
            return false;
        }
        HostScriptWriteCell(data + address, value);
        return true;
    };
    auto Push = [&](int32_t value) {
        if (static_cast<int64_t>(stk) - 4 < static_cast<int64_t>(hea) + HOST_SCRIPT_STACK_MARGIN) {
            return HOST_SCRIPT_ERR_STACKERR;
        }
        stk -= 4;
        HostScriptWriteCell(data + stk, value);
        return HOST_SCRIPT_ERR_NONE;
    };
    auto Pop = [&](int32_t& value) {
        if (stk < 0 || static_cast<int64_t>(stk) + 4 > stp) {
            return HOST_SCRIPT_ERR_STACKLOW;
        }
        value = HostScriptReadCell(data + stk);
        stk += 4;
        return HOST_SCRIPT_ERR_NONE;
    };
    auto CheckStack = [&]() {
        if (stk > stp) {
            return HOST_SCRIPT_ERR_STACKLOW;
        }
        if (static_cast<int64_t>(stk) < static_cast<int64_t>(hea) + HOST_SCRIPT_STACK_MARGIN) {
            return HOST_SCRIPT_ERR_STACKERR;
        }
        return HOST_SCRIPT_ERR_NONE;
    };
    auto CheckHeap = [&]() {
        if (hea < hlw) {
            return HOST_SCRIPT_ERR_HEAPLOW;
        }
        return CheckStack();
    };
    // Operands past the second are read from the code.
    auto Operand = [&](int32_t i) {
        return i == 0 ? s->a : i == 1 ? s->b : HostScriptReadCell(code + s->at + 4 + 4 * i);
    };
    auto Native = [&](int32_t index, int32_t& pri, int32_t cip) {
        NativeOutcome o = CallNative(m, index, {pri, alt, hea, stk, frm, cip});
        if (o.error == HOST_SCRIPT_ERR_NONE) {
            pri = o.value;
        }
        return o.error;
    };
    // The case table at `table`: count, default, then (value, target) pairs.
    auto Switch = [&](int32_t table, int32_t pri) {
        const uint8_t* t = code + table + 4;
        int32_t records = HostScriptReadCell(t);
        for (int32_t i = 0; i < records; ++i) {
            if (HostScriptReadCell(t + 8 + 8 * i) == pri) {
                return HostScriptReadCell(t + 12 + 8 * i);
            }
        }
        return HostScriptReadCell(t + 4);
    };

    int32_t pri = m->pri;
    int32_t error = HOST_SCRIPT_ERR_NONE;
    const HostScriptSlot* next = stream + slotOf[entry >> 2]; // an instruction start
    int32_t value = 0;
    int32_t address = 0;

// Helpers for the cases below; each leaves the loop with an error code.
#define FAIL(code)                                                                                 \
    do {                                                                                           \
        error = (code);                                                                            \
        goto done;                                                                                 \
    } while (0)
#define TRY(expr)                                                                                  \
    do {                                                                                           \
        int32_t e_ = (expr);                                                                       \
        if (e_ != HOST_SCRIPT_ERR_NONE) {                                                          \
            FAIL(e_);                                                                              \
        }                                                                                          \
    } while (0)
#define LOAD(addr, out)                                                                            \
    do {                                                                                           \
        if (!Load((addr), (out))) {                                                                \
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);                                                       \
        }                                                                                          \
    } while (0)
#define STORE(addr, v)                                                                             \
    do {                                                                                           \
        if (!Store((addr), (v))) {                                                                 \
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);                                                       \
        }                                                                                          \
    } while (0)
#define JUMP_TO(address)                                                                           \
    do {                                                                                           \
        next = stream + slotOf[(address) >> 2];                                                    \
    } while (0)
#define DYNAMIC_JUMP(target)                                                                       \
    do {                                                                                           \
        int32_t t_ = (target);                                                                     \
        if (!HostScriptIsStart(m, t_)) {                                                           \
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);                                                       \
        }                                                                                          \
        next = stream + slotOf[t_ >> 2];                                                           \
    } while (0)

    // Each handler ends by dispatching the next instruction itself: one
    // indirect jump per handler predicts far better than a shared one.
#define DISPATCH()                                                                                 \
    do {                                                                                           \
        s = next;                                                                                  \
        goto* kHandlers[s->op];                                                                    \
    } while (0)
#define DISPATCH_CHECKED()                                                                         \
    do {                                                                                           \
        s = next;                                                                                  \
        count += s->run;                                                                           \
        if (count > limit) {                                                                       \
            FAIL(HOST_SCRIPT_ERR_EXIT);                                                            \
        }                                                                                          \
        goto* kHandlers[s->op];                                                                    \
    } while (0)
    // Handlers by instruction number (labels as values, a GCC and Clang
    // extension); numbers the preparation pass refuses lead to L_INVALID.
    static void* const kHandlers[] = {
        &&L_INVALID,     &&L_LOAD_PRI,   &&L_LOAD_ALT,     &&L_LOAD_S_PRI,  &&L_LOAD_S_ALT,
        &&L_LREF_PRI,    &&L_LREF_ALT,   &&L_LREF_S_PRI,   &&L_LREF_S_ALT,  &&L_LOAD_I,
        &&L_LODB_I,      &&L_CONST_PRI,  &&L_CONST_ALT,    &&L_ADDR_PRI,    &&L_ADDR_ALT,
        &&L_STOR_PRI,    &&L_STOR_ALT,   &&L_STOR_S_PRI,   &&L_STOR_S_ALT,  &&L_SREF_PRI,
        &&L_SREF_ALT,    &&L_SREF_S_PRI, &&L_SREF_S_ALT,   &&L_STOR_I,      &&L_STRB_I,
        &&L_LIDX,        &&L_LIDX_B,     &&L_IDXADDR,      &&L_IDXADDR_B,   &&L_ALIGN_PRI,
        &&L_ALIGN_ALT,   &&L_LCTRL,      &&L_SCTRL,        &&L_MOVE_PRI,    &&L_MOVE_ALT,
        &&L_XCHG,        &&L_PUSH_PRI,   &&L_PUSH_ALT,     &&L_PUSH_R,      &&L_PUSH_C,
        &&L_PUSH,        &&L_PUSH_S,     &&L_POP_PRI,      &&L_POP_ALT,     &&L_STACK,
        &&L_HEAP,        &&L_PROC,       &&L_RET,          &&L_RETN,        &&L_CALL,
        &&L_CALL_PRI,    &&L_JUMP,       &&L_INVALID,      &&L_JZER,        &&L_JNZ,
        &&L_JEQ,         &&L_JNEQ,       &&L_JLESS,        &&L_JLEQ,        &&L_JGRTR,
        &&L_JGEQ,        &&L_JSLESS,     &&L_JSLEQ,        &&L_JSGRTR,      &&L_JSGEQ,
        &&L_SHL,         &&L_SHR,        &&L_SSHR,         &&L_SHL_C_PRI,   &&L_SHL_C_ALT,
        &&L_SHR_C_PRI,   &&L_SHR_C_ALT,  &&L_SMUL,         &&L_SDIV,        &&L_SDIV_ALT,
        &&L_UMUL,        &&L_UDIV,       &&L_UDIV_ALT,     &&L_ADD,         &&L_SUB,
        &&L_SUB_ALT,     &&L_AND,        &&L_OR,           &&L_XOR,         &&L_NOT,
        &&L_NEG,         &&L_INVERT,     &&L_ADD_C,        &&L_SMUL_C,      &&L_ZERO_PRI,
        &&L_ZERO_ALT,    &&L_ZERO,       &&L_ZERO_S,       &&L_SIGN_PRI,    &&L_SIGN_ALT,
        &&L_EQ,          &&L_NEQ,        &&L_LESS,         &&L_LEQ,         &&L_GRTR,
        &&L_GEQ,         &&L_SLESS,      &&L_SLEQ,         &&L_SGRTR,       &&L_SGEQ,
        &&L_EQ_C_PRI,    &&L_EQ_C_ALT,   &&L_INC_PRI,      &&L_INC_ALT,     &&L_INC,
        &&L_INC_S,       &&L_INC_I,      &&L_DEC_PRI,      &&L_DEC_ALT,     &&L_DEC,
        &&L_DEC_S,       &&L_DEC_I,      &&L_MOVS,         &&L_CMPS,        &&L_FILL,
        &&L_HALT,        &&L_BOUNDS,     &&L_SYSREQ_PRI,   &&L_SYSREQ_C,    &&L_INVALID,
        &&L_LINE,        &&L_INVALID,    &&L_SRANGE,       &&L_JUMP_PRI,    &&L_SWITCH,
        &&L_INVALID,     &&L_SWAP_PRI,   &&L_SWAP_ALT,     &&L_PUSH_ADR,    &&L_NOP,
        &&L_SYSREQ_N,    &&L_SYMTAG,     &&L_BREAK,        &&L_PUSH2_C,     &&L_PUSH2,
        &&L_PUSH2_S,     &&L_PUSH2_ADR,  &&L_PUSH3_C,      &&L_PUSH3,       &&L_PUSH3_S,
        &&L_PUSH3_ADR,   &&L_PUSH4_C,    &&L_PUSH4,        &&L_PUSH4_S,     &&L_PUSH4_ADR,
        &&L_PUSH5_C,     &&L_PUSH5,      &&L_PUSH5_S,      &&L_PUSH5_ADR,   &&L_LOAD_BOTH,
        &&L_LOAD_S_BOTH, &&L_CONST,      &&L_CONST_S,      &&L_INVALID,     &&L_INVALID,
        &&L_FU_NATIVE,   &&L_FU_JEQ,     &&L_FU_JNEQ,      &&L_FU_JSLESS,   &&L_FU_JSLEQ,
        &&L_FU_JSGRTR,   &&L_FU_JSGEQ,   &&L_FU_LIDX,      &&L_FU_IDXADDR,  &&L_FU_LOAD_S2,
        &&L_FU_S2_JEQ,   &&L_FU_S2_JNEQ, &&L_FU_S2_JSLESS, &&L_FU_S2_JSLEQ, &&L_FU_S2_JSGRTR,
        &&L_FU_S2_JSGEQ, &&L_FU_C_LIDX,  &&L_FU_C_IDXADDR, &&L_FU_A_LIDX,   &&L_FU_A_IDXADDR,
    };
    static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == HOST_OP_FUSED_COUNT,
                  "a handler for every instruction number");
    {
        DISPATCH_CHECKED();
    L_LOAD_PRI:
        LOAD(Operand(0), pri);
        next = s + 1;
        DISPATCH();
    L_LOAD_ALT:
        LOAD(Operand(0), alt);
        next = s + 1;
        DISPATCH();
    L_LOAD_S_PRI:
        LOAD(Add(frm, Operand(0)), pri);
        next = s + 1;
        DISPATCH();
    L_LOAD_S_ALT:
        LOAD(Add(frm, Operand(0)), alt);
        next = s + 1;
        DISPATCH();
    L_LREF_PRI:
        LOAD(Operand(0), address);
        LOAD(address, pri);
        next = s + 1;
        DISPATCH();
    L_LREF_ALT:
        LOAD(Operand(0), address);
        LOAD(address, alt);
        next = s + 1;
        DISPATCH();
    L_LREF_S_PRI:
        LOAD(Add(frm, Operand(0)), address);
        LOAD(address, pri);
        next = s + 1;
        DISPATCH();
    L_LREF_S_ALT:
        LOAD(Add(frm, Operand(0)), address);
        LOAD(address, alt);
        next = s + 1;
        DISPATCH();
    L_LOAD_I:
        LOAD(pri, pri);
        next = s + 1;
        DISPATCH();
    L_LODB_I : {
        int32_t bytes = Operand(0);
        if (!Valid(pri, static_cast<uint32_t>(bytes)))
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);
        const uint8_t* p = data + pri;
        if (bytes == 1) {
            pri = *p;
        } else if (bytes == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            pri = v;
        } else {
            pri = HostScriptReadCell(p);
        }
        next = s + 1;
        DISPATCH();
    }
    L_CONST_PRI:
        pri = Operand(0);
        next = s + 1;
        DISPATCH();
    L_CONST_ALT:
        alt = Operand(0);
        next = s + 1;
        DISPATCH();
    L_ADDR_PRI:
        pri = Add(frm, Operand(0));
        next = s + 1;
        DISPATCH();
    L_ADDR_ALT:
        alt = Add(frm, Operand(0));
        next = s + 1;
        DISPATCH();
    L_STOR_PRI:
        STORE(Operand(0), pri);
        next = s + 1;
        DISPATCH();
    L_STOR_ALT:
        STORE(Operand(0), alt);
        next = s + 1;
        DISPATCH();
    L_STOR_S_PRI:
        STORE(Add(frm, Operand(0)), pri);
        next = s + 1;
        DISPATCH();
    L_STOR_S_ALT:
        STORE(Add(frm, Operand(0)), alt);
        next = s + 1;
        DISPATCH();
    L_SREF_PRI:
        LOAD(Operand(0), address);
        STORE(address, pri);
        next = s + 1;
        DISPATCH();
    L_SREF_ALT:
        LOAD(Operand(0), address);
        STORE(address, alt);
        next = s + 1;
        DISPATCH();
    L_SREF_S_PRI:
        LOAD(Add(frm, Operand(0)), address);
        STORE(address, pri);
        next = s + 1;
        DISPATCH();
    L_SREF_S_ALT:
        LOAD(Add(frm, Operand(0)), address);
        STORE(address, alt);
        next = s + 1;
        DISPATCH();
    L_STOR_I:
        STORE(alt, pri);
        next = s + 1;
        DISPATCH();
    L_STRB_I : {
        int32_t bytes = Operand(0);
        if (!Valid(alt, static_cast<uint32_t>(bytes)))
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);
        std::memcpy(data + alt, &pri, static_cast<size_t>(bytes));
        next = s + 1;
        DISPATCH();
    }
    L_LIDX:
        LOAD(Add(alt, Mul(pri, 4)), pri);
        next = s + 1;
        DISPATCH();
    L_LIDX_B:
        LOAD(Add(alt, static_cast<int32_t>(static_cast<uint32_t>(pri) << (Operand(0) & 31))), pri);
        next = s + 1;
        DISPATCH();
    L_IDXADDR:
        pri = Add(alt, Mul(pri, 4));
        next = s + 1;
        DISPATCH();
    L_IDXADDR_B:
        pri = Add(alt, static_cast<int32_t>(static_cast<uint32_t>(pri) << (Operand(0) & 31)));
        next = s + 1;
        DISPATCH();
    L_ALIGN_PRI:
        if (Operand(0) >= 0 && Operand(0) < 4)
            pri ^= 4 - Operand(0);
        next = s + 1;
        DISPATCH();
    L_ALIGN_ALT:
        if (Operand(0) >= 0 && Operand(0) < 4)
            alt ^= 4 - Operand(0);
        next = s + 1;
        DISPATCH();
    L_LCTRL : {
        const int32_t registers[] = {m->cod, m->dat, hea, stp, stk, frm, s->after};
        pri = registers[Operand(0)]; // 0 to 6, checked by the preparation pass
        next = s + 1;
        DISPATCH();
    }
    L_SCTRL:
        next = s + 1;
        if (Operand(0) == 2) {
            hea = pri;
            TRY(CheckHeap());
        } else if (Operand(0) == 4) {
            stk = pri;
            TRY(CheckStack());
        } else if (Operand(0) == 5) {
            frm = pri;
        } else if (Operand(0) == 6) {
            DYNAMIC_JUMP(pri);
        }
        DISPATCH_CHECKED();
    L_MOVE_PRI:
        pri = alt;
        next = s + 1;
        DISPATCH();
    L_MOVE_ALT:
        alt = pri;
        next = s + 1;
        DISPATCH();
    L_XCHG:
        std::swap(pri, alt);
        next = s + 1;
        DISPATCH();
    L_PUSH_PRI:
        TRY(Push(pri));
        next = s + 1;
        DISPATCH();
    L_PUSH_ALT:
        TRY(Push(alt));
        next = s + 1;
        DISPATCH();
    L_PUSH_R:
        for (int32_t i = 0; i < Operand(0); ++i)
            TRY(Push(pri));
        next = s + 1;
        DISPATCH();
    L_PUSH_C:
        TRY(Push(Operand(0)));
        next = s + 1;
        DISPATCH();
    L_PUSH:
        LOAD(Operand(0), value);
        TRY(Push(value));
        next = s + 1;
        DISPATCH();
    L_PUSH_S:
        LOAD(Add(frm, Operand(0)), value);
        TRY(Push(value));
        next = s + 1;
        DISPATCH();
    L_POP_PRI:
        TRY(Pop(pri));
        next = s + 1;
        DISPATCH();
    L_POP_ALT:
        TRY(Pop(alt));
        next = s + 1;
        DISPATCH();
    L_STACK:
        alt = stk;
        stk = Add(stk, Operand(0));
        TRY(CheckStack());
        next = s + 1;
        DISPATCH();
    L_HEAP:
        alt = hea;
        hea = Add(hea, Operand(0));
        TRY(CheckHeap());
        next = s + 1;
        DISPATCH();
    L_PROC:
        TRY(Push(frm));
        frm = stk;
        next = s + 1;
        DISPATCH();
    L_RET:
        TRY(Pop(frm));
        TRY(Pop(value));
        DYNAMIC_JUMP(value);
        DISPATCH_CHECKED();
    L_RETN : {
        TRY(Pop(frm));
        TRY(Pop(value));
        int32_t bytes;
        LOAD(stk, bytes);
        if (bytes < 0 || static_cast<int64_t>(stk) + bytes + 4 > stp) {
            FAIL(HOST_SCRIPT_ERR_STACKLOW);
        }
        stk += bytes + 4;
        DYNAMIC_JUMP(value);
        DISPATCH_CHECKED();
    }
    L_CALL:
        TRY(Push(s->after));
        next = stream + s->target;
        DISPATCH_CHECKED();
    L_CALL_PRI:
        TRY(Push(s->after));
        DYNAMIC_JUMP(pri);
        DISPATCH_CHECKED();
    L_JUMP:
        next = stream + s->target;
        DISPATCH_CHECKED();
    L_JZER:
        next = pri == 0 ? stream + s->target : s + 1;
        DISPATCH_CHECKED();
    L_JNZ:
        next = pri != 0 ? stream + s->target : s + 1;
        DISPATCH_CHECKED();
    L_JEQ:
        next = pri == alt ? stream + s->target : s + 1;
        DISPATCH_CHECKED();
    L_JNEQ:
        next = pri != alt ? stream + s->target : s + 1;
        DISPATCH_CHECKED();
    L_JLESS:
        next = static_cast<uint32_t>(pri) < static_cast<uint32_t>(alt) ? stream + s->target : s + 1;
        DISPATCH_CHECKED();
    L_JLEQ:
        next =
            static_cast<uint32_t>(pri) <= static_cast<uint32_t>(alt) ? stream + s->target : s + 1;
        DISPATCH_CHECKED();
    L_JGRTR:
        next = static_cast<uint32_t>(pri) > static_cast<uint32_t>(alt) ? stream + s->target : s + 1;
        DISPATCH_CHECKED();
    L_JGEQ:
        next =
            static_cast<uint32_t>(pri) >= static_cast<uint32_t>(alt) ? stream + s->target : s + 1;
        DISPATCH_CHECKED();
    L_JSLESS:
        next = pri < alt ? stream + s->target : s + 1;
        DISPATCH_CHECKED();
    L_JSLEQ:
        next = pri <= alt ? stream + s->target : s + 1;
        DISPATCH_CHECKED();
    L_JSGRTR:
        next = pri > alt ? stream + s->target : s + 1;
        DISPATCH_CHECKED();
    L_JSGEQ:
        next = pri >= alt ? stream + s->target : s + 1;
        DISPATCH_CHECKED();
    L_SHL:
        pri = static_cast<int32_t>(static_cast<uint32_t>(pri) << (alt & 31));
        next = s + 1;
        DISPATCH();
    L_SHR:
        pri = static_cast<int32_t>(static_cast<uint32_t>(pri) >> (alt & 31));
        next = s + 1;
        DISPATCH();
    L_SSHR:
        pri >>= (alt & 31);
        next = s + 1;
        DISPATCH();
    L_SHL_C_PRI:
        pri = static_cast<int32_t>(static_cast<uint32_t>(pri) << (Operand(0) & 31));
        next = s + 1;
        DISPATCH();
    L_SHL_C_ALT:
        alt = static_cast<int32_t>(static_cast<uint32_t>(alt) << (Operand(0) & 31));
        next = s + 1;
        DISPATCH();
    L_SHR_C_PRI:
        pri = static_cast<int32_t>(static_cast<uint32_t>(pri) >> (Operand(0) & 31));
        next = s + 1;
        DISPATCH();
    L_SHR_C_ALT:
        alt = static_cast<int32_t>(static_cast<uint32_t>(alt) >> (Operand(0) & 31));
        next = s + 1;
        DISPATCH();
    L_SMUL:
    L_UMUL:
        pri = Mul(pri, alt);
        next = s + 1;
        DISPATCH();
    L_SDIV:
    L_SDIV_ALT : {
        int32_t dividend = s->op == HOST_OP_SDIV ? pri : alt;
        int32_t divisor = s->op == HOST_OP_SDIV ? alt : pri;
        if (divisor == 0)
            FAIL(HOST_SCRIPT_ERR_DIVIDE);
        Floored f = FlooredDivide(dividend, divisor);
        pri = f.quotient;
        alt = f.remainder;
        next = s + 1;
        DISPATCH();
    }
    L_UDIV:
    L_UDIV_ALT : {
        uint32_t dividend = static_cast<uint32_t>(s->op == HOST_OP_UDIV ? pri : alt);
        uint32_t divisor = static_cast<uint32_t>(s->op == HOST_OP_UDIV ? alt : pri);
        if (divisor == 0)
            FAIL(HOST_SCRIPT_ERR_DIVIDE);
        pri = static_cast<int32_t>(dividend / divisor);
        alt = static_cast<int32_t>(dividend % divisor);
        next = s + 1;
        DISPATCH();
    }
    L_ADD:
        pri = Add(pri, alt);
        next = s + 1;
        DISPATCH();
    L_SUB:
        pri = Sub(pri, alt);
        next = s + 1;
        DISPATCH();
    L_SUB_ALT:
        pri = Sub(alt, pri);
        next = s + 1;
        DISPATCH();
    L_AND:
        pri &= alt;
        next = s + 1;
        DISPATCH();
    L_OR:
        pri |= alt;
        next = s + 1;
        DISPATCH();
    L_XOR:
        pri ^= alt;
        next = s + 1;
        DISPATCH();
    L_NOT:
        pri = pri == 0;
        next = s + 1;
        DISPATCH();
    L_NEG:
        pri = static_cast<int32_t>(0u - static_cast<uint32_t>(pri));
        next = s + 1;
        DISPATCH();
    L_INVERT:
        pri = ~pri;
        next = s + 1;
        DISPATCH();
    L_ADD_C:
        pri = Add(pri, Operand(0));
        next = s + 1;
        DISPATCH();
    L_SMUL_C:
        pri = Mul(pri, Operand(0));
        next = s + 1;
        DISPATCH();
    L_ZERO_PRI:
        pri = 0;
        next = s + 1;
        DISPATCH();
    L_ZERO_ALT:
        alt = 0;
        next = s + 1;
        DISPATCH();
    L_ZERO:
        STORE(Operand(0), 0);
        next = s + 1;
        DISPATCH();
    L_ZERO_S:
        STORE(Add(frm, Operand(0)), 0);
        next = s + 1;
        DISPATCH();
    L_SIGN_PRI:
        pri = static_cast<int8_t>(pri & 0xFF);
        next = s + 1;
        DISPATCH();
    L_SIGN_ALT:
        alt = static_cast<int8_t>(alt & 0xFF);
        next = s + 1;
        DISPATCH();
    L_EQ:
        pri = pri == alt;
        next = s + 1;
        DISPATCH();
    L_NEQ:
        pri = pri != alt;
        next = s + 1;
        DISPATCH();
    L_LESS:
        pri = static_cast<uint32_t>(pri) < static_cast<uint32_t>(alt);
        next = s + 1;
        DISPATCH();
    L_LEQ:
        pri = static_cast<uint32_t>(pri) <= static_cast<uint32_t>(alt);
        next = s + 1;
        DISPATCH();
    L_GRTR:
        pri = static_cast<uint32_t>(pri) > static_cast<uint32_t>(alt);
        next = s + 1;
        DISPATCH();
    L_GEQ:
        pri = static_cast<uint32_t>(pri) >= static_cast<uint32_t>(alt);
        next = s + 1;
        DISPATCH();
    L_SLESS:
        pri = pri < alt;
        next = s + 1;
        DISPATCH();
    L_SLEQ:
        pri = pri <= alt;
        next = s + 1;
        DISPATCH();
    L_SGRTR:
        pri = pri > alt;
        next = s + 1;
        DISPATCH();
    L_SGEQ:
        pri = pri >= alt;
        next = s + 1;
        DISPATCH();
    L_EQ_C_PRI:
        pri = pri == Operand(0);
        next = s + 1;
        DISPATCH();
    L_EQ_C_ALT:
        pri = alt == Operand(0);
        next = s + 1;
        DISPATCH();
    L_INC_PRI:
        pri = Add(pri, 1);
        next = s + 1;
        DISPATCH();
    L_INC_ALT:
        alt = Add(alt, 1);
        next = s + 1;
        DISPATCH();
    L_INC:
        LOAD(Operand(0), value);
        STORE(Operand(0), Add(value, 1));
        next = s + 1;
        DISPATCH();
    L_INC_S:
        address = Add(frm, Operand(0));
        LOAD(address, value);
        STORE(address, Add(value, 1));
        next = s + 1;
        DISPATCH();
    L_INC_I:
        LOAD(pri, value);
        STORE(pri, Add(value, 1));
        next = s + 1;
        DISPATCH();
    L_DEC_PRI:
        pri = Add(pri, -1);
        next = s + 1;
        DISPATCH();
    L_DEC_ALT:
        alt = Add(alt, -1);
        next = s + 1;
        DISPATCH();
    L_DEC:
        LOAD(Operand(0), value);
        STORE(Operand(0), Add(value, -1));
        next = s + 1;
        DISPATCH();
    L_DEC_S:
        address = Add(frm, Operand(0));
        LOAD(address, value);
        STORE(address, Add(value, -1));
        next = s + 1;
        DISPATCH();
    L_DEC_I:
        LOAD(pri, value);
        STORE(pri, Add(value, -1));
        next = s + 1;
        DISPATCH();
    L_MOVS:
    L_CMPS : {
        uint32_t bytes = static_cast<uint32_t>(Operand(0));
        if (!Valid(pri, bytes) || !Valid(alt, bytes))
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);
        if (s->op == HOST_OP_MOVS) {
            std::memmove(data + alt, data + pri, bytes);
        } else {
            // The difference of the first bytes that differ, 0 when equal.
            int32_t difference = 0;
            for (uint32_t i = 0; i < bytes && difference == 0; ++i) {
                difference = int32_t(data[alt + i]) - int32_t(data[pri + i]);
            }
            pri = difference;
        }
        next = s + 1;
        DISPATCH();
    }
    L_FILL : {
        uint32_t bytes = static_cast<uint32_t>(Operand(0));
        if (!Valid(alt, bytes))
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);
        for (uint32_t i = 0; i < bytes; i += 4)
            HostScriptWriteCell(data + alt + i, pri);
        next = s + 1;
        DISPATCH();
    }
    L_HALT:
        error = Operand(0);
        goto done;
    L_BOUNDS:
        if (static_cast<uint32_t>(pri) > static_cast<uint32_t>(Operand(0)))
            FAIL(HOST_SCRIPT_ERR_BOUNDS);
        next = s + 1;
        DISPATCH();
    L_SYSREQ_PRI:
        TRY(Native(pri, pri, s->at + 4));
        next = s + 1;
        DISPATCH();
    L_SYSREQ_C:
        TRY(Native(Operand(0), pri, s->at + 4));
        next = s + 1;
        DISPATCH();
    L_SYSREQ_N : {
        int32_t bytes = Operand(1);
        TRY(Push(bytes));
        TRY(Native(Operand(0), pri, s->at + 4));
        stk = Add(stk, bytes + 4);
        TRY(CheckStack());
        next = s + 1;
        DISPATCH();
    }
    L_LINE:
    L_SRANGE:
        next = s + 1;
        DISPATCH();
    L_SYMTAG:
        next = s + 1;
        DISPATCH();
    L_JUMP_PRI:
        DYNAMIC_JUMP(pri);
        DISPATCH_CHECKED();
    L_SWITCH:
        JUMP_TO(Switch(Operand(0), pri));
        DISPATCH_CHECKED();
    L_SWAP_PRI:
        LOAD(stk, value);
        STORE(stk, pri);
        pri = value;
        next = s + 1;
        DISPATCH();
    L_SWAP_ALT:
        LOAD(stk, value);
        STORE(stk, alt);
        alt = value;
        next = s + 1;
        DISPATCH();
    L_PUSH_ADR:
        TRY(Push(Add(frm, Operand(0))));
        next = s + 1;
        DISPATCH();
    L_NOP:
    L_BREAK:
        next = s + 1;
        DISPATCH();
    L_PUSH2_C:
    L_PUSH3_C:
    L_PUSH4_C:
    L_PUSH5_C : {
        int32_t n = 2 + (s->op - HOST_OP_PUSH2_C) / 4;
        for (int32_t i = 0; i < n; ++i)
            TRY(Push(Operand(i)));
        next = s + 1;
        DISPATCH();
    }
    L_PUSH2:
    L_PUSH3:
    L_PUSH4:
    L_PUSH5 : {
        int32_t n = 2 + (s->op - HOST_OP_PUSH2) / 4;
        for (int32_t i = 0; i < n; ++i) {
            LOAD(Operand(i), value);
            TRY(Push(value));
        }
        next = s + 1;
        DISPATCH();
    }
    L_PUSH2_S:
    L_PUSH3_S:
    L_PUSH4_S:
    L_PUSH5_S : {
        int32_t n = 2 + (s->op - HOST_OP_PUSH2_S) / 4;
        for (int32_t i = 0; i < n; ++i) {
            LOAD(Add(frm, Operand(i)), value);
            TRY(Push(value));
        }
        next = s + 1;
        DISPATCH();
    }
    L_PUSH2_ADR:
    L_PUSH3_ADR:
    L_PUSH4_ADR:
    L_PUSH5_ADR : {
        int32_t n = 2 + (s->op - HOST_OP_PUSH2_ADR) / 4;
        for (int32_t i = 0; i < n; ++i)
            TRY(Push(Add(frm, Operand(i))));
        next = s + 1;
        DISPATCH();
    }
    L_LOAD_BOTH:
        LOAD(Operand(0), pri);
        LOAD(Operand(1), alt);
        next = s + 1;
        DISPATCH();
    L_LOAD_S_BOTH:
        LOAD(Add(frm, Operand(0)), pri);
        LOAD(Add(frm, Operand(1)), alt);
        next = s + 1;
        DISPATCH();
    L_CONST:
        STORE(Operand(0), Operand(1));
        next = s + 1;
        DISPATCH();
    L_CONST_S:
        STORE(Add(frm, Operand(0)), Operand(1));
        next = s + 1;
        DISPATCH();
    L_FU_NATIVE:
        // push.c n; sysreq.c i; stack n + 4 as one slot; the native sees the
        // registers as at its own sysreq.c.
        TRY(Push(s->a));
        TRY(Native(s[1].a, pri, s[1].at + 4));
        alt = stk;
        stk = Add(stk, s[2].a);
        TRY(CheckStack());
        next = s + 3;
        DISPATCH();
        // load.s.pri, then alt from a constant or a local, then the branch.
#define FUSED_COMPARE_JUMP(label, loadAlt, condition)                                              \
    label:                                                                                         \
    LOAD(Add(frm, s->a), pri);                                                                     \
    loadAlt;                                                                                       \
    next = (condition) ? stream + s[2].target : s + 3;                                             \
    DISPATCH_CHECKED();
#define CONSTANT_ALT alt = s[1].a
#define LOCAL_ALT LOAD(Add(frm, s[1].a), alt)
        FUSED_COMPARE_JUMP(L_FU_JEQ, CONSTANT_ALT, pri == alt)
        FUSED_COMPARE_JUMP(L_FU_JNEQ, CONSTANT_ALT, pri != alt)
        FUSED_COMPARE_JUMP(L_FU_JSLESS, CONSTANT_ALT, pri < alt)
        FUSED_COMPARE_JUMP(L_FU_JSLEQ, CONSTANT_ALT, pri <= alt)
        FUSED_COMPARE_JUMP(L_FU_JSGRTR, CONSTANT_ALT, pri > alt)
        FUSED_COMPARE_JUMP(L_FU_JSGEQ, CONSTANT_ALT, pri >= alt)
        FUSED_COMPARE_JUMP(L_FU_S2_JEQ, LOCAL_ALT, pri == alt)
        FUSED_COMPARE_JUMP(L_FU_S2_JNEQ, LOCAL_ALT, pri != alt)
        FUSED_COMPARE_JUMP(L_FU_S2_JSLESS, LOCAL_ALT, pri < alt)
        FUSED_COMPARE_JUMP(L_FU_S2_JSLEQ, LOCAL_ALT, pri <= alt)
        FUSED_COMPARE_JUMP(L_FU_S2_JSGRTR, LOCAL_ALT, pri > alt)
        FUSED_COMPARE_JUMP(L_FU_S2_JSGEQ, LOCAL_ALT, pri >= alt)
#undef CONSTANT_ALT
#undef LOCAL_ALT
#undef FUSED_COMPARE_JUMP
        // The array base in alt, then the index from a local, checked against
        // its bound, then the cell or its address.
#define FUSED_INDEX(label, base, access)                                                           \
    label:                                                                                         \
    alt = (base);                                                                                  \
    LOAD(Add(frm, s[1].a), pri);                                                                   \
    if (static_cast<uint32_t>(pri) > static_cast<uint32_t>(s[2].a))                                \
        FAIL(HOST_SCRIPT_ERR_BOUNDS);                                                              \
    access;                                                                                        \
    next = s + 4;                                                                                  \
    DISPATCH();
        FUSED_INDEX(L_FU_C_LIDX, s->a, LOAD(Add(alt, Mul(pri, 4)), pri))
        FUSED_INDEX(L_FU_C_IDXADDR, s->a, pri = Add(alt, Mul(pri, 4)))
        FUSED_INDEX(L_FU_A_LIDX, Add(frm, s->a), LOAD(Add(alt, Mul(pri, 4)), pri))
        FUSED_INDEX(L_FU_A_IDXADDR, Add(frm, s->a), pri = Add(alt, Mul(pri, 4)))
#undef FUSED_INDEX
    L_FU_LIDX:
        LOAD(Add(frm, s->a), pri);
        if (static_cast<uint32_t>(pri) > static_cast<uint32_t>(s[1].a))
            FAIL(HOST_SCRIPT_ERR_BOUNDS);
        LOAD(Add(alt, Mul(pri, 4)), pri);
        next = s + 3;
        DISPATCH();
    L_FU_IDXADDR:
        LOAD(Add(frm, s->a), pri);
        if (static_cast<uint32_t>(pri) > static_cast<uint32_t>(s[1].a))
            FAIL(HOST_SCRIPT_ERR_BOUNDS);
        pri = Add(alt, Mul(pri, 4));
        next = s + 3;
        DISPATCH();
    L_FU_LOAD_S2:
        LOAD(Add(frm, s->a), pri);
        LOAD(Add(frm, s[1].a), alt);
        next = s + 2;
        DISPATCH();
    L_INVALID:
        // The case table is data; the preparation pass refused the rest.
        FAIL(HOST_SCRIPT_ERR_INVINSTR);
    }
#undef FAIL
#undef TRY
#undef LOAD
#undef STORE
#undef JUMP_TO
#undef DYNAMIC_JUMP
#undef DISPATCH
#undef DISPATCH_CHECKED

done:
    m->instructions += count;
    if (result != nullptr) {
        *result = pri;
    }
    return error;
}

} // namespace

int32_t HostScriptExec(HostScriptMachine* machine, int32_t* result, int32_t index) {
    if (result != nullptr) {
        *result = 0;
    }
    if (!HostScriptHoldsImage(machine)) {
        return HOST_SCRIPT_ERR_INIT;
    }
    int32_t entry;
    if (index == HOST_SCRIPT_EXEC_MAIN) {
        entry = machine->mainEntry;
    } else if (index >= 0 && index < machine->publicCount) {
        entry = HostScriptTableEntry(machine, machine->side->publics, index).address;
    } else {
        return HOST_SCRIPT_ERR_INDEX;
    }
    if (entry < 0) {
        return HOST_SCRIPT_ERR_INDEX;
    }
    if (machine->runDepth >= HOST_SCRIPT_MAX_RUN_DEPTH) {
        return HOST_SCRIPT_ERR_GENERAL;
    }

    // Everything of an outer run that this run may change.
    const int32_t savedStk = machine->stk;
    const int32_t savedHea = machine->hea;
    const int32_t savedFrm = machine->frm;
    const int32_t savedPri = machine->pri;
    const int32_t savedAlt = machine->alt;
    const int32_t savedCip = machine->cip;
    const int32_t savedError = machine->pendingError;

    int32_t error;
    int32_t value = 0;
    // The run starts with no arguments and returns to address 0, whose
    // instruction ends it.
    if (static_cast<int64_t>(machine->stk) - 8 <
        static_cast<int64_t>(machine->hea) + HOST_SCRIPT_STACK_MARGIN) {
        error = HOST_SCRIPT_ERR_STACKERR;
    } else {
        machine->stk -= 4;
        HostScriptWriteCell(machine->base + machine->dat + machine->stk, 0);
        machine->stk -= 4;
        HostScriptWriteCell(machine->base + machine->dat + machine->stk, 0);
        ++machine->runDepth;
        error = Execute(machine, entry, &value);
        --machine->runDepth;
    }

    machine->stk = savedStk;
    machine->hea = savedHea;
    machine->frm = savedFrm;
    machine->pri = savedPri;
    machine->alt = savedAlt;
    machine->cip = savedCip;
    machine->pendingError = savedError;
    if (result != nullptr && error == HOST_SCRIPT_ERR_NONE) {
        *result = value;
    }
    return error;
}

void HostScriptSetRunLimit(HostScriptMachine* machine, uint64_t limit) {
    if (machine != nullptr) {
        machine->runLimit = limit;
    }
}

void HostScriptRaiseError(HostScriptMachine* machine, int32_t error) {
    if (machine != nullptr && machine->runDepth > 0) {
        machine->pendingError = error;
    }
}
