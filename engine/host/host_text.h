// Code-page conversion and case mapping of the host.
//
// The host converts between UTF-16 and two code pages: the 8-bit ANSI page
// (Windows-1252) and UTF-8. Conversions take counted input (no terminator is
// needed or added) and write whole characters only:
// - without a destination they return the size the whole input needs;
// - with one they write as many whole characters as fit and return the count
//   written (a surrogate pair or a UTF-8 sequence is never split).
// Failure rules: an unknown code page, or a service made unavailable by a
// test, gives 0 and writes nothing. Malformed input is not refused: a bad
// UTF-8 sequence or an unpaired surrogate becomes U+FFFD, and a character the
// ANSI page lacks becomes '?'.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t HOST_CP_ANSI = 1252;
constexpr uint32_t HOST_CP_UTF8 = 65001;

// 8-bit text in a code page to UTF-16. Sizes in bytes in, units out.
uint32_t HostTextToWide(uint32_t codePage, const char* source, uint32_t sourceBytes,
                        char16_t* destination, uint32_t destinationUnits);

// UTF-16 to 8-bit text in a code page. Sizes in units in, bytes out.
uint32_t HostTextFromWide(uint32_t codePage, const char16_t* source, uint32_t sourceUnits,
                          char* destination, uint32_t destinationBytes);

// Lower-casing of one UTF-16 unit (Latin, Greek and Cyrillic letters); other
// units come back unchanged.
char16_t HostTextLowerWide(char16_t unit);

// Whether the service is usable (true unless a test turned it off).
bool HostTextIsAvailable();

// UTF-8 copies of NUL-terminated ANSI or UTF-16 text (for host records); null
// gives an empty text. These work even when a test has made the service
// unavailable.
std::string HostTextUtf8FromAnsi(const char* text);
std::string HostTextUtf8FromWide(const char16_t* text);
