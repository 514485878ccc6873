// Keys of the engagement with characters: speech blocks and the characters' games.
//
// Fixed at build time: each id is the key id of its name (UtDictKeyFromName).
#pragma once

#include "engine/util/ut_key.h"

namespace GsEngagementKeys {

constexpr UtKeyId tsSpeechBlock = UtDictKeyConst("tsSpeechBlock");
// Abbreviations are part of the key text in this group. tsDlgBDay, for example, has no tie to the
// Birthday key of the timed events, and writing the word out in full would give a new id.
constexpr UtKeyId tsDlgGreeting = UtDictKeyConst("tsDlgGreeting");
constexpr UtKeyId tsDlgBDay = UtDictKeyConst("tsDlgBDay");
constexpr UtKeyId tsDlgGrad = UtDictKeyConst("tsDlgGrad");
constexpr UtKeyId tsDlgSuperGemGreet = UtDictKeyConst("tsDlgSuperGemGreet");
constexpr UtKeyId tsDlgKioskMasteryGreet = UtDictKeyConst("tsDlgKioskMasteryGreet");
constexpr UtKeyId tsDlgGenericHelp = UtDictKeyConst("tsDlgGenericHelp");
constexpr UtKeyId tsDlgThankYou = UtDictKeyConst("tsDlgThankYou");
constexpr UtKeyId tsDlgRefuse = UtDictKeyConst("tsDlgRefuse");
constexpr UtKeyId tsDlgTaskReminder = UtDictKeyConst("tsDlgTaskReminder");
constexpr UtKeyId tsDlgMaintain = UtDictKeyConst("tsDlgMaintain");
constexpr UtKeyId tsNPCGames = UtDictKeyConst("tsNPCGames");
constexpr UtKeyId tfLocMarker = UtDictKeyConst("tfLocMarker");
constexpr UtKeyId tsNPCDataMapping = UtDictKeyConst("tsNPCDataMapping");
constexpr UtKeyId tfGameType = UtDictKeyConst("tfGameType");
constexpr UtKeyId tfMarkerData = UtDictKeyConst("tfMarkerData");
constexpr UtKeyId tfTableData = UtDictKeyConst("tfTableData");
constexpr UtKeyId tfWorldLevel = UtDictKeyConst("tfWorldLevel");
constexpr UtKeyId tfTableWorldLevel = UtDictKeyConst("tfTableWorldLevel");
constexpr UtKeyId tfDetailsDialogNsName = UtDictKeyConst("tfDetailsDialogNsName");
// Begins with the text of tsNPCGames but is unrelated to it as a key, since the id is made from
// the complete name.
constexpr UtKeyId tsNPCGamesDataPicString = UtDictKeyConst("tsNPCGamesDataPicString");
constexpr UtKeyId tfCatchGameType = UtDictKeyConst("tfCatchGameType");
// Uses the dk prefix among ts and tf names; the prefix belongs to the text and so to the id.
constexpr UtKeyId dkLastInformalGamePlayedIdx = UtDictKeyConst("dkLastInformalGamePlayedIdx");

} // namespace GsEngagementKeys
