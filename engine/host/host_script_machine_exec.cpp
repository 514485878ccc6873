// The interpreter.
//
// Registers live in locals while the script runs and are written back to the
// machine record before a native is called, so that the native sees the
// current stack and heap and may run another public of the same machine; the
// nested run pushes below the caller's stack and puts everything back when it
// ends. Static operands were checked by the preparation pass; what the
// script computes at run time (addresses, return targets, native numbers) is
// checked here, each data access through HostScriptRangeValid.
#include "engine/host/host_script_machine_local.h"
#include "engine/host/host_script_opcodes.h"

namespace {

struct Floored {
    int32_t quotient;
    int32_t remainder;
};

// Division rounding towards minus infinity; the remainder takes the sign of
// the divisor. The one overflowing case wraps as the hardware does.
Floored FlooredDivide(int32_t dividend, int32_t divisor)
{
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

inline int32_t Add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t Sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t Mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

class Run {
public:
    explicit Run(HostScriptMachine* m)
        : m_(m),
          code_(m->base + m->cod),
          data_(m->base + m->dat),
          codeSize_(m->codeSize),
          stp_(m->stp),
          hlw_(m->hlw),
          hea_(m->hea),
          stk_(m->stk),
          frm_(m->frm)
    {
    }

    // Runs from `entry` until a halt; returns the halt code or an error.
    int32_t Execute(int32_t entry, int32_t* result);

private:
    bool Valid(int32_t address, uint32_t bytes) const
    {
        return HostScriptRangeValid(address, bytes, hea_, stk_, stp_);
    }
    bool Load(int32_t address, int32_t& value) const
    {
        if (!Valid(address, 4)) {
            return false;
        }
        value = HostScriptReadCell(data_ + address);
        return true;
    }
    bool Store(int32_t address, int32_t value)
    {
        if (!Valid(address, 4)) {
            return false;
        }
        HostScriptWriteCell(data_ + address, value);
        return true;
    }
    int32_t Push(int32_t value)
    {
        if (static_cast<int64_t>(stk_) - 4 < static_cast<int64_t>(hea_) + HOST_SCRIPT_STACK_MARGIN) {
            return HOST_SCRIPT_ERR_STACKERR;
        }
        stk_ -= 4;
        HostScriptWriteCell(data_ + stk_, value);
        return HOST_SCRIPT_ERR_NONE;
    }
    int32_t Pop(int32_t& value)
    {
        if (stk_ < 0 || static_cast<int64_t>(stk_) + 4 > stp_) {
            return HOST_SCRIPT_ERR_STACKLOW;
        }
        value = HostScriptReadCell(data_ + stk_);
        stk_ += 4;
        return HOST_SCRIPT_ERR_NONE;
    }
    int32_t CheckStack() const
    {
        if (stk_ > stp_) {
            return HOST_SCRIPT_ERR_STACKLOW;
        }
        if (static_cast<int64_t>(stk_) < static_cast<int64_t>(hea_) + HOST_SCRIPT_STACK_MARGIN) {
            return HOST_SCRIPT_ERR_STACKERR;
        }
        return HOST_SCRIPT_ERR_NONE;
    }
    int32_t CheckHeap() const
    {
        if (hea_ < hlw_) {
            return HOST_SCRIPT_ERR_HEAPLOW;
        }
        return CheckStack();
    }
    int32_t Operand(int32_t i) const { return HostScriptReadCell(code_ + cip_ + 4 * i); }
    int32_t CallNative(int32_t index, int32_t& pri);
    int32_t Switch(int32_t table, int32_t pri) const;

    HostScriptMachine* m_;
    const uint8_t* code_;
    uint8_t* data_;
    int32_t codeSize_;
    int32_t stp_;
    int32_t hlw_;
    int32_t hea_;
    int32_t stk_;
    int32_t frm_;
    int32_t cip_ = 0; // address of the current instruction's first operand
    int32_t alt_ = 0;
    uint64_t count_ = 0;
    uint64_t limit_ = m_->runLimit != 0 ? m_->runLimit : UINT64_MAX;
};

int32_t Run::CallNative(int32_t index, int32_t& pri)
{
    if (index < 0 || index >= m_->nativeCount) {
        return HOST_SCRIPT_ERR_INDEX;
    }
    HostScriptNative native = m_->side->bound[index];
    if (native == nullptr) {
        return HOST_SCRIPT_ERR_NOTFOUND;
    }
    int32_t bytes;
    if (!Load(stk_, bytes) || bytes < 0 || (bytes & 3) != 0 ||
        bytes > HOST_SCRIPT_MAX_NATIVE_ARGS * 4 || !Valid(stk_, static_cast<uint32_t>(bytes) + 4)) {
        return HOST_SCRIPT_ERR_NATIVE;
    }
    // A copy with zeros past the arguments passed: natives read by position.
    int32_t params[HOST_SCRIPT_MAX_NATIVE_ARGS + 1] = {};
    std::memcpy(params, data_ + stk_, static_cast<size_t>(bytes) + 4);

    m_->pri = pri;
    m_->alt = alt_;
    m_->hea = hea_;
    m_->stk = stk_;
    m_->frm = frm_;
    m_->cip = cip_;
    m_->pendingError = HOST_SCRIPT_ERR_NONE;
    int32_t value = native(m_, params);
    // Whatever a nested run did, this run's registers are its own.
    m_->hea = hea_;
    m_->stk = stk_;
    m_->frm = frm_;
    int32_t error = m_->pendingError;
    m_->pendingError = HOST_SCRIPT_ERR_NONE;
    if (error != HOST_SCRIPT_ERR_NONE) {
        return error;
    }
    pri = value;
    return HOST_SCRIPT_ERR_NONE;
}

int32_t Run::Switch(int32_t table, int32_t pri) const
{
    // table: the case table instruction; operands: count, default, pairs.
    const uint8_t* t = code_ + table + 4;
    int32_t records = HostScriptReadCell(t);
    for (int32_t i = 0; i < records; ++i) {
        if (HostScriptReadCell(t + 8 + 8 * i) == pri) {
            return HostScriptReadCell(t + 12 + 8 * i);
        }
    }
    return HostScriptReadCell(t + 4);
}

int32_t Run::Execute(int32_t entry, int32_t* result)
{
    int32_t pri = m_->pri;
    int32_t error = HOST_SCRIPT_ERR_NONE;
    int32_t next = entry; // address of the next instruction
    int32_t value = 0;
    int32_t address = 0;

// Helpers for the cases below; each leaves the loop with an error code.
#define FAIL(code) do { error = (code); goto done; } while (0)
#define TRY(expr) do { int32_t e_ = (expr); if (e_ != HOST_SCRIPT_ERR_NONE) { FAIL(e_); } } while (0)
#define LOAD(addr, out) do { if (!Load((addr), (out))) { FAIL(HOST_SCRIPT_ERR_MEMACCESS); } } while (0)
#define STORE(addr, v) do { if (!Store((addr), (v))) { FAIL(HOST_SCRIPT_ERR_MEMACCESS); } } while (0)
#define JUMP_TO(target) do { next = (target); } while (0)
#define DYNAMIC_JUMP(target) \
    do { int32_t t_ = (target); \
         if (!HostScriptIsStart(m_, t_)) { FAIL(HOST_SCRIPT_ERR_MEMACCESS); } next = t_; } while (0)

    for (;;) {
        if (next >= codeSize_) {
            FAIL(HOST_SCRIPT_ERR_INVINSTR);
        }
        if (++count_ > limit_) {
            FAIL(HOST_SCRIPT_ERR_EXIT);
        }
        int32_t op = HostScriptReadCell(code_ + next);
        cip_ = next + 4;
        switch (op) {
        case HOST_OP_LOAD_PRI: LOAD(Operand(0), pri); next = cip_ + 4; break;
        case HOST_OP_LOAD_ALT: LOAD(Operand(0), alt_); next = cip_ + 4; break;
        case HOST_OP_LOAD_S_PRI: LOAD(Add(frm_, Operand(0)), pri); next = cip_ + 4; break;
        case HOST_OP_LOAD_S_ALT: LOAD(Add(frm_, Operand(0)), alt_); next = cip_ + 4; break;
        case HOST_OP_LREF_PRI: LOAD(Operand(0), address); LOAD(address, pri); next = cip_ + 4; break;
        case HOST_OP_LREF_ALT: LOAD(Operand(0), address); LOAD(address, alt_); next = cip_ + 4; break;
        case HOST_OP_LREF_S_PRI:
            LOAD(Add(frm_, Operand(0)), address); LOAD(address, pri); next = cip_ + 4; break;
        case HOST_OP_LREF_S_ALT:
            LOAD(Add(frm_, Operand(0)), address); LOAD(address, alt_); next = cip_ + 4; break;
        case HOST_OP_LOAD_I: LOAD(pri, pri); next = cip_; break;
        case HOST_OP_LODB_I: {
            int32_t bytes = Operand(0);
            if (!Valid(pri, static_cast<uint32_t>(bytes))) FAIL(HOST_SCRIPT_ERR_MEMACCESS);
            const uint8_t* p = data_ + pri;
            if (bytes == 1) {
                pri = *p;
            } else if (bytes == 2) {
                uint16_t v;
                std::memcpy(&v, p, 2);
                pri = v;
            } else {
                pri = HostScriptReadCell(p);
            }
            next = cip_ + 4;
            break;
        }
        case HOST_OP_CONST_PRI: pri = Operand(0); next = cip_ + 4; break;
        case HOST_OP_CONST_ALT: alt_ = Operand(0); next = cip_ + 4; break;
        case HOST_OP_ADDR_PRI: pri = Add(frm_, Operand(0)); next = cip_ + 4; break;
        case HOST_OP_ADDR_ALT: alt_ = Add(frm_, Operand(0)); next = cip_ + 4; break;
        case HOST_OP_STOR_PRI: STORE(Operand(0), pri); next = cip_ + 4; break;
        case HOST_OP_STOR_ALT: STORE(Operand(0), alt_); next = cip_ + 4; break;
        case HOST_OP_STOR_S_PRI: STORE(Add(frm_, Operand(0)), pri); next = cip_ + 4; break;
        case HOST_OP_STOR_S_ALT: STORE(Add(frm_, Operand(0)), alt_); next = cip_ + 4; break;
        case HOST_OP_SREF_PRI: LOAD(Operand(0), address); STORE(address, pri); next = cip_ + 4; break;
        case HOST_OP_SREF_ALT: LOAD(Operand(0), address); STORE(address, alt_); next = cip_ + 4; break;
        case HOST_OP_SREF_S_PRI:
            LOAD(Add(frm_, Operand(0)), address); STORE(address, pri); next = cip_ + 4; break;
        case HOST_OP_SREF_S_ALT:
            LOAD(Add(frm_, Operand(0)), address); STORE(address, alt_); next = cip_ + 4; break;
        case HOST_OP_STOR_I: STORE(alt_, pri); next = cip_; break;
        case HOST_OP_STRB_I: {
            int32_t bytes = Operand(0);
            if (!Valid(alt_, static_cast<uint32_t>(bytes))) FAIL(HOST_SCRIPT_ERR_MEMACCESS);
            std::memcpy(data_ + alt_, &pri, static_cast<size_t>(bytes));
            next = cip_ + 4;
            break;
        }
        case HOST_OP_LIDX: LOAD(Add(alt_, Mul(pri, 4)), pri); next = cip_; break;
        case HOST_OP_LIDX_B:
            LOAD(Add(alt_, static_cast<int32_t>(static_cast<uint32_t>(pri) << (Operand(0) & 31))), pri);
            next = cip_ + 4;
            break;
        case HOST_OP_IDXADDR: pri = Add(alt_, Mul(pri, 4)); next = cip_; break;
        case HOST_OP_IDXADDR_B:
            pri = Add(alt_, static_cast<int32_t>(static_cast<uint32_t>(pri) << (Operand(0) & 31)));
            next = cip_ + 4;
            break;
        case HOST_OP_ALIGN_PRI:
            if (Operand(0) >= 0 && Operand(0) < 4) pri ^= 4 - Operand(0);
            next = cip_ + 4;
            break;
        case HOST_OP_ALIGN_ALT:
            if (Operand(0) >= 0 && Operand(0) < 4) alt_ ^= 4 - Operand(0);
            next = cip_ + 4;
            break;
        case HOST_OP_LCTRL:
            switch (Operand(0)) {
            case 0: pri = m_->cod; break;
            case 1: pri = m_->dat; break;
            case 2: pri = hea_; break;
            case 3: pri = stp_; break;
            case 4: pri = stk_; break;
            case 5: pri = frm_; break;
            default: pri = cip_ + 4; break;
            }
            next = cip_ + 4;
            break;
        case HOST_OP_SCTRL:
            next = cip_ + 4;
            switch (Operand(0)) {
            case 2: hea_ = pri; TRY(CheckHeap()); break;
            case 4: stk_ = pri; TRY(CheckStack()); break;
            case 5: frm_ = pri; break;
            case 6: DYNAMIC_JUMP(pri); break;
            default: break;
            }
            break;
        case HOST_OP_MOVE_PRI: pri = alt_; next = cip_; break;
        case HOST_OP_MOVE_ALT: alt_ = pri; next = cip_; break;
        case HOST_OP_XCHG: std::swap(pri, alt_); next = cip_; break;
        case HOST_OP_PUSH_PRI: TRY(Push(pri)); next = cip_; break;
        case HOST_OP_PUSH_ALT: TRY(Push(alt_)); next = cip_; break;
        case HOST_OP_PUSH_R:
            for (int32_t i = 0; i < Operand(0); ++i) TRY(Push(pri));
            next = cip_ + 4;
            break;
        case HOST_OP_PUSH_C: TRY(Push(Operand(0))); next = cip_ + 4; break;
        case HOST_OP_PUSH: LOAD(Operand(0), value); TRY(Push(value)); next = cip_ + 4; break;
        case HOST_OP_PUSH_S: LOAD(Add(frm_, Operand(0)), value); TRY(Push(value)); next = cip_ + 4; break;
        case HOST_OP_POP_PRI: TRY(Pop(pri)); next = cip_; break;
        case HOST_OP_POP_ALT: TRY(Pop(alt_)); next = cip_; break;
        case HOST_OP_STACK:
            alt_ = stk_;
            stk_ = Add(stk_, Operand(0));
            TRY(CheckStack());
            next = cip_ + 4;
            break;
        case HOST_OP_HEAP:
            alt_ = hea_;
            hea_ = Add(hea_, Operand(0));
            TRY(CheckHeap());
            next = cip_ + 4;
            break;
        case HOST_OP_PROC: TRY(Push(frm_)); frm_ = stk_; next = cip_; break;
        case HOST_OP_RET:
            TRY(Pop(frm_));
            TRY(Pop(value));
            DYNAMIC_JUMP(value);
            break;
        case HOST_OP_RETN: {
            TRY(Pop(frm_));
            TRY(Pop(value));
            int32_t bytes;
            LOAD(stk_, bytes);
            if (bytes < 0 || static_cast<int64_t>(stk_) + bytes + 4 > stp_) {
                FAIL(HOST_SCRIPT_ERR_STACKLOW);
            }
            stk_ += bytes + 4;
            DYNAMIC_JUMP(value);
            break;
        }
        case HOST_OP_CALL: TRY(Push(cip_ + 4)); JUMP_TO(Operand(0)); break;
        case HOST_OP_CALL_PRI: TRY(Push(cip_)); DYNAMIC_JUMP(pri); break;
        case HOST_OP_JUMP: JUMP_TO(Operand(0)); break;
        case HOST_OP_JZER: next = pri == 0 ? Operand(0) : cip_ + 4; break;
        case HOST_OP_JNZ: next = pri != 0 ? Operand(0) : cip_ + 4; break;
        case HOST_OP_JEQ: next = pri == alt_ ? Operand(0) : cip_ + 4; break;
        case HOST_OP_JNEQ: next = pri != alt_ ? Operand(0) : cip_ + 4; break;
        case HOST_OP_JLESS:
            next = static_cast<uint32_t>(pri) < static_cast<uint32_t>(alt_) ? Operand(0) : cip_ + 4;
            break;
        case HOST_OP_JLEQ:
            next = static_cast<uint32_t>(pri) <= static_cast<uint32_t>(alt_) ? Operand(0) : cip_ + 4;
            break;
        case HOST_OP_JGRTR:
            next = static_cast<uint32_t>(pri) > static_cast<uint32_t>(alt_) ? Operand(0) : cip_ + 4;
            break;
        case HOST_OP_JGEQ:
            next = static_cast<uint32_t>(pri) >= static_cast<uint32_t>(alt_) ? Operand(0) : cip_ + 4;
            break;
        case HOST_OP_JSLESS: next = pri < alt_ ? Operand(0) : cip_ + 4; break;
        case HOST_OP_JSLEQ: next = pri <= alt_ ? Operand(0) : cip_ + 4; break;
        case HOST_OP_JSGRTR: next = pri > alt_ ? Operand(0) : cip_ + 4; break;
        case HOST_OP_JSGEQ: next = pri >= alt_ ? Operand(0) : cip_ + 4; break;
        case HOST_OP_SHL:
            pri = static_cast<int32_t>(static_cast<uint32_t>(pri) << (alt_ & 31)); next = cip_; break;
        case HOST_OP_SHR:
            pri = static_cast<int32_t>(static_cast<uint32_t>(pri) >> (alt_ & 31)); next = cip_; break;
        case HOST_OP_SSHR: pri >>= (alt_ & 31); next = cip_; break;
        case HOST_OP_SHL_C_PRI:
            pri = static_cast<int32_t>(static_cast<uint32_t>(pri) << (Operand(0) & 31));
            next = cip_ + 4;
            break;
        case HOST_OP_SHL_C_ALT:
            alt_ = static_cast<int32_t>(static_cast<uint32_t>(alt_) << (Operand(0) & 31));
            next = cip_ + 4;
            break;
        case HOST_OP_SHR_C_PRI:
            pri = static_cast<int32_t>(static_cast<uint32_t>(pri) >> (Operand(0) & 31));
            next = cip_ + 4;
            break;
        case HOST_OP_SHR_C_ALT:
            alt_ = static_cast<int32_t>(static_cast<uint32_t>(alt_) >> (Operand(0) & 31));
            next = cip_ + 4;
            break;
        case HOST_OP_SMUL:
        case HOST_OP_UMUL: pri = Mul(pri, alt_); next = cip_; break;
        case HOST_OP_SDIV:
        case HOST_OP_SDIV_ALT: {
            int32_t dividend = op == HOST_OP_SDIV ? pri : alt_;
            int32_t divisor = op == HOST_OP_SDIV ? alt_ : pri;
            if (divisor == 0) FAIL(HOST_SCRIPT_ERR_DIVIDE);
            Floored f = FlooredDivide(dividend, divisor);
            pri = f.quotient;
            alt_ = f.remainder;
            next = cip_;
            break;
        }
        case HOST_OP_UDIV:
        case HOST_OP_UDIV_ALT: {
            uint32_t dividend = static_cast<uint32_t>(op == HOST_OP_UDIV ? pri : alt_);
            uint32_t divisor = static_cast<uint32_t>(op == HOST_OP_UDIV ? alt_ : pri);
            if (divisor == 0) FAIL(HOST_SCRIPT_ERR_DIVIDE);
            pri = static_cast<int32_t>(dividend / divisor);
            alt_ = static_cast<int32_t>(dividend % divisor);
            next = cip_;
            break;
        }
        case HOST_OP_ADD: pri = Add(pri, alt_); next = cip_; break;
        case HOST_OP_SUB: pri = Sub(pri, alt_); next = cip_; break;
        case HOST_OP_SUB_ALT: pri = Sub(alt_, pri); next = cip_; break;
        case HOST_OP_AND: pri &= alt_; next = cip_; break;
        case HOST_OP_OR: pri |= alt_; next = cip_; break;
        case HOST_OP_XOR: pri ^= alt_; next = cip_; break;
        case HOST_OP_NOT: pri = pri == 0; next = cip_; break;
        case HOST_OP_NEG: pri = static_cast<int32_t>(0u - static_cast<uint32_t>(pri)); next = cip_; break;
        case HOST_OP_INVERT: pri = ~pri; next = cip_; break;
        case HOST_OP_ADD_C: pri = Add(pri, Operand(0)); next = cip_ + 4; break;
        case HOST_OP_SMUL_C: pri = Mul(pri, Operand(0)); next = cip_ + 4; break;
        case HOST_OP_ZERO_PRI: pri = 0; next = cip_; break;
        case HOST_OP_ZERO_ALT: alt_ = 0; next = cip_; break;
        case HOST_OP_ZERO: STORE(Operand(0), 0); next = cip_ + 4; break;
        case HOST_OP_ZERO_S: STORE(Add(frm_, Operand(0)), 0); next = cip_ + 4; break;
        case HOST_OP_SIGN_PRI: pri = static_cast<int8_t>(pri & 0xFF); next = cip_; break;
        case HOST_OP_SIGN_ALT: alt_ = static_cast<int8_t>(alt_ & 0xFF); next = cip_; break;
        case HOST_OP_EQ: pri = pri == alt_; next = cip_; break;
        case HOST_OP_NEQ: pri = pri != alt_; next = cip_; break;
        case HOST_OP_LESS: pri = static_cast<uint32_t>(pri) < static_cast<uint32_t>(alt_); next = cip_; break;
        case HOST_OP_LEQ: pri = static_cast<uint32_t>(pri) <= static_cast<uint32_t>(alt_); next = cip_; break;
        case HOST_OP_GRTR: pri = static_cast<uint32_t>(pri) > static_cast<uint32_t>(alt_); next = cip_; break;
        case HOST_OP_GEQ: pri = static_cast<uint32_t>(pri) >= static_cast<uint32_t>(alt_); next = cip_; break;
        case HOST_OP_SLESS: pri = pri < alt_; next = cip_; break;
        case HOST_OP_SLEQ: pri = pri <= alt_; next = cip_; break;
        case HOST_OP_SGRTR: pri = pri > alt_; next = cip_; break;
        case HOST_OP_SGEQ: pri = pri >= alt_; next = cip_; break;
        case HOST_OP_EQ_C_PRI: pri = pri == Operand(0); next = cip_ + 4; break;
        case HOST_OP_EQ_C_ALT: pri = alt_ == Operand(0); next = cip_ + 4; break;
        case HOST_OP_INC_PRI: pri = Add(pri, 1); next = cip_; break;
        case HOST_OP_INC_ALT: alt_ = Add(alt_, 1); next = cip_; break;
        case HOST_OP_INC: LOAD(Operand(0), value); STORE(Operand(0), Add(value, 1)); next = cip_ + 4; break;
        case HOST_OP_INC_S:
            address = Add(frm_, Operand(0));
            LOAD(address, value); STORE(address, Add(value, 1)); next = cip_ + 4;
            break;
        case HOST_OP_INC_I: LOAD(pri, value); STORE(pri, Add(value, 1)); next = cip_; break;
        case HOST_OP_DEC_PRI: pri = Add(pri, -1); next = cip_; break;
        case HOST_OP_DEC_ALT: alt_ = Add(alt_, -1); next = cip_; break;
        case HOST_OP_DEC: LOAD(Operand(0), value); STORE(Operand(0), Add(value, -1)); next = cip_ + 4; break;
        case HOST_OP_DEC_S:
            address = Add(frm_, Operand(0));
            LOAD(address, value); STORE(address, Add(value, -1)); next = cip_ + 4;
            break;
        case HOST_OP_DEC_I: LOAD(pri, value); STORE(pri, Add(value, -1)); next = cip_; break;
        case HOST_OP_MOVS:
        case HOST_OP_CMPS: {
            uint32_t bytes = static_cast<uint32_t>(Operand(0));
            if (!Valid(pri, bytes) || !Valid(alt_, bytes)) FAIL(HOST_SCRIPT_ERR_MEMACCESS);
            if (op == HOST_OP_MOVS) {
                std::memmove(data_ + alt_, data_ + pri, bytes);
            } else {
                // The difference of the first bytes that differ, 0 when equal.
                int32_t difference = 0;
                for (uint32_t i = 0; i < bytes && difference == 0; ++i) {
                    difference = int32_t(data_[alt_ + i]) - int32_t(data_[pri + i]);
                }
                pri = difference;
            }
            next = cip_ + 4;
            break;
        }
        case HOST_OP_FILL: {
            uint32_t bytes = static_cast<uint32_t>(Operand(0));
            if (!Valid(alt_, bytes)) FAIL(HOST_SCRIPT_ERR_MEMACCESS);
            for (uint32_t i = 0; i < bytes; i += 4) HostScriptWriteCell(data_ + alt_ + i, pri);
            next = cip_ + 4;
            break;
        }
        case HOST_OP_HALT:
            error = Operand(0);
            goto done;
        case HOST_OP_BOUNDS:
            if (static_cast<uint32_t>(pri) > static_cast<uint32_t>(Operand(0))) FAIL(HOST_SCRIPT_ERR_BOUNDS);
            next = cip_ + 4;
            break;
        case HOST_OP_SYSREQ_PRI: TRY(CallNative(pri, pri)); next = cip_; break;
        case HOST_OP_SYSREQ_C: TRY(CallNative(Operand(0), pri)); next = cip_ + 4; break;
        case HOST_OP_SYSREQ_N: {
            int32_t bytes = Operand(1);
            TRY(Push(bytes));
            TRY(CallNative(Operand(0), pri));
            stk_ = Add(stk_, bytes + 4);
            TRY(CheckStack());
            next = cip_ + 8;
            break;
        }
        case HOST_OP_LINE:
        case HOST_OP_SRANGE: next = cip_ + 8; break;
        case HOST_OP_SYMTAG: next = cip_ + 4; break;
        case HOST_OP_JUMP_PRI: DYNAMIC_JUMP(pri); break;
        case HOST_OP_SWITCH: JUMP_TO(Switch(Operand(0), pri)); break;
        case HOST_OP_SWAP_PRI:
            LOAD(stk_, value); STORE(stk_, pri); pri = value; next = cip_;
            break;
        case HOST_OP_SWAP_ALT:
            LOAD(stk_, value); STORE(stk_, alt_); alt_ = value; next = cip_;
            break;
        case HOST_OP_PUSH_ADR: TRY(Push(Add(frm_, Operand(0)))); next = cip_ + 4; break;
        case HOST_OP_NOP:
        case HOST_OP_BREAK: next = cip_; break;
        case HOST_OP_PUSH2_C: case HOST_OP_PUSH3_C: case HOST_OP_PUSH4_C: case HOST_OP_PUSH5_C: {
            int32_t n = 2 + (op - HOST_OP_PUSH2_C) / 4;
            for (int32_t i = 0; i < n; ++i) TRY(Push(Operand(i)));
            next = cip_ + 4 * n;
            break;
        }
        case HOST_OP_PUSH2: case HOST_OP_PUSH3: case HOST_OP_PUSH4: case HOST_OP_PUSH5: {
            int32_t n = 2 + (op - HOST_OP_PUSH2) / 4;
            for (int32_t i = 0; i < n; ++i) { LOAD(Operand(i), value); TRY(Push(value)); }
            next = cip_ + 4 * n;
            break;
        }
        case HOST_OP_PUSH2_S: case HOST_OP_PUSH3_S: case HOST_OP_PUSH4_S: case HOST_OP_PUSH5_S: {
            int32_t n = 2 + (op - HOST_OP_PUSH2_S) / 4;
            for (int32_t i = 0; i < n; ++i) { LOAD(Add(frm_, Operand(i)), value); TRY(Push(value)); }
            next = cip_ + 4 * n;
            break;
        }
        case HOST_OP_PUSH2_ADR: case HOST_OP_PUSH3_ADR: case HOST_OP_PUSH4_ADR: case HOST_OP_PUSH5_ADR: {
            int32_t n = 2 + (op - HOST_OP_PUSH2_ADR) / 4;
            for (int32_t i = 0; i < n; ++i) TRY(Push(Add(frm_, Operand(i))));
            next = cip_ + 4 * n;
            break;
        }
        case HOST_OP_LOAD_BOTH: LOAD(Operand(0), pri); LOAD(Operand(1), alt_); next = cip_ + 8; break;
        case HOST_OP_LOAD_S_BOTH:
            LOAD(Add(frm_, Operand(0)), pri); LOAD(Add(frm_, Operand(1)), alt_); next = cip_ + 8;
            break;
        case HOST_OP_CONST: STORE(Operand(0), Operand(1)); next = cip_ + 8; break;
        case HOST_OP_CONST_S: STORE(Add(frm_, Operand(0)), Operand(1)); next = cip_ + 8; break;
        default:
            // The case table is data; the preparation pass refused the rest.
            FAIL(HOST_SCRIPT_ERR_INVINSTR);
        }
    }
#undef FAIL
#undef TRY
#undef LOAD
#undef STORE
#undef JUMP_TO
#undef DYNAMIC_JUMP

done:
    m_->instructions += count_;
    if (result != nullptr) {
        *result = pri;
    }
    return error;
}

} // namespace

int32_t HostScriptExec(HostScriptMachine* machine, int32_t* result, int32_t index)
{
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
        Run run(machine);
        error = run.Execute(entry, &value);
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

void HostScriptSetRunLimit(HostScriptMachine* machine, uint64_t limit)
{
    if (machine != nullptr) {
        machine->runLimit = limit;
    }
}

void HostScriptRaiseError(HostScriptMachine* machine, int32_t error)
{
    if (machine != nullptr && machine->runDepth > 0) {
        machine->pendingError = error;
    }
}
