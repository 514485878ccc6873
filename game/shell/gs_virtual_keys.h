// The virtual-key codes the game reads by name (the engine's keyboard
// polls them among its 101 keys).
#pragma once

#include <cstdint>

constexpr uint32_t GS_VK_SPACE = 0x20;
constexpr uint32_t GS_VK_LEFT = 0x25;
constexpr uint32_t GS_VK_UP = 0x26;
constexpr uint32_t GS_VK_RIGHT = 0x27;
constexpr uint32_t GS_VK_DOWN = 0x28;
constexpr uint32_t GS_VK_A = 0x41;
constexpr uint32_t GS_VK_D = 0x44;
constexpr uint32_t GS_VK_S = 0x53;
constexpr uint32_t GS_VK_W = 0x57;
