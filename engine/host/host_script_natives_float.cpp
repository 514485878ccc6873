// The kit's float natives. A float travels in a cell as the bits of an IEEE
// single; transcendental functions are computed in double and rounded once.
#include "engine/host/host_script_machine_local.h"

#include <charconv>
#include <cmath>

namespace {

float F(int32_t cell) {
    return std::bit_cast<float>(cell);
}

int32_t C(float value) {
    return std::bit_cast<int32_t>(value);
}

int32_t C(double value) {
    return C(static_cast<float>(value));
}

// Angle units of floatsin and its kin: 0 radians, 1 degrees, 2 grades.
double ToRadians(float value, int32_t unit) {
    constexpr double pi = 3.14159265358979323846;
    switch (unit) {
    case 1:
        return value * pi / 180.0;
    case 2:
        return value * pi / 200.0;
    default:
        return value;
    }
}

// A float to a cell as the processor's truncating conversion gives it: a
// value out of range or not a number becomes 0x80000000.
int32_t ToCell(double value) {
    if (!(value >= -2147483648.0 && value < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

int32_t Float(HostScriptMachine*, const int32_t* p) {
    return C(static_cast<float>(p[1]));
}
int32_t FloatMul(HostScriptMachine*, const int32_t* p) {
    return C(F(p[1]) * F(p[2]));
}
int32_t FloatDiv(HostScriptMachine*, const int32_t* p) {
    return C(F(p[1]) / F(p[2]));
}
int32_t FloatAdd(HostScriptMachine*, const int32_t* p) {
    return C(F(p[1]) + F(p[2]));
}
int32_t FloatSub(HostScriptMachine*, const int32_t* p) {
    return C(F(p[1]) - F(p[2]));
}
int32_t FloatFract(HostScriptMachine*, const int32_t* p) {
    return C(F(p[1]) - std::floor(F(p[1])));
}
int32_t FloatSqroot(HostScriptMachine*, const int32_t* p) {
    return C(std::sqrt(F(p[1])));
}
int32_t FloatPower(HostScriptMachine*, const int32_t* p) {
    return C(std::pow(double(F(p[1])), double(F(p[2]))));
}
int32_t FloatSin(HostScriptMachine*, const int32_t* p) {
    return C(std::sin(ToRadians(F(p[1]), p[2])));
}
int32_t FloatCos(HostScriptMachine*, const int32_t* p) {
    return C(std::cos(ToRadians(F(p[1]), p[2])));
}
int32_t FloatTan(HostScriptMachine*, const int32_t* p) {
    return C(std::tan(ToRadians(F(p[1]), p[2])));
}
int32_t FloatAbs(HostScriptMachine*, const int32_t* p) {
    return C(std::fabs(F(p[1])));
}

int32_t FloatLog(HostScriptMachine*, const int32_t* p) {
    double value = F(p[1]);
    double base = F(p[2]);
    if (base == 10.0) {
        return C(std::log10(value));
    }
    return C(std::log(value) / std::log(base));
}

// Methods: 0 to nearest (halves up), 1 down, 2 up, 3 towards zero.
int32_t FloatRound(HostScriptMachine*, const int32_t* p) {
    double value = F(p[1]);
    switch (p[2]) {
    case 1:
        return ToCell(std::floor(value));
    case 2:
        return ToCell(std::ceil(value));
    case 3:
        return ToCell(std::trunc(value));
    default:
        return ToCell(std::floor(value + 0.5));
    }
}

int32_t FloatCmp(HostScriptMachine*, const int32_t* p) {
    float a = F(p[1]);
    float b = F(p[2]);
    return a == b ? 0 : (a > b ? 1 : -1);
}

// The longest prefix of the text that reads as a decimal number; 0 if none.
int32_t FloatStr(HostScriptMachine* m, const int32_t* p) {
    std::string text;
    if (!HostScriptTextArg(m, p[1], text)) {
        return C(0.0f);
    }
    const char* first = text.c_str();
    const char* last = first + text.size();
    while (first < last && (*first == ' ' || *first == '\t')) {
        ++first;
    }
    if (first < last && *first == '+') {
        ++first;
    }
    float value = 0.0f;
    std::from_chars(first, last, value, std::chars_format::general);
    return C(value);
}

const HostScriptNativeInfo kFloatNatives[] = {
    {"float", Float},           {"floatstr", FloatStr},
    {"floatmul", FloatMul},     {"floatdiv", FloatDiv},
    {"floatadd", FloatAdd},     {"floatsub", FloatSub},
    {"floatfract", FloatFract}, {"floatround", FloatRound},
    {"floatcmp", FloatCmp},     {"floatsqroot", FloatSqroot},
    {"floatpower", FloatPower}, {"floatlog", FloatLog},
    {"floatsin", FloatSin},     {"floatcos", FloatCos},
    {"floattan", FloatTan},     {"floatabs", FloatAbs},
    {nullptr, nullptr},
};
static_assert(sizeof(kFloatNatives) / sizeof(kFloatNatives[0]) == 16 + 1);

} // namespace

int32_t HostScriptRegisterFloatNatives(HostScriptMachine* machine) {
    return HostScriptRegister(machine, kFloatNatives, -1);
}
