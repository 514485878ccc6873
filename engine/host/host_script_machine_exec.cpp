// The interpreter.
//
// The code runs from the stream HostScriptTranslate made at set-up: one slot
// per instruction kept, holding the address of its handler (direct
// threading: labels as values, a GCC and Clang extension), its operands
// decoded and the distance in bytes to the slot of a static jump or call
// target, then a closing slot that ends a run falling off the code. A
// dispatch is one load and one indirect jump, with no check of the code's
// end or of the instruction number; each handler dispatches the next slot
// itself, so every handler has an indirect jump of its own to predict.
// Control that enters at a code address computed at run time (returns,
// indirect jumps and calls, SCTRL 6, switch targets) is checked against the
// instruction map, which holds the slot of every instruction start and -1
// elsewhere.
//
// Registers: pri, alt, frm, stk, hea, the slot running, the data pointer and
// the instruction count are locals that live in processor registers. What a
// run reads rarely (the code, the stack top, the limit, the map) sits in a
// record in memory reached through one pointer. No register is live across
// a call: before a native runs the registers are written to the machine
// record, where the native and a nested run see them, and read back after
// it, so the compiler needs no call-preserved register for them and keeps
// them out of stack slots in the handlers. (A tail-calling interpreter, one
// function per handler, needs guaranteed tail calls, which the GCC this
// project builds with does not give; one function with labels does.)
//
// Checks: static operands were checked by the preparation pass, and a
// constant data address that lies below the heap's start is checked once at
// translation (the heap never shrinks below its start, so such a cell is
// always valid) and runs in a handler without a check. Frame and stack
// accesses compare against the stack first, then fall back to the whole
// rule; computed addresses and native buffers go through the whole rule
// (HostScriptRangeValid). While the script runs, hlw <= hea, hea + the stack
// margin <= stk <= stp hold after every handler (each change of stk or hea
// is checked before the next dispatch), so a push compares stk - hea alone.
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

// What a run reads rarely, in memory.
struct Run {
    HostScriptMachine* m;
    uint8_t* data;
    const uint8_t* code;
    const HostScriptSlot* stream;
    const int32_t* slotOf;
    int32_t codeSize;
    int32_t stp;
    // stp - 4, the last cell of the stack: stp is at least 72 in a run (its
    // entry pushes two cells above the stack margin), so this is positive.
    int32_t topCell;
    uint64_t limit;
    const HostScriptNative* bound;
    // The native argument cells of this run depth and the count of them
    // the last call wrote; null until the run's first native call.
    int32_t* args;
    int32_t* argsUsed;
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

// Calls native `index` with the argument block at the stack pointer. The
// run's registers are in the machine record (the native sees them there);
// on return the record holds the run's own registers again, pri the
// native's value unless it failed. Returns the error that ends the run, 0
// when none. `pushedBytes` is the argument byte count the caller pushed as
// a constant checked at translation (the index was checked by the
// preparation pass then too), or -1 to check both here.
[[gnu::noinline]] int32_t CallNative(Run* run, int32_t index, int32_t cip, int32_t pushedBytes) {
    HostScriptMachine* const m = run->m;
    if (pushedBytes < 0 && (index < 0 || index >= m->nativeCount)) {
        return HOST_SCRIPT_ERR_INDEX;
    }
    HostScriptNative native = run->bound[index];
    if (native == nullptr) {
        return HOST_SCRIPT_ERR_NOTFOUND;
    }
    const int32_t pri = m->pri;
    const int32_t alt = m->alt;
    const int32_t hea = m->hea;
    const int32_t stk = m->stk;
    const int32_t frm = m->frm;
    const uint8_t* const from = run->data + stk;
    int32_t bytes = pushedBytes;
    if (bytes < 0) {
        if (!HostScriptRangeValid(stk, 4, hea, stk, run->stp)) {
            return HOST_SCRIPT_ERR_NATIVE;
        }
        bytes = HostScriptReadCell(from);
        if (bytes < 0 || (bytes & 3) != 0 || bytes > HOST_SCRIPT_MAX_NATIVE_ARGS * 4) {
            return HOST_SCRIPT_ERR_NATIVE;
        }
    }
    if (!HostScriptRangeValid(stk, static_cast<uint32_t>(bytes) + 4, hea, stk, run->stp)) {
        return HOST_SCRIPT_ERR_NATIVE;
    }
    // A copy with zeros past the arguments passed: natives read by position.
    // Each run depth keeps its own cells (a nested run's natives leave the
    // outer native's as they were); only the cells a longer earlier call
    // left behind are cleared.
    if (run->args == nullptr) {
        const int32_t depth = m->runDepth - 1;
        HostVector<int32_t>& params = m->side->nativeArgs[depth];
        if (params.empty()) {
            try {
                params.assign(HOST_SCRIPT_NATIVE_ARG_CELLS, 0);
            } catch (const std::bad_alloc&) {
                return HOST_SCRIPT_ERR_MEMORY;
            }
        }
        run->args = params.data();
        run->argsUsed = &m->side->nativeArgsUsed[depth];
    }
    int32_t* const args = run->args;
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
    int32_t& used = *run->argsUsed;
    if (used > cells) {
        if (used - cells <= 4) {
            // Within the slack cells past the last argument.
            args[cells] = 0;
            args[cells + 1] = 0;
            args[cells + 2] = 0;
            args[cells + 3] = 0;
        } else {
            ClearCells(args + cells, used - cells);
        }
    }
    used = cells;

    m->cip = cip;
    m->pendingError = HOST_SCRIPT_ERR_NONE;
    const int32_t value = native(m, args);
    // Whatever a nested run did, this run's registers are its own.
    m->alt = alt;
    m->hea = hea;
    m->stk = stk;
    m->frm = frm;
    const int32_t error = m->pendingError;
    m->pendingError = HOST_SCRIPT_ERR_NONE;
    m->pri = error == HOST_SCRIPT_ERR_NONE ? value : pri;
    return error;
}

// Runs from code address `entry` (an instruction start). With a null
// machine it only hands out its handler table, for the translation. Never
// inlined or cloned: the slots hold addresses of this one copy's labels
// (Clang has no cloning attribute and does not clone such a function).
#if defined(__clang__)
#define HOST_SCRIPT_ONE_COPY [[gnu::noinline]]
#else
#define HOST_SCRIPT_ONE_COPY [[gnu::noinline, gnu::noclone]]
#endif
HOST_SCRIPT_ONE_COPY int32_t Execute(HostScriptMachine* m, int32_t entry, int32_t* result,
                                     void* const** handlers) {
    // Handlers by instruction number; numbers the preparation pass refuses
    // (and the case table, which is data) lead to L_INVALID.
    static void* const kHandlers[] = {
        &&L_INVALID,
        &&L_LOAD_PRI,
        &&L_LOAD_ALT,
        &&L_LOAD_S_PRI,
        &&L_LOAD_S_ALT,
        &&L_LREF_PRI,
        &&L_LREF_ALT,
        &&L_LREF_S_PRI,
        &&L_LREF_S_ALT,
        &&L_LOAD_I,
        &&L_LODB_I,
        &&L_CONST_PRI,
        &&L_CONST_ALT,
        &&L_ADDR_PRI,
        &&L_ADDR_ALT,
        &&L_STOR_PRI,
        &&L_STOR_ALT,
        &&L_STOR_S_PRI,
        &&L_STOR_S_ALT,
        &&L_SREF_PRI,
        &&L_SREF_ALT,
        &&L_SREF_S_PRI,
        &&L_SREF_S_ALT,
        &&L_STOR_I,
        &&L_STRB_I,
        &&L_LIDX,
        &&L_LIDX_B,
        &&L_IDXADDR,
        &&L_IDXADDR_B,
        &&L_ALIGN_PRI,
        &&L_ALIGN_ALT,
        &&L_LCTRL,
        &&L_SCTRL,
        &&L_MOVE_PRI,
        &&L_MOVE_ALT,
        &&L_XCHG,
        &&L_PUSH_PRI,
        &&L_PUSH_ALT,
        &&L_PUSH_R,
        &&L_PUSH_C,
        &&L_PUSH,
        &&L_PUSH_S,
        &&L_POP_PRI,
        &&L_POP_ALT,
        &&L_STACK,
        &&L_HEAP,
        &&L_PROC,
        &&L_RET,
        &&L_RETN,
        &&L_CALL,
        &&L_CALL_PRI,
        &&L_JUMP,
        &&L_INVALID,
        &&L_JZER,
        &&L_JNZ,
        &&L_JEQ,
        &&L_JNEQ,
        &&L_JLESS,
        &&L_JLEQ,
        &&L_JGRTR,
        &&L_JGEQ,
        &&L_JSLESS,
        &&L_JSLEQ,
        &&L_JSGRTR,
        &&L_JSGEQ,
        &&L_SHL,
        &&L_SHR,
        &&L_SSHR,
        &&L_SHL_C_PRI,
        &&L_SHL_C_ALT,
        &&L_SHR_C_PRI,
        &&L_SHR_C_ALT,
        &&L_SMUL,
        &&L_SDIV,
        &&L_SDIV_ALT,
        &&L_UMUL,
        &&L_UDIV,
        &&L_UDIV_ALT,
        &&L_ADD,
        &&L_SUB,
        &&L_SUB_ALT,
        &&L_AND,
        &&L_OR,
        &&L_XOR,
        &&L_NOT,
        &&L_NEG,
        &&L_INVERT,
        &&L_ADD_C,
        &&L_SMUL_C,
        &&L_ZERO_PRI,
        &&L_ZERO_ALT,
        &&L_ZERO,
        &&L_ZERO_S,
        &&L_SIGN_PRI,
        &&L_SIGN_ALT,
        &&L_EQ,
        &&L_NEQ,
        &&L_LESS,
        &&L_LEQ,
        &&L_GRTR,
        &&L_GEQ,
        &&L_SLESS,
        &&L_SLEQ,
        &&L_SGRTR,
        &&L_SGEQ,
        &&L_EQ_C_PRI,
        &&L_EQ_C_ALT,
        &&L_INC_PRI,
        &&L_INC_ALT,
        &&L_INC,
        &&L_INC_S,
        &&L_INC_I,
        &&L_DEC_PRI,
        &&L_DEC_ALT,
        &&L_DEC,
        &&L_DEC_S,
        &&L_DEC_I,
        &&L_MOVS,
        &&L_CMPS,
        &&L_FILL,
        &&L_HALT,
        &&L_BOUNDS,
        &&L_SYSREQ_PRI,
        &&L_SYSREQ_C,
        &&L_INVALID,
        &&L_LINE,
        &&L_INVALID,
        &&L_SRANGE,
        &&L_JUMP_PRI,
        &&L_SWITCH,
        &&L_INVALID,
        &&L_SWAP_PRI,
        &&L_SWAP_ALT,
        &&L_PUSH_ADR,
        &&L_NOP,
        &&L_SYSREQ_N,
        &&L_SYMTAG,
        &&L_BREAK,
        &&L_PUSH2_C,
        &&L_PUSH2,
        &&L_PUSH2_S,
        &&L_PUSH2_ADR,
        &&L_PUSH3_C,
        &&L_PUSH3,
        &&L_PUSH3_S,
        &&L_PUSH3_ADR,
        &&L_PUSH4_C,
        &&L_PUSH4,
        &&L_PUSH4_S,
        &&L_PUSH4_ADR,
        &&L_PUSH5_C,
        &&L_PUSH5,
        &&L_PUSH5_S,
        &&L_PUSH5_ADR,
        &&L_LOAD_BOTH,
        &&L_LOAD_S_BOTH,
        &&L_CONST,
        &&L_CONST_S,
        &&L_INVALID,
        &&L_INVALID,
        &&L_FUSED_NATIVE,
        &&L_FUSED_JEQ,
        &&L_FUSED_JNEQ,
        &&L_FUSED_JSLESS,
        &&L_FUSED_JSLEQ,
        &&L_FUSED_JSGRTR,
        &&L_FUSED_JSGEQ,
        &&L_FUSED_INDEX_LOAD,
        &&L_FUSED_INDEX_ADDRESS,
        &&L_FUSED_LOAD_S_BOTH,
        &&L_FUSED_LOCALS_JEQ,
        &&L_FUSED_LOCALS_JNEQ,
        &&L_FUSED_LOCALS_JSLESS,
        &&L_FUSED_LOCALS_JSLEQ,
        &&L_FUSED_LOCALS_JSGRTR,
        &&L_FUSED_LOCALS_JSGEQ,
        &&L_FUSED_CONST_INDEX_LOAD,
        &&L_FUSED_CONST_INDEX_ADDRESS,
        &&L_FUSED_ADDR_INDEX_LOAD,
        &&L_FUSED_ADDR_INDEX_ADDRESS,
        &&L_FUSED_INC_JEQ,
        &&L_FUSED_INC_JNEQ,
        &&L_FUSED_INC_JSLESS,
        &&L_FUSED_INC_JSLEQ,
        &&L_FUSED_INC_JSGRTR,
        &&L_FUSED_INC_JSGEQ,
        &&L_FUSED_STORE_CONSTANT,
        &&L_DATA_LOAD_PRI,
        &&L_DATA_LOAD_ALT,
        &&L_DATA_STOR_PRI,
        &&L_DATA_STOR_ALT,
        &&L_DATA_INC,
        &&L_DATA_DEC,
        &&L_DATA_ZERO,
        &&L_DATA_PUSH,
        &&L_DATA_CONST,
    };
    static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == HOST_OP_FUSED_COUNT,
                  "a handler for every instruction number");
    if (m == nullptr) {
        *handlers = kHandlers;
        return HOST_SCRIPT_ERR_NONE;
    }
    Run run;
    run.m = m;
    run.data = m->base + m->dat;
    run.code = m->base + m->cod;
    run.stream = m->side->stream.data();
    run.slotOf = m->side->slotOf.data();
    run.codeSize = m->codeSize;
    run.stp = m->stp;
    run.topCell = m->stp - 4;
    run.limit = m->runLimit != 0 ? m->runLimit : UINT64_MAX;
    run.bound = m->side->bound.data();
    run.args = nullptr;
    run.argsUsed = nullptr;

    uint8_t* data = run.data;
    int32_t pri = m->pri;
    int32_t alt = 0;
    int32_t hea = m->hea;
    int32_t stk = m->stk;
    int32_t frm = m->frm;
    uint64_t count = 0;
    int32_t error = HOST_SCRIPT_ERR_NONE;
    int32_t value = 0;
    int32_t address = 0;
    const HostScriptSlot* s = run.stream + run.slotOf[entry >> 2]; // an instruction start
    if (hea < m->hlw) {
        // Not reachable through the interface; the unchecked data cells rely on it.
        error = HOST_SCRIPT_ERR_HEAPLOW;
        goto done;
    }

// Helpers for the handlers; each failure leaves the run with an error code.
#define FAIL(code)                                                                                 \
    do {                                                                                           \
        error = (code);                                                                            \
        goto done;                                                                                 \
    } while (0)
#define VALID(addr, bytes) HostScriptRangeValid((addr), (bytes), hea, stk, run.stp)
    // A frame or stack cell: within the stack, or else anywhere valid.
#define LOCAL_VALID(addr) (((addr) >= stk && (addr) <= run.topCell) || VALID((addr), 4))
#define LOAD(addr, out)                                                                            \
    do {                                                                                           \
        const int32_t a_ = (addr);                                                                 \
        if (!VALID(a_, 4))                                                                         \
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);                                                       \
        (out) = HostScriptReadCell(data + a_);                                                     \
    } while (0)
#define STORE(addr, v)                                                                             \
    do {                                                                                           \
        const int32_t a_ = (addr);                                                                 \
        if (!VALID(a_, 4))                                                                         \
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);                                                       \
        HostScriptWriteCell(data + a_, (v));                                                       \
    } while (0)
#define LOAD_LOCAL(offset, out)                                                                    \
    do {                                                                                           \
        const int32_t a_ = Add(frm, (offset));                                                     \
        if (!LOCAL_VALID(a_))                                                                      \
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);                                                       \
        (out) = HostScriptReadCell(data + a_);                                                     \
    } while (0)
#define STORE_LOCAL(offset, v)                                                                     \
    do {                                                                                           \
        const int32_t a_ = Add(frm, (offset));                                                     \
        if (!LOCAL_VALID(a_))                                                                      \
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);                                                       \
        HostScriptWriteCell(data + a_, (v));                                                       \
    } while (0)
    // A constant address below the heap's start, checked at translation.
#define DATA(addr) (data + (addr))
#define PUSH(v)                                                                                    \
    do {                                                                                           \
        const int32_t v_ = (v);                                                                    \
        if (stk - hea < HOST_SCRIPT_STACK_MARGIN + 4)                                              \
            FAIL(HOST_SCRIPT_ERR_STACKERR);                                                        \
        stk -= 4;                                                                                  \
        HostScriptWriteCell(data + stk, v_);                                                       \
    } while (0)
#define POP(out)                                                                                   \
    do {                                                                                           \
        if (static_cast<uint32_t>(stk) > static_cast<uint32_t>(run.topCell))                       \
            FAIL(HOST_SCRIPT_ERR_STACKLOW);                                                        \
        (out) = HostScriptReadCell(data + stk);                                                    \
        stk += 4;                                                                                  \
    } while (0)
#define CHECK_STACK()                                                                              \
    do {                                                                                           \
        if (stk > run.stp)                                                                         \
            FAIL(HOST_SCRIPT_ERR_STACKLOW);                                                        \
        if (static_cast<int64_t>(stk) < static_cast<int64_t>(hea) + HOST_SCRIPT_STACK_MARGIN)      \
            FAIL(HOST_SCRIPT_ERR_STACKERR);                                                        \
    } while (0)
#define CHECK_HEAP()                                                                               \
    do {                                                                                           \
        if (hea < m->hlw)                                                                          \
            FAIL(HOST_SCRIPT_ERR_HEAPLOW);                                                         \
        CHECK_STACK();                                                                             \
    } while (0)
    // Operands past the second are read from the code.
#define OPERAND(i)                                                                                 \
    ((i) == 0 ? s->a : (i) == 1 ? s->b : HostScriptReadCell(run.code + s->at + 4 + 4 * (i)))
    // The registers go to the machine record for the native and come back;
    // bytes: the argument byte count pushed as a checked constant, or -1.
#define NATIVE(index, cip, bytes)                                                                  \
    do {                                                                                           \
        m->pri = pri;                                                                              \
        m->alt = alt;                                                                              \
        m->hea = hea;                                                                              \
        m->stk = stk;                                                                              \
        m->frm = frm;                                                                              \
        error = CallNative(&run, (index), (cip), (bytes));                                         \
        pri = m->pri;                                                                              \
        alt = m->alt;                                                                              \
        hea = m->hea;                                                                              \
        stk = m->stk;                                                                              \
        frm = m->frm;                                                                              \
        data = run.data;                                                                           \
        if (error != HOST_SCRIPT_ERR_NONE)                                                         \
            goto done;                                                                             \
    } while (0)
    // Dispatch: the next slot, a slot further on, or (where control may go
    // elsewhere) a slot that starts a stretch, counted and checked.
#define NEXT()                                                                                     \
    do {                                                                                           \
        ++s;                                                                                       \
        goto * s->handler;                                                                         \
    } while (0)
#define SKIP(n)                                                                                    \
    do {                                                                                           \
        s += (n);                                                                                  \
        goto * s->handler;                                                                         \
    } while (0)
#define ENTER(slot)                                                                                \
    do {                                                                                           \
        s = (slot);                                                                                \
        count += s->run;                                                                           \
        if (count > run.limit)                                                                     \
            FAIL(HOST_SCRIPT_ERR_EXIT);                                                            \
        goto * s->handler;                                                                         \
    } while (0)
    // The target slot of a static jump, held as a distance from the slot.
#define TARGET(slot)                                                                               \
    reinterpret_cast<const HostScriptSlot*>(reinterpret_cast<const char*>(slot) + (slot)->target)
#define BRANCH(condition) ENTER((condition) ? TARGET(s) : s + 1)
    // Control at a computed code address: an instruction start, or a fault.
#define ENTER_AT(target)                                                                           \
    do {                                                                                           \
        const int32_t t_ = (target);                                                               \
        if (static_cast<uint32_t>(t_) >= static_cast<uint32_t>(run.codeSize) || (t_ & 3) != 0)     \
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);                                                       \
        const int32_t i_ = run.slotOf[t_ >> 2];                                                    \
        if (i_ < 0)                                                                                \
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);                                                       \
        ENTER(run.stream + i_);                                                                    \
    } while (0)

    ENTER(s);
    {
    L_LOAD_PRI:
        LOAD(s->a, pri);
        NEXT();
    L_LOAD_ALT:
        LOAD(s->a, alt);
        NEXT();
    L_DATA_LOAD_PRI:
        pri = HostScriptReadCell(DATA(s->a));
        NEXT();
    L_DATA_LOAD_ALT:
        alt = HostScriptReadCell(DATA(s->a));
        NEXT();
    L_LOAD_S_PRI:
        LOAD_LOCAL(s->a, pri);
        NEXT();
    L_LOAD_S_ALT:
        LOAD_LOCAL(s->a, alt);
        NEXT();
    L_LREF_PRI:
        LOAD(s->a, address);
        LOAD(address, pri);
        NEXT();
    L_LREF_ALT:
        LOAD(s->a, address);
        LOAD(address, alt);
        NEXT();
    L_LREF_S_PRI:
        LOAD_LOCAL(s->a, address);
        LOAD(address, pri);
        NEXT();
    L_LREF_S_ALT:
        LOAD_LOCAL(s->a, address);
        LOAD(address, alt);
        NEXT();
    L_LOAD_I:
        LOAD(pri, pri);
        NEXT();
    L_LODB_I : {
        const int32_t bytes = s->a;
        if (!VALID(pri, static_cast<uint32_t>(bytes)))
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
        NEXT();
    }
    L_CONST_PRI:
        pri = s->a;
        NEXT();
    L_CONST_ALT:
        alt = s->a;
        NEXT();
    L_ADDR_PRI:
        pri = Add(frm, s->a);
        NEXT();
    L_ADDR_ALT:
        alt = Add(frm, s->a);
        NEXT();
    L_STOR_PRI:
        STORE(s->a, pri);
        NEXT();
    L_STOR_ALT:
        STORE(s->a, alt);
        NEXT();
    L_DATA_STOR_PRI:
        HostScriptWriteCell(DATA(s->a), pri);
        NEXT();
    L_DATA_STOR_ALT:
        HostScriptWriteCell(DATA(s->a), alt);
        NEXT();
    L_STOR_S_PRI:
        STORE_LOCAL(s->a, pri);
        NEXT();
    L_STOR_S_ALT:
        STORE_LOCAL(s->a, alt);
        NEXT();
    L_SREF_PRI:
        LOAD(s->a, address);
        STORE(address, pri);
        NEXT();
    L_SREF_ALT:
        LOAD(s->a, address);
        STORE(address, alt);
        NEXT();
    L_SREF_S_PRI:
        LOAD_LOCAL(s->a, address);
        STORE(address, pri);
        NEXT();
    L_SREF_S_ALT:
        LOAD_LOCAL(s->a, address);
        STORE(address, alt);
        NEXT();
    L_STOR_I:
        STORE(alt, pri);
        NEXT();
    L_STRB_I : {
        const int32_t bytes = s->a;
        if (!VALID(alt, static_cast<uint32_t>(bytes)))
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);
        std::memcpy(data + alt, &pri, static_cast<size_t>(bytes));
        NEXT();
    }
    L_LIDX:
        LOAD(Add(alt, Mul(pri, 4)), pri);
        NEXT();
    L_LIDX_B:
        LOAD(Add(alt, static_cast<int32_t>(static_cast<uint32_t>(pri) << (s->a & 31))), pri);
        NEXT();
    L_IDXADDR:
        pri = Add(alt, Mul(pri, 4));
        NEXT();
    L_IDXADDR_B:
        pri = Add(alt, static_cast<int32_t>(static_cast<uint32_t>(pri) << (s->a & 31)));
        NEXT();
    L_ALIGN_PRI:
        if (s->a >= 0 && s->a < 4)
            pri ^= 4 - s->a;
        NEXT();
    L_ALIGN_ALT:
        if (s->a >= 0 && s->a < 4)
            alt ^= 4 - s->a;
        NEXT();
    L_LCTRL : {
        const int32_t registers[] = {m->cod, m->dat, hea, run.stp, stk, frm, s->after};
        pri = registers[s->a]; // 0 to 6, checked by the preparation pass
        NEXT();
    }
    L_SCTRL:
        if (s->a == 2) {
            hea = pri;
            CHECK_HEAP();
        } else if (s->a == 4) {
            stk = pri;
            CHECK_STACK();
        } else if (s->a == 5) {
            frm = pri;
        } else if (s->a == 6) {
            ENTER_AT(pri);
        }
        ENTER(s + 1);
    L_MOVE_PRI:
        pri = alt;
        NEXT();
    L_MOVE_ALT:
        alt = pri;
        NEXT();
    L_XCHG:
        value = pri;
        pri = alt;
        alt = value;
        NEXT();
    L_PUSH_PRI:
        PUSH(pri);
        NEXT();
    L_PUSH_ALT:
        PUSH(alt);
        NEXT();
    L_PUSH_R:
        for (int32_t i = 0; i < s->a; ++i)
            PUSH(pri);
        NEXT();
    L_PUSH_C:
        PUSH(s->a);
        NEXT();
    L_PUSH:
        LOAD(s->a, value);
        PUSH(value);
        NEXT();
    L_DATA_PUSH:
        PUSH(HostScriptReadCell(DATA(s->a)));
        NEXT();
    L_PUSH_S:
        LOAD_LOCAL(s->a, value);
        PUSH(value);
        NEXT();
    L_POP_PRI:
        POP(pri);
        NEXT();
    L_POP_ALT:
        POP(alt);
        NEXT();
    L_STACK:
        alt = stk;
        stk = Add(stk, s->a);
        CHECK_STACK();
        NEXT();
    L_HEAP:
        alt = hea;
        hea = Add(hea, s->a);
        CHECK_HEAP();
        NEXT();
    L_PROC:
        PUSH(frm);
        frm = stk;
        NEXT();
    L_RET:
        POP(frm);
        POP(value);
        ENTER_AT(value);
    L_RETN : {
        POP(frm);
        POP(value);
        int32_t bytes;
        LOAD(stk, bytes);
        if (bytes < 0 || static_cast<int64_t>(stk) + bytes + 4 > run.stp)
            FAIL(HOST_SCRIPT_ERR_STACKLOW);
        stk += bytes + 4;
        ENTER_AT(value);
    }
    L_CALL:
        PUSH(s->after);
        ENTER(TARGET(s));
    L_CALL_PRI:
        PUSH(s->after);
        ENTER_AT(pri);
    L_JUMP:
        ENTER(TARGET(s));
    L_JZER:
        BRANCH(pri == 0);
    L_JNZ:
        BRANCH(pri != 0);
    L_JEQ:
        BRANCH(pri == alt);
    L_JNEQ:
        BRANCH(pri != alt);
    L_JLESS:
        BRANCH(static_cast<uint32_t>(pri) < static_cast<uint32_t>(alt));
    L_JLEQ:
        BRANCH(static_cast<uint32_t>(pri) <= static_cast<uint32_t>(alt));
    L_JGRTR:
        BRANCH(static_cast<uint32_t>(pri) > static_cast<uint32_t>(alt));
    L_JGEQ:
        BRANCH(static_cast<uint32_t>(pri) >= static_cast<uint32_t>(alt));
    L_JSLESS:
        BRANCH(pri < alt);
    L_JSLEQ:
        BRANCH(pri <= alt);
    L_JSGRTR:
        BRANCH(pri > alt);
    L_JSGEQ:
        BRANCH(pri >= alt);
    L_SHL:
        pri = static_cast<int32_t>(static_cast<uint32_t>(pri) << (alt & 31));
        NEXT();
    L_SHR:
        pri = static_cast<int32_t>(static_cast<uint32_t>(pri) >> (alt & 31));
        NEXT();
    L_SSHR:
        pri >>= (alt & 31);
        NEXT();
    L_SHL_C_PRI:
        pri = static_cast<int32_t>(static_cast<uint32_t>(pri) << (s->a & 31));
        NEXT();
    L_SHL_C_ALT:
        alt = static_cast<int32_t>(static_cast<uint32_t>(alt) << (s->a & 31));
        NEXT();
    L_SHR_C_PRI:
        pri = static_cast<int32_t>(static_cast<uint32_t>(pri) >> (s->a & 31));
        NEXT();
    L_SHR_C_ALT:
        alt = static_cast<int32_t>(static_cast<uint32_t>(alt) >> (s->a & 31));
        NEXT();
    L_SMUL:
    L_UMUL:
        pri = Mul(pri, alt);
        NEXT();
#define SIGNED_DIVIDE(label, dividend, divisor)                                                    \
    label : {                                                                                      \
        const int32_t divisor_ = (divisor);                                                        \
        if (divisor_ == 0)                                                                         \
            FAIL(HOST_SCRIPT_ERR_DIVIDE);                                                          \
        const Floored f_ = FlooredDivide((dividend), divisor_);                                    \
        pri = f_.quotient;                                                                         \
        alt = f_.remainder;                                                                        \
        NEXT();                                                                                    \
    }
#define UNSIGNED_DIVIDE(label, dividend, divisor)                                                  \
    label : {                                                                                      \
        const uint32_t dividend_ = static_cast<uint32_t>(dividend);                                \
        const uint32_t divisor_ = static_cast<uint32_t>(divisor);                                  \
        if (divisor_ == 0)                                                                         \
            FAIL(HOST_SCRIPT_ERR_DIVIDE);                                                          \
        pri = static_cast<int32_t>(dividend_ / divisor_);                                          \
        alt = static_cast<int32_t>(dividend_ % divisor_);                                          \
        NEXT();                                                                                    \
    }
        SIGNED_DIVIDE(L_SDIV, pri, alt)
        SIGNED_DIVIDE(L_SDIV_ALT, alt, pri)
        UNSIGNED_DIVIDE(L_UDIV, pri, alt)
        UNSIGNED_DIVIDE(L_UDIV_ALT, alt, pri)
#undef SIGNED_DIVIDE
#undef UNSIGNED_DIVIDE
    L_ADD:
        pri = Add(pri, alt);
        NEXT();
    L_SUB:
        pri = Sub(pri, alt);
        NEXT();
    L_SUB_ALT:
        pri = Sub(alt, pri);
        NEXT();
    L_AND:
        pri &= alt;
        NEXT();
    L_OR:
        pri |= alt;
        NEXT();
    L_XOR:
        pri ^= alt;
        NEXT();
    L_NOT:
        pri = pri == 0;
        NEXT();
    L_NEG:
        pri = static_cast<int32_t>(0u - static_cast<uint32_t>(pri));
        NEXT();
    L_INVERT:
        pri = ~pri;
        NEXT();
    L_ADD_C:
        pri = Add(pri, s->a);
        NEXT();
    L_SMUL_C:
        pri = Mul(pri, s->a);
        NEXT();
    L_ZERO_PRI:
        pri = 0;
        NEXT();
    L_ZERO_ALT:
        alt = 0;
        NEXT();
    L_ZERO:
        STORE(s->a, 0);
        NEXT();
    L_DATA_ZERO:
        HostScriptWriteCell(DATA(s->a), 0);
        NEXT();
    L_ZERO_S:
        STORE_LOCAL(s->a, 0);
        NEXT();
    L_SIGN_PRI:
        pri = static_cast<int8_t>(pri & 0xFF);
        NEXT();
    L_SIGN_ALT:
        alt = static_cast<int8_t>(alt & 0xFF);
        NEXT();
    L_EQ:
        pri = pri == alt;
        NEXT();
    L_NEQ:
        pri = pri != alt;
        NEXT();
    L_LESS:
        pri = static_cast<uint32_t>(pri) < static_cast<uint32_t>(alt);
        NEXT();
    L_LEQ:
        pri = static_cast<uint32_t>(pri) <= static_cast<uint32_t>(alt);
        NEXT();
    L_GRTR:
        pri = static_cast<uint32_t>(pri) > static_cast<uint32_t>(alt);
        NEXT();
    L_GEQ:
        pri = static_cast<uint32_t>(pri) >= static_cast<uint32_t>(alt);
        NEXT();
    L_SLESS:
        pri = pri < alt;
        NEXT();
    L_SLEQ:
        pri = pri <= alt;
        NEXT();
    L_SGRTR:
        pri = pri > alt;
        NEXT();
    L_SGEQ:
        pri = pri >= alt;
        NEXT();
    L_EQ_C_PRI:
        pri = pri == s->a;
        NEXT();
    L_EQ_C_ALT:
        pri = alt == s->a;
        NEXT();
    L_INC_PRI:
        pri = Add(pri, 1);
        NEXT();
    L_INC_ALT:
        alt = Add(alt, 1);
        NEXT();
    L_INC:
        LOAD(s->a, value);
        STORE(s->a, Add(value, 1));
        NEXT();
    L_DATA_INC:
        HostScriptWriteCell(DATA(s->a), Add(HostScriptReadCell(DATA(s->a)), 1));
        NEXT();
    L_INC_S:
        LOAD_LOCAL(s->a, value);
        STORE_LOCAL(s->a, Add(value, 1));
        NEXT();
    L_INC_I:
        LOAD(pri, value);
        STORE(pri, Add(value, 1));
        NEXT();
    L_DEC_PRI:
        pri = Add(pri, -1);
        NEXT();
    L_DEC_ALT:
        alt = Add(alt, -1);
        NEXT();
    L_DEC:
        LOAD(s->a, value);
        STORE(s->a, Add(value, -1));
        NEXT();
    L_DATA_DEC:
        HostScriptWriteCell(DATA(s->a), Add(HostScriptReadCell(DATA(s->a)), -1));
        NEXT();
    L_DEC_S:
        LOAD_LOCAL(s->a, value);
        STORE_LOCAL(s->a, Add(value, -1));
        NEXT();
    L_DEC_I:
        LOAD(pri, value);
        STORE(pri, Add(value, -1));
        NEXT();
    L_MOVS : {
        const uint32_t bytes = static_cast<uint32_t>(s->a);
        if (!VALID(pri, bytes) || !VALID(alt, bytes))
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);
        // Overlapping ranges copy as memmove does, byte by byte (no call
        // from the handlers).
        uint8_t* to = data + alt;
        const uint8_t* from = data + pri;
        if (to < from) {
            for (uint32_t i = 0; i < bytes; ++i)
                to[i] = from[i];
        } else if (to > from) {
            for (uint32_t i = bytes; i-- > 0;)
                to[i] = from[i];
        }
        NEXT();
    }
    L_CMPS : {
        const uint32_t bytes = static_cast<uint32_t>(s->a);
        if (!VALID(pri, bytes) || !VALID(alt, bytes))
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);
        // The difference of the first bytes that differ, 0 when equal.
        int32_t difference = 0;
        for (uint32_t i = 0; i < bytes && difference == 0; ++i) {
            difference = int32_t(data[alt + i]) - int32_t(data[pri + i]);
        }
        pri = difference;
        NEXT();
    }
    L_FILL : {
        const uint32_t bytes = static_cast<uint32_t>(s->a);
        if (!VALID(alt, bytes))
            FAIL(HOST_SCRIPT_ERR_MEMACCESS);
        for (uint32_t i = 0; i < bytes; i += 4)
            HostScriptWriteCell(data + alt + i, pri);
        NEXT();
    }
    L_HALT:
        error = s->a;
        goto done;
    L_BOUNDS:
        if (static_cast<uint32_t>(pri) > static_cast<uint32_t>(s->a))
            FAIL(HOST_SCRIPT_ERR_BOUNDS);
        NEXT();
    L_SYSREQ_PRI:
        NATIVE(pri, s->at + 4, -1);
        NEXT();
    L_SYSREQ_C:
        NATIVE(s->a, s->at + 4, -1);
        NEXT();
    L_SYSREQ_N : {
        const int32_t bytes = s->b;
        PUSH(bytes);
        NATIVE(s->a, s->at + 4, -1);
        stk = Add(stk, bytes + 4);
        CHECK_STACK();
        NEXT();
    }
    L_LINE:
    L_SRANGE:
    L_SYMTAG:
    L_NOP:
    L_BREAK:
        NEXT();
    L_JUMP_PRI:
        ENTER_AT(pri);
    L_SWITCH : {
        // The case table: count, default, then (value, target) pairs.
        const uint8_t* t = run.code + s->a + 4;
        const int32_t records = HostScriptReadCell(t);
        int32_t target = HostScriptReadCell(t + 4);
        for (int32_t i = 0; i < records; ++i) {
            if (HostScriptReadCell(t + 8 + 8 * i) == pri) {
                target = HostScriptReadCell(t + 12 + 8 * i);
                break;
            }
        }
        // Every target was checked to be an instruction start.
        ENTER(run.stream + run.slotOf[target >> 2]);
    }
    L_SWAP_PRI:
        LOAD(stk, value);
        STORE(stk, pri);
        pri = value;
        NEXT();
    L_SWAP_ALT:
        LOAD(stk, value);
        STORE(stk, alt);
        alt = value;
        NEXT();
    L_PUSH_ADR:
        PUSH(Add(frm, s->a));
        NEXT();
#define PUSH_MANY(n, label, pushOne)                                                               \
    label:                                                                                         \
    for (int32_t i = 0; i < (n); ++i) {                                                            \
        pushOne;                                                                                   \
    }                                                                                              \
    NEXT();
        PUSH_MANY(2, L_PUSH2_C, PUSH(OPERAND(i)))
        PUSH_MANY(3, L_PUSH3_C, PUSH(OPERAND(i)))
        PUSH_MANY(4, L_PUSH4_C, PUSH(OPERAND(i)))
        PUSH_MANY(5, L_PUSH5_C, PUSH(OPERAND(i)))
        PUSH_MANY(2, L_PUSH2, LOAD(OPERAND(i), value); PUSH(value))
        PUSH_MANY(3, L_PUSH3, LOAD(OPERAND(i), value); PUSH(value))
        PUSH_MANY(4, L_PUSH4, LOAD(OPERAND(i), value); PUSH(value))
        PUSH_MANY(5, L_PUSH5, LOAD(OPERAND(i), value); PUSH(value))
        PUSH_MANY(2, L_PUSH2_S, LOAD_LOCAL(OPERAND(i), value); PUSH(value))
        PUSH_MANY(3, L_PUSH3_S, LOAD_LOCAL(OPERAND(i), value); PUSH(value))
        PUSH_MANY(4, L_PUSH4_S, LOAD_LOCAL(OPERAND(i), value); PUSH(value))
        PUSH_MANY(5, L_PUSH5_S, LOAD_LOCAL(OPERAND(i), value); PUSH(value))
        PUSH_MANY(2, L_PUSH2_ADR, PUSH(Add(frm, OPERAND(i))))
        PUSH_MANY(3, L_PUSH3_ADR, PUSH(Add(frm, OPERAND(i))))
        PUSH_MANY(4, L_PUSH4_ADR, PUSH(Add(frm, OPERAND(i))))
        PUSH_MANY(5, L_PUSH5_ADR, PUSH(Add(frm, OPERAND(i))))
#undef PUSH_MANY
    L_LOAD_BOTH:
        LOAD(s->a, pri);
        LOAD(s->b, alt);
        NEXT();
    L_LOAD_S_BOTH:
        LOAD_LOCAL(s->a, pri);
        LOAD_LOCAL(s->b, alt);
        NEXT();
    L_CONST:
        STORE(s->a, s->b);
        NEXT();
    L_DATA_CONST:
        HostScriptWriteCell(DATA(s->a), s->b);
        NEXT();
    L_CONST_S:
        STORE_LOCAL(s->a, s->b);
        NEXT();
    L_FUSED_NATIVE:
        // push.c n; sysreq.c i; stack n + 4 as one slot; the native sees the
        // registers as at its own sysreq.c.
        PUSH(s->a);
        NATIVE(s[1].a, s[1].at + 4, s->a);
        alt = stk;
        stk = Add(stk, s[2].a);
        CHECK_STACK();
        SKIP(3);
        // load.s.pri, then alt from a constant or a local, then the branch
        // (its target held by the first slot).
#define FUSED_COMPARE_JUMP(label, loadAlt, condition)                                              \
    label:                                                                                         \
    LOAD_LOCAL(s->a, pri);                                                                         \
    loadAlt;                                                                                       \
    ENTER((condition) ? TARGET(s) : s + 3);
#define CONSTANT_ALT alt = s->b
#define LOCAL_ALT LOAD_LOCAL(s->b, alt)
        FUSED_COMPARE_JUMP(L_FUSED_JEQ, CONSTANT_ALT, pri == alt)
        FUSED_COMPARE_JUMP(L_FUSED_JNEQ, CONSTANT_ALT, pri != alt)
        FUSED_COMPARE_JUMP(L_FUSED_JSLESS, CONSTANT_ALT, pri < alt)
        FUSED_COMPARE_JUMP(L_FUSED_JSLEQ, CONSTANT_ALT, pri <= alt)
        FUSED_COMPARE_JUMP(L_FUSED_JSGRTR, CONSTANT_ALT, pri > alt)
        FUSED_COMPARE_JUMP(L_FUSED_JSGEQ, CONSTANT_ALT, pri >= alt)
        FUSED_COMPARE_JUMP(L_FUSED_LOCALS_JEQ, LOCAL_ALT, pri == alt)
        FUSED_COMPARE_JUMP(L_FUSED_LOCALS_JNEQ, LOCAL_ALT, pri != alt)
        FUSED_COMPARE_JUMP(L_FUSED_LOCALS_JSLESS, LOCAL_ALT, pri < alt)
        FUSED_COMPARE_JUMP(L_FUSED_LOCALS_JSLEQ, LOCAL_ALT, pri <= alt)
        FUSED_COMPARE_JUMP(L_FUSED_LOCALS_JSGRTR, LOCAL_ALT, pri > alt)
        FUSED_COMPARE_JUMP(L_FUSED_LOCALS_JSGEQ, LOCAL_ALT, pri >= alt)
#undef CONSTANT_ALT
#undef LOCAL_ALT
#undef FUSED_COMPARE_JUMP
        // inc.s x, then load.s.pri y (in b), const.alt c (the third slot's
        // operand) and the branch (its target held by the first slot).
#define FUSED_INCREMENT_JUMP(label, condition)                                                     \
    label:                                                                                         \
    LOAD_LOCAL(s->a, value);                                                                       \
    STORE_LOCAL(s->a, Add(value, 1));                                                              \
    LOAD_LOCAL(s->b, pri);                                                                         \
    alt = s[2].a;                                                                                  \
    ENTER((condition) ? TARGET(s) : s + 4);
        FUSED_INCREMENT_JUMP(L_FUSED_INC_JEQ, pri == alt)
        FUSED_INCREMENT_JUMP(L_FUSED_INC_JNEQ, pri != alt)
        FUSED_INCREMENT_JUMP(L_FUSED_INC_JSLESS, pri < alt)
        FUSED_INCREMENT_JUMP(L_FUSED_INC_JSLEQ, pri <= alt)
        FUSED_INCREMENT_JUMP(L_FUSED_INC_JSGRTR, pri > alt)
        FUSED_INCREMENT_JUMP(L_FUSED_INC_JSGEQ, pri >= alt)
#undef FUSED_INCREMENT_JUMP
    L_FUSED_STORE_CONSTANT:
        // move.alt; const.pri c (zero.pri: 0); stor.i
        alt = pri;
        pri = s[1].a;
        STORE(alt, pri);
        SKIP(3);
        // The array base in alt, then the index from a local (offset in b),
        // checked against its bound (the third slot's operand), then the
        // cell or its address.
#define FUSED_INDEX(label, base, access)                                                           \
    label:                                                                                         \
    alt = (base);                                                                                  \
    LOAD_LOCAL(s->b, pri);                                                                         \
    if (static_cast<uint32_t>(pri) > static_cast<uint32_t>(s[2].a))                                \
        FAIL(HOST_SCRIPT_ERR_BOUNDS);                                                              \
    access;                                                                                        \
    SKIP(4);
        FUSED_INDEX(L_FUSED_CONST_INDEX_LOAD, s->a, LOAD(Add(alt, Mul(pri, 4)), pri))
        FUSED_INDEX(L_FUSED_CONST_INDEX_ADDRESS, s->a, pri = Add(alt, Mul(pri, 4)))
        FUSED_INDEX(L_FUSED_ADDR_INDEX_LOAD, Add(frm, s->a), LOAD(Add(alt, Mul(pri, 4)), pri))
        FUSED_INDEX(L_FUSED_ADDR_INDEX_ADDRESS, Add(frm, s->a), pri = Add(alt, Mul(pri, 4)))
#undef FUSED_INDEX
    L_FUSED_INDEX_LOAD:
        LOAD_LOCAL(s->a, pri);
        if (static_cast<uint32_t>(pri) > static_cast<uint32_t>(s->b))
            FAIL(HOST_SCRIPT_ERR_BOUNDS);
        LOAD(Add(alt, Mul(pri, 4)), pri);
        SKIP(3);
    L_FUSED_INDEX_ADDRESS:
        LOAD_LOCAL(s->a, pri);
        if (static_cast<uint32_t>(pri) > static_cast<uint32_t>(s->b))
            FAIL(HOST_SCRIPT_ERR_BOUNDS);
        pri = Add(alt, Mul(pri, 4));
        SKIP(3);
    L_FUSED_LOAD_S_BOTH:
        LOAD_LOCAL(s->a, pri);
        LOAD_LOCAL(s->b, alt);
        SKIP(2);
    L_INVALID:
        // The case table is data; the preparation pass refused the rest.
        FAIL(HOST_SCRIPT_ERR_INVINSTR);
    }
#undef FAIL
#undef VALID
#undef LOCAL_VALID
#undef LOAD
#undef STORE
#undef LOAD_LOCAL
#undef STORE_LOCAL
#undef DATA
#undef PUSH
#undef POP
#undef CHECK_STACK
#undef CHECK_HEAP
#undef OPERAND
#undef NATIVE
#undef NEXT
#undef SKIP
#undef ENTER
#undef TARGET
#undef BRANCH
#undef ENTER_AT
#undef HOST_SCRIPT_ONE_COPY

done:
    m->instructions += count;
    if (result != nullptr) {
        *result = pri;
    }
    return error;
}

} // namespace

void* const* HostScriptHandlers() {
    void* const* handlers = nullptr;
    Execute(nullptr, 0, nullptr, &handlers);
    return handlers;
}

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
        error = Execute(machine, entry, &value, nullptr);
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
