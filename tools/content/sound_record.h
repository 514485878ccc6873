// The stored form of an in-memory sound: a sound description whose sound
// bytes follow it, as a sound record holds them before preparation.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> TestSoundDescriptionBytes(const std::vector<uint8_t>& sound);
