// Natives of the sound manager.
#include "engine/platform/sc_natives_local.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_position.h"

namespace {

// Lets scripts play, stop and place sounds on channels. Channel numbers are cut to 16 bits on
// their way from a cell to the sound manager. An object handle is optional where one is taken: if
// it does not resolve, playing goes on with a null object and placing falls back to a vector.
uint16_t Channel(const ScArgs& a, uint32_t i) {
    return static_cast<uint16_t>(a.U32(i));
}

int32_t NatSnSoundManagerStop(const ScArgs& a) {
    return SnSoundManager::Stop(Channel(a, 1));
}

int32_t NatSnSoundManagerPlaySound(const ScArgs& a) {
    int32_t* channelCell = a.Ref(2);
    if (channelCell == nullptr)
        return SC_NATIVE_MISSING;
    // The manager works on this local copy, not on script memory. A cell of -1 goes in as 65535
    // and, if the manager leaves it alone, is written back as 65535.
    uint16_t channel = static_cast<uint16_t>(*channelCell);
    ObPosition* object = ScResolveObjectAs<ObPosition>(a.U32(6));
    int32_t result = SnSoundManager::PlaySound(a.U32(1), &channel, a.U32(3),
                                               static_cast<uint16_t>(a.U32(4)), a.Bool(5), object);
    // The script's memory may have moved under a nested run: look it up again.
    if (int32_t* cell = a.Ref(2))
        *cell = channel;
    return result;
}

int32_t NatSnSoundManagerSet3DPosition(const ScArgs& a) {
    // A live object wins: the vector in argument 2 is not even read then, so it may be invalid.
    if (ObPosition* object = ScResolveObjectAs<ObPosition>(a.U32(3)))
        return SnSoundManager::SetChannelObject(Channel(a, 1), object);
    MpVector3D position;
    if (!a.GetVector(2, &position))
        return SC_NATIVE_MISSING;
    return SnSoundManager::SetChannelPosition(Channel(a, 1), position);
}

int32_t NatSnSoundManagerGetSoundID(const ScArgs& a) {
    return static_cast<int32_t>(SnSoundManager::GetSoundID(Channel(a, 1)));
}

const ScNativeRow ROWS[] = {
    SC_NATIVE(SnSoundManagerStop, 1, -8995, 0, 0),
    SC_NATIVE(SnSoundManagerPlaySound, 6, SC_NATIVE_MISSING, 0, 0),
    SC_NATIVE(SnSoundManagerSet3DPosition, 3, SC_NATIVE_MISSING, 0, 0),
    SC_NATIVE(SnSoundManagerGetSoundID, 1, -1, 0, 0),
};

} // namespace

SC_NATIVE_GROUP(ScSoundNatives, ROWS)
